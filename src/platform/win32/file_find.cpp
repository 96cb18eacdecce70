// Win32 implementation of the folder search of platform/file_find.h, on
// FindFirstFileExW and FindNextFileW: the system matches the wildcard and
// gives the order; names come as the system's UTF-16, unconverted.
#include "platform/file_find.h"

#include "platform/path.h"
#include "platform/win32/syscalls.h"

namespace skarvel {
namespace {

constexpr char16_t AsciiLower(char16_t ch) { return ch >= u'A' && ch <= u'Z' ? ch - u'A' + u'a' : ch; }

bool EndsWithIgnoringAsciiCase(TextView name, TextView suffix) {
    if (name.size() < suffix.size()) return false;
    const TextView tail = name.substr(name.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i)
        if (AsciiLower(tail[i]) != AsciiLower(suffix[i])) return false;
    return true;
}

}  // namespace

struct CFileFind::Search {
    HANDLE find = INVALID_HANDLE_VALUE;  // none when the folder holds no match
    WIN32_FIND_DATAW data;
    bool bPending = false;  // data holds an entry not yet looked at
    std::u16string extension;

    ~Search() {
        if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
    }
};

CFileFind::CFileFind() = default;
CFileFind::~CFileFind() = default;

bool CFileFind::FindFile(TextView folder, TextView extension) {
    Close();
    if (folder.find(u'\0') != TextView::npos || extension.find(u'\0') != TextView::npos) return false;
    std::u16string pattern(JoinPath(folder, u"*").Str());
    pattern.append(extension);
    auto search = std::make_unique<Search>();
    search->extension.assign(extension);

    search->find = ::FindFirstFileExW(reinterpret_cast<LPCWSTR>(pattern.c_str()), FindExInfoBasic, &search->data,
                                      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search->find != INVALID_HANDLE_VALUE)
        search->bPending = true;
    else if (::GetLastError() != ERROR_FILE_NOT_FOUND)  // the folder was read and holds no match
        return false;

    m_strFolder.Assign(folder);
    m_pSearch = std::move(search);
    return true;
}

bool CFileFind::FindNextFile() {
    m_strFileName.clear();
    if (!m_pSearch) return false;
    Search& search = *m_pSearch;
    // A read error ends the search like the end of the folder does.
    while (search.bPending || (search.find != INVALID_HANDLE_VALUE && ::FindNextFileW(search.find, &search.data))) {
        search.bPending = false;
        const TextView name(reinterpret_cast<const char16_t*>(search.data.cFileName));
        // The system matches short 8.3 names too ("x.csvx" may be "X~1.CSV"):
        // only the name itself decides.
        if (name == u"." || name == u".." || !EndsWithIgnoringAsciiCase(name, search.extension)) continue;
        m_strFileName.assign(name);
        return true;
    }
    Close();
    return false;
}

void CFileFind::Close() {
    m_pSearch.reset();
    m_strFileName.clear();
}

}  // namespace skarvel
