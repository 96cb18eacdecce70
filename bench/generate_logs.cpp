// Writes a log folder for trying and profiling: the tag name table and FILES
// log files of RECORDS records each over TAGS tags, named by their ranges.
//   skarvel_generate_logs FOLDER FILES RECORDS TAGS
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "log_folder_generator.h"

int main(int argc, char** argv) {
    using namespace skarvel::bench;
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s FOLDER FILES RECORDS TAGS\n", argv[0]);
        return 2;
    }
    try {
        const std::string folder = argv[1];
        const unsigned long files = std::strtoul(argv[2], nullptr, 10);
        TagSet tags;
        tags.tags = std::atoi(argv[4]);
        if (tags.tags <= 0) throw std::runtime_error("TAGS must be at least 1");
        mkdir(folder.c_str(), 0755);
        WriteTagTable(folder + "/TagNameIDTable.csv", tags);
        LogFileShape shape;
        shape.records = std::strtoull(argv[3], nullptr, 10);
        for (unsigned long i = 0; i < files; ++i) {
            // Named as hourly files, one after the other.
            const uint32_t begin = shape.startTime;
            shape.seed = i + 1;
            WriteLogFile(folder + "/" + LogFileName(begin, begin + 3600), tags, shape);
            shape.startTime += 3600;
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
