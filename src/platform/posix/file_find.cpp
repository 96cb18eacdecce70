// POSIX implementation of the folder search of platform/file_find.h.
#include "platform/file_find.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/syscalls.h"
#include "base/utf8.h"

namespace skarvel {
namespace {

constexpr char AsciiLower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool EndsWithIgnoringAsciiCase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i)
        if (AsciiLower(tail[i]) != AsciiLower(suffix[i])) return false;
    return true;
}

}  // namespace

struct CFileFind::Search {
    DIR* dir = nullptr;
    std::string extension;  // as the bytes of a name

    ~Search() {
        if (dir != nullptr) closedir(dir);
    }
};

CFileFind::CFileFind() = default;
CFileFind::~CFileFind() = default;

bool CFileFind::FindFile(TextView folder, TextView extension) {
    Close();
    // The folder's entries are what folder + separator + name reaches, so an
    // empty folder text searches the root, as the paths it yields say.
    std::string name = EncodeFileName(folder);
    if (name.find('\0') != std::string::npos) return false;
    name.push_back('/');
    auto search = std::make_unique<Search>();
    search->extension = EncodeFileName(extension);

    int fd;
    do {
        fd = os::sys::Table().open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    search->dir = fdopendir(fd);
    if (search->dir == nullptr) {
        os::sys::Table().close(fd);
        return false;
    }

    m_strFolder.Assign(folder);
    m_pSearch = std::move(search);
    return true;
}

bool CFileFind::FindNextFile() {
    m_strFileName.clear();
    if (!m_pSearch) return false;
    // A read error ends the search like the end of the folder does.
    while (const dirent* entry = readdir(m_pSearch->dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || !EndsWithIgnoringAsciiCase(name, m_pSearch->extension)) continue;
        AppendUtf16(name, m_strFileName, InvalidByte::Escaped);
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
