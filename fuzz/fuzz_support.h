// What the fuzz targets share: a folder of the process's own for the files an
// input becomes, and the check that turns a broken promise into a finding.
#pragma once

#include <string>
#include <string_view>

namespace skarvel::fuzz {

// A fresh folder for this process, made on first use and removed at its exit.
const std::string& ScratchFolder();

void WriteBytes(const std::string& path, std::string_view bytes);
void AppendBytes(const std::string& path, std::string_view bytes);
void RemoveFile(const std::string& path);

[[noreturn]] void Fail(const char* condition, const char* file, int line);

}  // namespace skarvel::fuzz

// Aborts with the condition's text when it does not hold: the fuzzer keeps the input.
#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::skarvel::fuzz::Fail(#condition, __FILE__, __LINE__))
