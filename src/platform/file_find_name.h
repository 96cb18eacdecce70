// The rule by which a folder search takes a name, the same on every platform
// and written over the platform's own characters (UTF-8 bytes on POSIX, UTF-16
// units on Windows), so that a name is tested before it is converted.
#pragma once

#include <string_view>

namespace skarvel {

// True when name ends in extension, its ASCII letters in any case, and is
// neither "." nor "..": only the name decides, not what it names.
//   IsSearchedName("a.CSV", ".csv")   // true
//   IsSearchedName(".csv", ".csv")    // true: a name that is only the extension
//   IsSearchedName("a.csvx", ".csv")  // false
//   IsSearchedName("..", "")          // false
template <class Char>
constexpr bool IsSearchedName(std::basic_string_view<Char> name, std::basic_string_view<Char> extension) {
    const bool dots = (name.size() == 1 || name.size() == 2) && name.find_first_not_of(Char('.')) == name.npos;
    if (dots || name.size() < extension.size()) return false;
    auto lower = [](Char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<Char>(ch - 'A' + 'a') : ch; };
    const std::basic_string_view<Char> tail = name.substr(name.size() - extension.size());
    for (size_t i = 0; i < extension.size(); ++i)
        if (lower(tail[i]) != lower(extension[i])) return false;
    return true;
}

static_assert(IsSearchedName<char>("a.CSV", ".csv") && IsSearchedName<char16_t>(u"x.txt.Csv", u".csv"));
static_assert(IsSearchedName<char>(".csv", ".csv") && IsSearchedName<char>("...", ""));
static_assert(!IsSearchedName<char>("a.csvx", ".csv") && !IsSearchedName<char>("csv", ".csv"));
static_assert(!IsSearchedName<char>(".", "") && !IsSearchedName<char16_t>(u"..", u"."));

}  // namespace skarvel
