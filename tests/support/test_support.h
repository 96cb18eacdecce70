// Test helpers: temporary folders and files, and UTF-8/UTF-16 conversions.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace skarvel::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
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
    std::string operator/(std::string_view name) const { return m_path + "/" + std::string(name); }

private:
    std::string m_path;
};

void WriteFile(const std::string& path, std::string_view bytes);
void AppendFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> ListFolder(const std::string& path);

// UTF-8 to UTF-16 and back (escaped bytes of names included).
std::u16string U16(std::string_view utf8);
std::string U8(std::u16string_view text);

// The number of descriptors this process has open.
int OpenDescriptorCount();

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
