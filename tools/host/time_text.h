// Times of the program: the window a user gives, the time texts of records,
// the ranges of file names. A time is a count of seconds from
// 1970-01-01 00:00:00 of the date and time as it stands; no zone is applied
// anywhere, since neither the file names nor the records carry one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "skarvel.h"

namespace skarvel::host {

using CivilSeconds = int64_t;

// A time as a user writes it: 2016-06-02T09:30:00, 2016-06-02 09:30 (seconds
// optional, "T" or a blank between date and time), the form of file names,
// 2016-06-02-09-30-00, the form of records, 2016/06/02 09:30:00, or a date
// alone, 2016-06-02 (its midnight). nullopt when the text is no real date and
// time.
std::optional<CivilSeconds> ParseTimeArgument(std::string_view text);

// The time text of a record, "2016/06/09 23:11:40".
std::optional<CivilSeconds> ParseRecordTime(std::u16string_view text);

// "2016-06-09 23:11:40".
std::string FormatTime(CivilSeconds time);
// ISO 8601 without a zone: "2016-06-09T23:11:40".
std::string FormatIsoTime(CivilSeconds time);

// The date and time with its day of week; milliseconds 0.
SkarvelSystemTime ToSystemTime(CivilSeconds time);

// nullopt for a half that carries no real date and time (all zeros).
std::optional<CivilSeconds> FromSystemTime(const SkarvelSystemTime& time);

// The range of 32-bit counts of seconds the archive names are built from.
inline constexpr CivilSeconds kLastCount = 4294967295;

}  // namespace skarvel::host
