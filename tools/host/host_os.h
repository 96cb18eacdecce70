// The few operating-system services the skarvel program needs beyond the
// standard library: its arguments and streams, paths of the file system,
// loading the shared library, finding the program's own folder, and telling
// whether stderr is a terminal. Exactly one implementation is built, chosen by
// the build: posix/ or win32/.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace skarvel::host {

// The program's arguments as UTF-8 (on POSIX the bytes as given).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Sets the standard streams up for the program's output: stdout carries bytes
// as written, lines ending in LF alone.
void PrepareStandardStreams();

// The file system's path of a UTF-8 text, and the UTF-8 text of a path. On
// POSIX both keep the bytes as they are.
std::filesystem::path NativePath(const std::string& utf8);
std::string Utf8Path(const std::filesystem::path& path);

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

// The folder of the file this code was linked into: the program, or the
// shared object (such as the Python module) that holds it; absolute, empty
// when unknown.
std::string ModuleFolder();

// A path that opens as an empty file, so that an empty tag table can be
// loaded without a file in the log folder.
extern const char* const kEmptyFilePath;

// Creates a new file for writing bytes, failing (null, errno set; EEXIST when
// the name is taken) rather than open a file that exists.
std::FILE* CreateNewFile(const std::string& path);

// Whether stderr is a terminal that shows the progress line as meant.
bool IsStderrTerminal();

// The characters that end a folder name in a path.
extern const char* const kPathSeparators;

}  // namespace skarvel::host
