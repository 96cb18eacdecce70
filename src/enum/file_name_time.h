// The time range a log file's name carries, begin and end stamps joined by "_"
// (2016-06-02-09-18-52_2016-06-02-10-18-52.csv), and the test of a range
// against a time window.
#pragma once

#include <cstdint>

#include "base/date_time.h"
#include "base/text.h"

namespace skarvel {

// Separates the begin stamp from the end stamp.
inline constexpr TextView FILE_TOKEN_CHAR = u"_";
// Any one of these ends a number of a stamp; a run of them counts as one.
inline constexpr TextView TIME_TOKEN_CHAR = u"- /:";

// Reads year, month, day, hour, minute and second, in that order, from a stamp;
// a missing second is 0. Each number is the part's leading decimal digits (0
// when it has none) cut to its low 16 bits. Invalid for fewer than five
// numbers, for more than six, and when the numbers are no real date and time.
COleDateTime ConvertTimeStringToCTime(TextView pszTime);

// Reads the last path component's first "_" part into BegTime and its second
// into EndTime; an output whose part the name lacks is left as it was. Returns
// SKARVEL_E_FAIL when the name has a third part (the first two are read), else 0.
int32_t GetLogFileAttribute(TextView pszFileName, COleDateTime& BegTime, COleDateTime& EndTime);

// 1 when the file's range and the window share at least one instant, edges
// included, else 0. A range with both ends valid runs from the earlier to the
// later; with one end invalid it is the other end's instant; with both invalid
// it is empty. A window with an invalid end holds nothing.
int32_t IsIntersect(COleDateTime FileTimeBegin, COleDateTime FileTimeEnd, COleDateTime WindowBegin,
                    COleDateTime WindowEnd);

}  // namespace skarvel
