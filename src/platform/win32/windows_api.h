// The Windows API as the Win32 platform layer and its tests include it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The A/W macros that would rename the library's own members of these names.
#undef FindNextFile
