// Which vector instructions the hot loops use, chosen once when the library is
// loaded: AVX2 with BMI1 and BMI2 where the processor has them, SSE2 on every other
// x86-64 processor, plain C++ elsewhere. Every path gives the same results.
// SKARVEL_SIMD=plain, sse2 or avx2 in the environment asks for a path; one
// the processor lacks falls back to the best it has, so tests can run the
// same cases on each path in turn.
#pragma once

namespace skarvel {

enum class SimdPath { Plain = 0, Sse2 = 1, Avx2 = 2 };

// The best path this processor can run.
SimdPath SupportedSimdPath();

// The path in use: read with one relaxed load, set at load time.
SimdPath ActiveSimdPath();

// Chooses the path for tests and fuzzing: the path asked for, or the best
// supported one below it. Returns the path now in use.
SimdPath UseSimdPath(SimdPath wanted);

// "plain", "sse2" or "avx2".
const char* SimdPathName(SimdPath path);

}  // namespace skarvel
