// Helpers of the benchmark programs: paths as the library's texts, the
// process's resident memory, and other programs run as subprocesses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skarvel::bench {

// The UTF-16 text of an ASCII path; throws for any other byte, so that a
// path is never passed on changed.
std::u16string PathText(const std::string& path);

// A line of /proc/self/status in KiB, e.g. "VmRSS" (now) or "VmHWM" (peak); -1 when unknown.
int64_t StatusKiB(const char* field);

// Makes the peak resident size start again from the present one; false when
// the system does not allow it (the peak then counts from the process's start).
bool ResetPeakResident();

// Runs a program with its output discarded; its exit status, or -1.
int RunQuietly(const std::vector<std::string>& argv);

// Runs a program and returns what it wrote to its standard output.
std::string RunCapturing(const std::vector<std::string>& argv);

// The folder of the running program, to find the programs built beside it.
std::string ProgramFolder();

}  // namespace skarvel::bench
