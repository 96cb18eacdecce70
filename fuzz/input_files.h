// The files that a log or table input becomes, where the library reads them.
//
// The libFuzzer build keeps them in memory: memory_file_io.cpp is linked in
// place of the operating system's file services (platform/os.h), so that the
// library's own code above those services runs as it is, on bytes held in the
// process, without a system call. The replay build of the ordinary test suite
// writes them to a real folder instead (disk_files.cpp), so that every
// committed input also goes through the real file services.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skarvel::fuzz::files {

// The folder that holds them; it exists, and a file opened there that does
// not exist is created empty, as in a real folder.
const std::string& Folder();

// Writes bytes as the whole file: a file that is open sees them as a
// truncated file that was written again.
void Write(const std::string& path, std::string_view bytes);

// Appends bytes to the file, which an open file sees as it grows.
void Append(const std::string& path, std::string_view bytes);

// From now on each read of a file hands over at most bytes bytes, as a system
// may; 0 lifts the limit.
void LimitEachRead(size_t bytes);

}  // namespace skarvel::fuzz::files
