// The skarvel library as the program reaches it: loaded at run time, entered
// through its two exported functions, used only through its interfaces.
#pragma once

#include <string>
#include <vector>

#include "host_os.h"
#include "skarvel.h"

namespace skarvel::host {

class SkarvelLibrary {
public:
    // Loads the library from path when one is given (the --library option or
    // the SKARVEL_LIBRARY setting), else from beside the program: its own
    // folder, then the library folder of the installed layout. Throws
    // std::runtime_error naming every place tried.
    explicit SkarvelLibrary(const std::string& path);
    // Loads the first of places that loads. hint, in the error, tells how to
    // give the library's place.
    SkarvelLibrary(const std::vector<std::string>& places, const std::string& hint);
    SkarvelLibrary(const SkarvelLibrary&) = delete;
    SkarvelLibrary& operator=(const SkarvelLibrary&) = delete;
    // Destroys the manager, and with it every parser, file and enumerator.
    ~SkarvelLibrary();

    CSkarvelMgr& Manager();

private:
    using CreateFn = CSkarvelMgr* (*)();
    using DestroyFn = void (*)();

    LibraryHandle m_pLibrary = nullptr;
    CreateFn m_pCreate = nullptr;
    DestroyFn m_pDestroy = nullptr;
    CSkarvelMgr* m_pManager = nullptr;
};

// Where the library is looked for beside a program in folder, in order.
std::vector<std::string> LibraryPlacesBeside(const std::string& folder);

}  // namespace skarvel::host
