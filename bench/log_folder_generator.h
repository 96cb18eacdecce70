// Writes log folders for the benchmarks: a tag name table and log files of
// realistic records (hexadecimal times that advance as a logger's scans do,
// numeric, counter, switch and state values), with CRLF line ends. The output
// depends only on the arguments, so every run reads the same bytes.
#pragma once

#include <cstdint>
#include <string>

namespace skarvel::bench {

inline constexpr char kReleaseDate[] = "2016-05-20";

struct TagSet {
    int tags = 500;
    uint32_t firstID = 1001;  // IDs run firstID, firstID + 3, ...: sparse, as a plant's are

    std::string IDOf(int index) const;
    // "Boiler 3 temperature" and the like; one name in twenty carries letters beyond ASCII.
    std::string NameOf(int index) const;
};

// The table file: the release date, then one "ID,name" line per tag and then
// filler entries up to extraLines more lines. Returns the number of lines.
uint64_t WriteTagTable(const std::string& path, const TagSet& tags, uint64_t extraLines = 0);

struct LogFileShape {
    uint64_t records = 0;        // record lines, after the three header lines
    uint64_t minBytes = 0;       // when larger than what records give, records are added until reached
    uint32_t startTime = 0x5759F7AC;
    uint64_t seed = 1;
};

// The three header lines and the records; returns the number of lines written.
uint64_t WriteLogFile(const std::string& path, const TagSet& tags, const LogFileShape& shape);

// "2016-06-02-09-00-00_2016-06-02-10-00-00.csv" for a range of UTC counts.
std::string LogFileName(uint32_t begin, uint32_t end);

// A file of size bytes of filler text.
void WriteFileOfSize(const std::string& path, uint64_t size);

// A folder of count empty log files, one an hour from start, named by their ranges.
void WriteHourlyLogFileNames(const std::string& folder, uint32_t start, uint64_t count);

}  // namespace skarvel::bench
