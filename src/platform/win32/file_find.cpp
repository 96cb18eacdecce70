// Win32 part of the folder search of platform/file_find.h, on
// FindFirstFileExW and FindNextFileW: the system matches the wildcard and
// gives the order; names come as the system's UTF-16, unconverted.
#include "platform/file_find.h"

#include "platform/file_find_name.h"
#include "platform/path.h"
#include "platform/win32/syscalls.h"

namespace skarvel {

struct CFileFind::Search {
    HANDLE find = INVALID_HANDLE_VALUE;  // none when the folder holds no match
    WIN32_FIND_DATAW data;
    bool bPending = false;  // data holds an entry not yet looked at
    std::u16string extension;

    ~Search() {
        if (find != INVALID_HANDLE_VALUE) ::FindClose(find);
    }
};

void CFileFind::SearchEnd::operator()(Search* search) const { delete search; }

CFileFind::SearchPtr CFileFind::OpenSearch(TextView folder, TextView extension) {
    if (folder.find(u'\0') != TextView::npos || extension.find(u'\0') != TextView::npos) return nullptr;
    std::u16string pattern(JoinPath(folder, u"*").Str());
    pattern.append(extension);
    SearchPtr search(new Search);
    search->extension.assign(extension);

    search->find = ::FindFirstFileExW(reinterpret_cast<LPCWSTR>(pattern.c_str()), FindExInfoBasic, &search->data,
                                      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search->find != INVALID_HANDLE_VALUE)
        search->bPending = true;
    else if (::GetLastError() != ERROR_FILE_NOT_FOUND)  // the folder was read and holds no match
        return nullptr;
    return search;
}

bool CFileFind::NextSearchedName(Search& search, std::u16string& name) {
    while (search.bPending || (search.find != INVALID_HANDLE_VALUE && ::FindNextFileW(search.find, &search.data))) {
        search.bPending = false;
        const TextView found(reinterpret_cast<const char16_t*>(search.data.cFileName));
        // The system matches short 8.3 names too ("x.csvx" may be "X~1.CSV"):
        // only the name itself decides.
        if (!IsSearchedName(found, TextView(search.extension))) continue;
        name.assign(found);
        return true;
    }
    return false;
}

}  // namespace skarvel
