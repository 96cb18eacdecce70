// The file services of platform/os.h over files held in memory, linked into
// the libFuzzer build in place of the operating system's (posix/file_io.cpp
// is left out of that build): the reader, the table load and every other user
// of those services run unchanged on the bytes of an input, with no system
// call.
//
// One folder exists, files::Folder(); its files behave as a real folder's
// would for these services: an open file reads what its file holds at the
// time of each read (what was appended since, or less after a truncation), a
// missing file opened for reading is created empty, and the folder itself or a
// path elsewhere does not open.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "fuzz_support.h"
#include "input_files.h"
#include "platform/os.h"

namespace skarvel {
namespace {

struct OpenFile {
    std::shared_ptr<std::string> bytes;  // null while the descriptor is free
    uint64_t position = 0;
};

struct Store {
    std::map<std::string, std::shared_ptr<std::string>, std::less<>> files;
    std::vector<OpenFile> open;  // indexed by descriptor
    size_t readLimit = 0;
};

Store& TheStore() {
    // Never destroyed: the library may still close a file while the process ends.
    static Store* const store = new Store;
    return *store;
}

std::string& FileAt(const std::string& path) {
    auto& file = TheStore().files[path];
    if (!file) file = std::make_shared<std::string>();
    return *file;
}

// A descriptor that is not open is the library's fault, as with the system's EBADF.
OpenFile& Opened(os::NativeFile file) {
    auto& open = TheStore().open;
    FUZZ_CHECK(file >= 0 && static_cast<size_t>(file) < open.size() && open[static_cast<size_t>(file)].bytes);
    return open[static_cast<size_t>(file)];
}

}  // namespace

namespace fuzz::files {

const std::string& Folder() {
    static const std::string folder = "/skarvel-fuzz-in-memory";
    return folder;
}

void Write(const std::string& path, std::string_view bytes) { FileAt(path).assign(bytes); }

void Append(const std::string& path, std::string_view bytes) { FileAt(path).append(bytes); }

void LimitEachRead(size_t bytes) { TheStore().readLimit = bytes; }

}  // namespace fuzz::files

namespace os {

NativeFile OpenForRead(TextView path) {
    const std::string name = EncodeFileName(path);
    if (name.empty() || name.find('\0') != std::string::npos) return kNoFile;
    Store& store = TheStore();
    auto found = store.files.find(name);
    if (found == store.files.end()) {
        // Only a file of the one folder is created; the folder itself is no file.
        const std::string prefix = fuzz::files::Folder() + "/";
        if (!name.starts_with(prefix) || name.size() == prefix.size() ||
            name.find('/', prefix.size()) != std::string::npos)
            return kNoFile;
        found = store.files.emplace(name, std::make_shared<std::string>()).first;
    }
    // The lowest free descriptor, as the system gives.
    auto slot = std::find_if(store.open.begin(), store.open.end(), [](const OpenFile& file) { return !file.bytes; });
    if (slot == store.open.end()) slot = store.open.insert(slot, OpenFile{});
    *slot = OpenFile{found->second, 0};
    return static_cast<NativeFile>(slot - store.open.begin());
}

size_t Read(NativeFile file, char* buffer, size_t size) {
    OpenFile& opened = Opened(file);
    const std::string& bytes = *opened.bytes;
    if (opened.position >= bytes.size()) return 0;
    size_t count = std::min<size_t>(size, bytes.size() - static_cast<size_t>(opened.position));
    if (TheStore().readLimit != 0) count = std::min(count, TheStore().readLimit);
    std::memcpy(buffer, bytes.data() + opened.position, count);
    opened.position += count;
    return count;
}

void SeekToStart(NativeFile file) { SeekTo(file, 0); }

void SeekTo(NativeFile file, uint64_t offset) { Opened(file).position = offset; }

uint64_t FileSize(NativeFile file) { return Opened(file).bytes->size(); }

void Close(NativeFile file) { Opened(file).bytes.reset(); }

void* HandleOf(NativeFile file) { return reinterpret_cast<void*>(file + 1); }

}  // namespace os
}  // namespace skarvel
