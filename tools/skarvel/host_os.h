// The few operating-system services the skarvel program needs beyond the
// standard library: loading the shared library, finding the program's own
// folder, and telling whether stderr is a terminal. Exactly one
// implementation is built: posix/ here; a Win32 one can sit beside it.
#pragma once

#include <string>

namespace skarvel::host {

// A loaded shared library; null when loading failed.
using LibraryHandle = void*;

// Loads the library at path; null with a reason in error on failure.
LibraryHandle OpenSharedLibrary(const std::string& path, std::string& error);

// The address of an exported function, or null.
void* FindExport(LibraryHandle library, const char* name);

void CloseSharedLibrary(LibraryHandle library);

// The file name of the shared library as the loader knows it.
extern const char* const kLibraryFileName;

// The folder the running program was started from, empty when unknown.
std::string ExecutableFolder();

// A path that opens as an empty file, so that an empty tag table can be
// loaded without a file in the log folder.
extern const char* const kEmptyFilePath;

bool IsStderrTerminal();

// The characters that end a folder name in a path.
extern const char* const kPathSeparators;

}  // namespace skarvel::host
