// Reads every record of one log file through the library's interfaces, as a
// host does, and prints the number of records and the process's resident
// memory after opening the file and at its peak while reading. The benchmark
// runs it for the memory figure; on its own it serves for profiling:
//   skarvel_read_log FOLDER FILE [PASSES]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench_support.h"
#include "skarvel.h"

int main(int argc, char** argv) {
    using namespace skarvel::bench;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER FILE [PASSES]\n", argv[0]);
        return 2;
    }
    try {
        const std::u16string folder = PathText(argv[1]);
        const std::u16string file = PathText(argv[2]);
        const int passes = argc > 3 ? std::atoi(argv[3]) : 1;

        CSkarvelMgr* manager = CreateSkarvelMgr();
        CSkarvel* parser = manager->AddFileParser(folder.c_str());
        SkarvelFileHandle handle = parser->OpenFile(file.c_str());
        if (handle == nullptr) {
            std::fprintf(stderr, "cannot open %s\n", argv[2]);
            return 1;
        }
        const int64_t afterOpen = StatusKiB("VmRSS");
        const bool peakReset = ResetPeakResident();

        FileContent record;
        unsigned long long records = 0;
        unsigned checksum = 0;
        for (int pass = 0; pass < passes; ++pass) {
            for (int32_t rc = parser->GetFirstRecord(handle, record); rc == SKARVEL_OK;
                 rc = parser->GetNextRecord(handle, record)) {
                ++records;
                checksum += record.szTime[18] + record.szTagName[0] + record.szValue[0];
            }
        }
        const int64_t peak = StatusKiB("VmHWM");
        parser->CloseFile(handle);
        DestroySkarvelMgr();

        std::printf("records %llu\nchecksum %u\nresident_after_open_kib %lld\npeak_resident_kib %lld\n"
                    "peak_counted_from %s\n",
                    records, checksum, static_cast<long long>(afterOpen), static_cast<long long>(peak),
                    peakReset ? "open" : "start");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
