// Loads the built library the way a host of the platform does (dlopen, or
// LoadLibrary on Windows) and finds its entry points by name.
#pragma once

#include <string>

namespace skarvel::test {

using EntryPoint = void (*)();

// The loaded library, or null with the system's reason in error.
void* LoadHostLibrary(const char* path, std::string& error);
// The exported function of that name, or null.
EntryPoint FindEntryPoint(void* library, const char* name);
void UnloadHostLibrary(void* library);

}  // namespace skarvel::test
