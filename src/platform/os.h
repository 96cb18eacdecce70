// The operating-system services the library uses, declared once. Exactly one
// implementation is built, chosen by the build: posix/ or win32/.
// Errors that are no result of the library's reach the caller as std::system_error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/text.h"

namespace skarvel::os {

// An open file of the operating system (a descriptor, or a Windows HANDLE);
// kNoFile when none.
using NativeFile = std::intptr_t;
inline constexpr NativeFile kNoFile = -1;

// Opens a file for reading: a missing file in an existing folder is created
// empty, an existing file is never truncated, no lock is taken (the writer may
// go on appending). A symbolic link is followed to an existing file, never to
// create one: a link that leads nowhere does not open. Returns kNoFile when
// the file cannot be opened (a folder included).
NativeFile OpenForRead(TextView path);

// Reads up to size bytes at the file's position; 0 at the end of the file.
size_t Read(NativeFile file, char* buffer, size_t size);

// Moves the file's position back to its first byte.
void SeekToStart(NativeFile file);

// Moves the file's position to offset bytes from its start.
void SeekTo(NativeFile file, uint64_t offset);

// The present size of a regular file in bytes; UINT64_MAX for a file without
// one (a pipe, a device), so that it never seems shorter than what was read.
uint64_t FileSize(NativeFile file);

void Close(NativeFile file);

// The value handed to hosts for an open file: never null, unique among the
// files open at the same time.
void* HandleOf(NativeFile file);

// The separator that joins a folder and a name.
#if defined(_WIN32)
inline constexpr char16_t kPathSeparator = u'\\';
#else
inline constexpr char16_t kPathSeparator = u'/';
#endif

}  // namespace skarvel::os
