/*
 * Finds the shared library, resolves its two entry points and owns both the loaded module and the
 * manager made from it. A path given by the caller is the only place tried; otherwise the
 * candidates come from the program's folder, and the first that loads is used. The manager is made
 * on the first call of Manager and destroyed before the module is closed.
 */
#include "library.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace skarvel::host {

std::vector<std::string> LibraryPlacesBeside(const std::string& folder) {
    const std::filesystem::path base = NativePath(folder);
    std::vector<std::string> places;
    // SKARVEL_RELATIVE_LIBDIR is the installed library folder as seen from the
    // installed program folder; usually ../lib.
    for (const std::filesystem::path& dir :
         {base, (base / SKARVEL_RELATIVE_LIBDIR).lexically_normal(), (base / "../lib").lexically_normal()}) {
        std::string place = Utf8Path(dir / kLibraryFileName);
        // When the installed folder is "../lib", the last two candidates are equal and only two
        // places remain.
        if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    }
    return places;
}

namespace {

std::vector<std::string> PlacesFor(const std::string& path) {
    if (!path.empty()) return {path};
    const std::string folder = ExecutableFolder();
    return folder.empty() ? std::vector<std::string>() : LibraryPlacesBeside(folder);
}

}  // namespace

SkarvelLibrary::SkarvelLibrary(const std::string& path)
    : SkarvelLibrary(PlacesFor(path), "give it with --library or SKARVEL_LIBRARY") {}

SkarvelLibrary::SkarvelLibrary(const std::vector<std::string>& places, const std::string& hint) {
    std::string tried;
    std::string loaded;
    for (const std::string& place : places) {
        std::string error;
        m_pLibrary = OpenSharedLibrary(place, error);
        if (m_pLibrary != nullptr) {
            loaded = place;
            break;
        }
        tried += (tried.empty() ? "" : "; ") + error;
    }
    if (m_pLibrary == nullptr)
        throw std::runtime_error("cannot load the library (" + hint + "): " +
                                 (tried.empty() ? std::string("no place to look") : tried));
    m_pCreate = reinterpret_cast<CreateFn>(FindExport(m_pLibrary, "CreateSkarvelMgr"));
    m_pDestroy = reinterpret_cast<DestroyFn>(FindExport(m_pLibrary, "DestroySkarvelMgr"));
    if (m_pCreate == nullptr || m_pDestroy == nullptr) {
        // The destructor does not run for a constructor that throws, so the module has to be
        // closed here.
        CloseSharedLibrary(m_pLibrary);
        throw std::runtime_error("the library loaded from " + loaded + " lacks CreateSkarvelMgr or DestroySkarvelMgr");
    }
}

SkarvelLibrary::~SkarvelLibrary() {
    // The manager goes first because m_pDestroy points into the module that is closed next.
    // Without a call of Manager there is none to destroy.
    if (m_pManager != nullptr) m_pDestroy();
    CloseSharedLibrary(m_pLibrary);
}

CSkarvelMgr& SkarvelLibrary::Manager() {
    if (m_pManager == nullptr) m_pManager = m_pCreate();
    return *m_pManager;
}

}  // namespace skarvel::host
