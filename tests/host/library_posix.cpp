/*
 * Implements the host loader on dlopen, dlsym and dlclose; RTLD_NOW resolves symbols during the
 * load, so an unresolved one fails here with dlerror's text.
 */
#include <dlfcn.h>

#include "host/library.h"

namespace skarvel::test {

void* LoadHostLibrary(const char* path, std::string& error) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) error = dlerror();
    return library;
}

EntryPoint FindEntryPoint(void* library, const char* name) {
    return reinterpret_cast<EntryPoint>(dlsym(library, name));
}

void UnloadHostLibrary(void* library) { dlclose(library); }

}  // namespace skarvel::test
