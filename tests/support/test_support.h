// Test helpers: temporary folders and files, UTF-8/UTF-16 conversions, and the
// few operating-system probes and faults that tests need (support/<platform>/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skarvel.h"

namespace skarvel::test {

// A calendar date and time as the host gives it; day of week and milliseconds 0.
inline SkarvelSystemTime Stamp(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    auto field = [](int value) { return static_cast<uint16_t>(value); };
    return {field(year), field(month), 0, field(day), field(hour), field(minute), field(second), 0};
}

// A fresh folder under the system's temporary folder, removed with everything in it.
// Paths are UTF-8 and use the platform's separator.
class TempDir {
public:
    TempDir();
    // A fresh folder under base instead, e.g. on another file system.
    explicit TempDir(const std::string& base);
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::string& path() const { return m_path; }
    // The path of name inside the folder.
    std::string operator/(std::string_view name) const;

private:
    std::string m_path;
};

void WriteFile(const std::string& path, std::string_view bytes);
void AppendFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void MakeDir(const std::string& path);
// Cuts the file to size bytes or extends it with zero bytes.
void ResizeFile(const std::string& path, uint64_t size);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> ListFolder(const std::string& path);
// Every name the folder holds, "." and ".." among them where the system lists
// them, in the order the system yields them.
std::vector<std::string> RawListing(const std::string& folder);

// Makes link a symbolic link to target (an absolute path, which need not
// exist); false when this system lets the process make none (Windows without
// the privilege).
bool MakeSymbolicLink(const std::string& target, const std::string& link);
void RemoveSymbolicLink(const std::string& link);

// The folder text, the platform's separator and the name: the path the library
// forms from them.
std::string Join(std::string_view folder, std::string_view name);

// While it lives, the TZ variable names zone, and the C library's local time
// follows it; then the variable is as it was.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
    ~ScopedTimeZone();

private:
    std::optional<std::string> m_saved;
};

// How many entries a test of a large folder creates: 100000 on POSIX; 5000 on
// Windows, where Wine compares each new name with every name in the folder
// (names match in any letter case), so that filling a folder takes time in the
// square of its size.
extern const int kLargeFolderEntries;

// The bytes, and the blocks, that operator new holds at the moment. Unlike the
// malloc heap's own figures they do not move with what the allocator keeps
// cached, so equal counts mean nothing was kept.
size_t LiveHeapBytes();
long LiveAllocations();

// While it lives, operator new gives allowed more blocks and then fails with
// std::bad_alloc, every time, as a process out of memory does.
class FailingAllocations {
public:
    explicit FailingAllocations(long allowed);
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
    ~FailingAllocations();
    // Whether an allocation failed.
    bool Failed() const;
};

// UTF-8 to UTF-16 and back (escaped bytes of names included).
std::u16string U16(std::string_view utf8);
std::string U8(std::u16string_view text);

// The number of files (descriptors, or handles on Windows) this process has open.
int OpenDescriptorCount();

// Whether the host's handle of a file still names an open file of the system.
bool IsFileOpen(void* handle);

// While it lives, every read of a file fails with an input/output error.
class FailingReads {
public:
    FailingReads();
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;
    ~FailingReads();
};

// While it lives, records the host's handle of every file closed, in order.
class CloseRecorder {
public:
    CloseRecorder();
    CloseRecorder(const CloseRecorder&) = delete;
    CloseRecorder& operator=(const CloseRecorder&) = delete;
    ~CloseRecorder();
    const std::vector<void*>& Closed() const;
};
// The process's address space in bytes.
size_t AddressSpaceBytes();

// True in a build with AddressSanitizer, where limits on the address space do not work.
bool BuiltWithAddressSanitizer();

enum class ChildResult { Passed, Failed, Skipped };

// Runs body in a forked child, so that it may change process limits or its
// identity without touching the test process. gtest assertions and skips in
// body count in the child, which prints them; a build with the leak checker
// also fails the child for memory it leaked.
ChildResult RunInChild(const std::function<void()>& body);

// Fails the test unless the child passed; a child that skipped skips it too.
void ExpectPassedInChild(ChildResult result);

// Gives up root for the unprivileged user and group 65534 (meant for a child);
// false when that is not possible.
bool DropRoot();

}  // namespace skarvel::test
