// Marks the functions the shared library exports; everything else is hidden.
// Exported names are undecorated C names.
#pragma once

#if defined(_WIN32)
#define SKARVEL_EXPORT extern "C" __declspec(dllexport)
#else
#define SKARVEL_EXPORT extern "C" __attribute__((visibility("default")))
#endif
