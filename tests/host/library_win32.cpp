/*
 * Implements the host loader on LoadLibraryA, GetProcAddress and FreeLibrary; a failed load
 * reports the number from GetLastError as text, read straight after the failing call.
 */
#include <windows.h>

#include "host/library.h"

namespace skarvel::test {

void* LoadHostLibrary(const char* path, std::string& error) {
    HMODULE library = LoadLibraryA(path);
    if (library == nullptr) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return library;
}

EntryPoint FindEntryPoint(void* library, const char* name) {
    return reinterpret_cast<EntryPoint>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void UnloadHostLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace skarvel::test
