// What the fuzz targets share: a folder of the process's own for the files an
// input becomes, the check that turns a broken promise into a finding, and
// the runs of one input on each vector path of the processor.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/simd_path.h"

namespace skarvel::fuzz {

// A fresh folder for this process, made on first use and removed at its exit.
const std::string& ScratchFolder();

void WriteBytes(const std::string& path, std::string_view bytes);
void AppendBytes(const std::string& path, std::string_view bytes);
void RemoveFile(const std::string& path);

[[noreturn]] void Fail(const char* condition, const char* file, int line);

// The vector paths this processor can run, the plain path first.
const std::vector<SimdPath>& EveryPath();

// Whether the checks of a target that are not compared across paths run on
// path for this input. Fuzzing, they run on one path per input, chosen by its
// bytes (so that a finding reproduces), as running them on each path would
// cost most of the executions a second; every path runs the reads whose
// results are compared. Replaying the committed inputs, they run on every path.
bool EveryCheckOn(SimdPath path, std::string_view input);
void CheckEverythingOnEveryPath();

// Runs step(path) with each vector path in use in turn, the plain path first;
// the best path is in use again afterwards. The library reads the path once
// per file, so step opens what it reads itself.
template <class Step>
void OnEveryPath(Step step) {
    for (const SimdPath path : EveryPath()) {
        UseSimdPath(path);
        step(path);
    }
    UseSimdPath(SupportedSimdPath());
}

// Runs step() on every vector path in turn and checks that each gives exactly
// what the plain path gave (step's results compared with ==).
template <class Step>
void SameOnEveryPath(Step step) {
    std::optional<decltype(step())> plain;
    OnEveryPath([&](SimdPath) {
        auto got = step();
        if (!plain) {
            plain.emplace(std::move(got));
        } else if (!(got == *plain)) {
            Fail("the results on this path are the plain path's", __FILE__, __LINE__);
        }
    });
}

}  // namespace skarvel::fuzz

// Aborts with the condition's text when it does not hold: the fuzzer keeps the input.
#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::skarvel::fuzz::Fail(#condition, __FILE__, __LINE__))
