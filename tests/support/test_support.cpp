/*
 * Creates, fills, inspects and removes the files and folders that tests work on, with paths passed
 * as UTF-8 text and turned into filesystem paths only at each call. A TempDir owns one fresh
 * folder; tests form names inside it with its slash operator and hand them to the free functions.
 * Failed writes and folder creation throw, while probes and clean-up swallow errors.
 */
#include "support/test_support.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/utf8.h"

namespace skarvel::test {
namespace {

namespace fs = std::filesystem;

// UTF-8 texts name files on every platform (the system's wide names on Windows).
fs::path PathOf(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// u8string yields char8_t units in C++20, so the bytes are copied one by one into a plain string.
std::string Utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

TempDir::TempDir() : TempDir(Utf8Of(fs::temp_directory_path())) {}

TempDir::TempDir(const std::string& base) {
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "skarvel-test-" << std::hex << random();
        const fs::path candidate = PathOf(base) / name.str();
        // False means the name is already taken, so the loop draws another; other errors, such as
        // a missing base, throw at once.
        if (fs::create_directory(candidate)) {
            m_path = Utf8Of(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder under " + base);
}

// Uses the error_code overloads, since an exception leaving a destructor would end the process.
// Each folder regains its permissions before the iterator's increment tries to descend into it.
TempDir::~TempDir() {
    std::error_code ignored;
    const fs::path root = PathOf(m_path);
    // Give back any permission a test took away, so that everything can go.
    for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
}

std::string TempDir::operator/(std::string_view name) const { return Join(m_path, name); }

std::string Join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // The separator is a wide character on Windows, hence the cast.
    path.push_back(static_cast<char>(fs::path::preferred_separator));
    return path.append(name);
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void AppendFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot append to " + path);
}

// A file that cannot be opened reads as an empty string, just like an empty one; pair this with
// FileExists where the difference matters.
std::string ReadFile(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(PathOf(path), ignored);
}

void MakeDir(const std::string& path) {
    // create_directory returns false for a folder that already exists, so that throws too.
    if (!fs::create_directory(PathOf(path))) throw std::runtime_error("cannot create " + path);
}

void ResizeFile(const std::string& path, uint64_t size) { fs::resize_file(PathOf(path), size); }

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ignored;
    // A folder that cannot be opened gives an empty list.
    for (const auto& entry : fs::directory_iterator(PathOf(path), ignored))
        names.push_back(Utf8Of(entry.path().filename()));
    // Directory order is unspecified, so sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::u16string U16(std::string_view utf8) { return DecodeFileName(utf8); }

std::string U8(std::u16string_view text) { return EncodeFileName(text); }

}  // namespace skarvel::test
