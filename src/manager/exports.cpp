// The library's two exported functions and the one manager they share.
#include "manager/skarvel_imp.h"
#include "platform/boundary.h"
#include "platform/export.h"

namespace {

// The manager from the first CreateSkarvelMgr until DestroySkarvelMgr; null otherwise.
skarvel::CSkarvelImp* g_pSkarvel = nullptr;

}  // namespace

SKARVEL_EXPORT CSkarvelMgr* CreateSkarvelMgr(void) {
    return skarvel::AtBoundary(nullptr, []() -> CSkarvelMgr* {
        if (g_pSkarvel == nullptr) g_pSkarvel = new skarvel::CSkarvelImp();
        return g_pSkarvel;
    });
}

SKARVEL_EXPORT void DestroySkarvelMgr(void) {
    if (g_pSkarvel == nullptr) return;
    delete g_pSkarvel;
    g_pSkarvel = nullptr;
}
