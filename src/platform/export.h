// Marks the functions the shared library exports; everything else is hidden.
#pragma once

#define SKARVEL_EXPORT extern "C" __attribute__((visibility("default")))
