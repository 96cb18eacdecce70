// Loads a tag name table through the library's interfaces, as a host does,
// each load into a new parser, and prints the release date and the process's
// peak resident memory. For profiling and timing the load on its own:
//   skarvel_load_table FOLDER TABLE [LOADS]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench_support.h"
#include "skarvel.h"

int main(int argc, char** argv) {
    using namespace skarvel::bench;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER TABLE [LOADS]\n", argv[0]);
        return 2;
    }
    try {
        const std::u16string folder = PathText(argv[1]);
        const std::u16string table = PathText(argv[2]);
        const int loads = argc > 3 ? std::atoi(argv[3]) : 1;
        CSkarvelMgr* manager = CreateSkarvelMgr();
        std::string date;
        for (int i = 0; i < loads; ++i) {
            CSkarvel* parser = manager->AddFileParser(folder.c_str());
            if (parser->UpdateDeviceTagIDTableParser(table.c_str()) != SKARVEL_OK) {
                std::fprintf(stderr, "cannot load %s\n", argv[2]);
                return 1;
            }
            date.clear();
            for (const char16_t* at = parser->GetTableReleaseDate(); *at != 0; ++at)
                date.push_back(*at < 0x80 ? static_cast<char>(*at) : '?');
            manager->RemoveFileParser(parser);
        }
        DestroySkarvelMgr();
        std::printf("loads %d\nrelease_date %s\npeak_resident_kib %lld\n", loads, date.c_str(),
                    static_cast<long long>(StatusKiB("VmHWM")));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
