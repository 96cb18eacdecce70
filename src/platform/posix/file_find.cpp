// POSIX part of the folder search of platform/file_find.h: the folder read as
// a directory stream, names as their bytes until one is taken.
#include "platform/file_find.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/utf8.h"
#include "platform/file_find_name.h"
#include "platform/posix/syscalls.h"

namespace skarvel {

struct CFileFind::Search {
    DIR* dir = nullptr;
    std::string extension;  // as the bytes of a name

    ~Search() {
        if (dir != nullptr) closedir(dir);
    }
};

void CFileFind::SearchEnd::operator()(Search* search) const { delete search; }

CFileFind::SearchPtr CFileFind::OpenSearch(TextView folder, TextView extension) {
    // The folder's entries are what folder + separator + name reaches, so an
    // empty folder text searches the root, as the paths it yields say.
    std::string name = EncodeFileName(folder);
    if (name.find('\0') != std::string::npos) return nullptr;
    name.push_back('/');
    SearchPtr search(new Search);
    search->extension = EncodeFileName(extension);

    const int fd = os::sys::OpenRetrying(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    search->dir = fdopendir(fd);
    if (search->dir == nullptr) {
        os::sys::Table().close(fd);
        return nullptr;
    }
    return search;
}

bool CFileFind::NextSearchedName(Search& search, std::u16string& name) {
    while (const dirent* entry = readdir(search.dir)) {
        const std::string_view bytes(entry->d_name);
        if (!IsSearchedName(bytes, std::string_view(search.extension))) continue;
        AppendUtf16(bytes, name, InvalidByte::Escaped);
        return true;
    }
    return false;
}

}  // namespace skarvel
