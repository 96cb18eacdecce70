// Windows of time and the listing helpers of the enumerator's tests.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "enum/enum_log_file_imp.h"
#include "support/test_support.h"

namespace skarvel::test {

inline SkarvelSystemTime At(int hour, int minute = 0, int day = 2) { return Stamp(2016, 6, day, hour, minute); }

inline TimeInterval Window(SkarvelSystemTime begin, SkarvelSystemTime end) { return {begin, end}; }

// Every path the enumerator yields from a fresh start, in order.
inline std::vector<std::u16string> ListAll(CEnumLogFile& enumerator, size_t limit = 1000) {
    std::vector<std::u16string> paths;
    for (const char16_t* path = enumerator.GetFirstFilePath(); path != nullptr && paths.size() <= limit;
         path = enumerator.GetNextFilePath())
        paths.emplace_back(path);
    return paths;
}

// The paths of the given names, in the order the file system yields the folder.
inline std::vector<std::u16string> InFolderOrder(const std::string& folder, const std::set<std::string>& names) {
    std::vector<std::u16string> paths;
    for (const std::string& name : RawListing(folder))
        if (names.count(name)) paths.push_back(U16(Join(folder, name)));
    return paths;
}

inline constexpr const char* kHour8 = "2016-06-02-08-00-00_2016-06-02-09-00-00.csv";
inline constexpr const char* kHour9 = "2016-06-02-09-00-00_2016-06-02-10-00-00.csv";
inline constexpr const char* kHour10 = "2016-06-02-10-00-00_2016-06-02-11-00-00.csv";
inline constexpr const char* kHour11 = "2016-06-02-11-00-00_2016-06-02-12-00-00.csv";

}  // namespace skarvel::test
