#include "base/simd_path.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace skarvel {
namespace {

SimdPath DetectSimdPath() {
#if defined(__x86_64__) || defined(_M_X64)
#if defined(__GNUC__)
    __builtin_cpu_init();
    // The AVX2 record path is compiled for BMI1 and BMI2 too, which every
    // processor with AVX2 has in practice; all three are asked for.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"))
        return SimdPath::Avx2;
#endif
    return SimdPath::Sse2;  // part of every x86-64 processor
#else
    return SimdPath::Plain;
#endif
}

SimdPath PathAskedFor(SimdPath best) {
    const char* asked = std::getenv("SKARVEL_SIMD");
    if (asked == nullptr) return best;
    for (const SimdPath path : {SimdPath::Plain, SimdPath::Sse2, SimdPath::Avx2})
        if (std::strcmp(asked, SimdPathName(path)) == 0) return path;
    return best;
}

SimdPath Clamp(SimdPath wanted) {
    const SimdPath best = SupportedSimdPath();
    return static_cast<int>(wanted) <= static_cast<int>(best) ? wanted : best;
}

std::atomic<SimdPath> g_activePath{Clamp(PathAskedFor(SupportedSimdPath()))};

}  // namespace

SimdPath SupportedSimdPath() {
    static const SimdPath supported = DetectSimdPath();
    return supported;
}

SimdPath ActiveSimdPath() { return g_activePath.load(std::memory_order_relaxed); }

SimdPath UseSimdPath(SimdPath wanted) {
    const SimdPath path = Clamp(wanted);
    g_activePath.store(path, std::memory_order_relaxed);
    return path;
}

const char* SimdPathName(SimdPath path) {
    switch (path) {
        case SimdPath::Avx2: return "avx2";
        case SimdPath::Sse2: return "sse2";
        case SimdPath::Plain: break;
    }
    return "plain";
}

}  // namespace skarvel
