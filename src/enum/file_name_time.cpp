/*
 * Turns a log file's name into a time range and tests that range against a window. The name's last
 * path component is cut at FILE_TOKEN_CHAR, each part is cut at TIME_TOKEN_CHAR into numbers, and
 * the numbers become a date that may be invalid. Invalid dates are passed on instead of reported,
 * and IsIntersect decides what they mean.
 */
#include "enum/file_name_time.h"

#include <algorithm>
#include <limits>

#include "platform/path.h"

namespace skarvel {
namespace {

// The leading decimal digits after an optional sign, 0 when there are none.
// A number past the 32-bit range reads as the nearest 32-bit limit.
int32_t LeadingDecimal(TextView text) {
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    size_t at = 0;
    const bool negative = CharAt(text, 0) == u'-';
    if (negative || CharAt(text, 0) == u'+') ++at;
    int64_t magnitude = 0;  // [0, kLimit]
    // Stops at the first other character, so the last part of a name, "52.csv", gives 52. Capping
    // at each step keeps the product far inside 64 bits however many digits follow.
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
        magnitude = std::min(magnitude * 10 + (text[at] - u'0'), kLimit);
    const int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Wraps instead of clamping: 67552 becomes 2016, and the -1 of a missing field becomes 65535.
uint16_t Low16Bits(int32_t value) { return static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu); }

}  // namespace

COleDateTime ConvertTimeStringToCTime(TextView pszTime) {
    // year, month, day, hour, minute, second; a missing hour or minute stays -1
    // and so makes the stamp invalid, a missing second is 0.
    int32_t fields[6] = {-1, -1, -1, -1, -1, 0};
    int count = 0;
    int pos = 0;
    for (TextView part = TokenizeView(pszTime, TIME_TOKEN_CHAR, pos); pos != -1;
         part = TokenizeView(pszTime, TIME_TOKEN_CHAR, pos)) {
        if (count == 6) return COleDateTime::Invalid();
        fields[count++] = LeadingDecimal(TrimView(part));
    }
    SkarvelSystemTime st{};
    st.wYear = Low16Bits(fields[0]);
    st.wMonth = Low16Bits(fields[1]);
    st.wDay = Low16Bits(fields[2]);
    st.wHour = Low16Bits(fields[3]);
    st.wMinute = Low16Bits(fields[4]);
    st.wSecond = Low16Bits(fields[5]);
    return COleDateTime(st);
}

int32_t GetLogFileAttribute(TextView pszFileName, COleDateTime& BegTime, COleDateTime& EndTime) {
    const TextView name = LastPathComponent(pszFileName);
    int index = 0;
    int pos = 0;
    for (TextView part = TokenizeView(name, FILE_TOKEN_CHAR, pos); pos != -1;
         part = TokenizeView(name, FILE_TOKEN_CHAR, pos), ++index) {
        // Both outputs are already set here; NextFilePath ignores this result and uses them.
        if (index == 2) return SKARVEL_E_FAIL;
        (index == 0 ? BegTime : EndTime) = ConvertTimeStringToCTime(TrimView(part));
    }
    return SKARVEL_OK;
}

int32_t IsIntersect(COleDateTime FileTimeBegin, COleDateTime FileTimeEnd, COleDateTime WindowBegin,
                    COleDateTime WindowEnd) {
    if (!WindowBegin.IsValid() || !WindowEnd.IsValid()) return 0;
    if (!FileTimeBegin.IsValid() && !FileTimeEnd.IsValid()) return 0;
    COleDateTime first = FileTimeBegin.IsValid() ? FileTimeBegin : FileTimeEnd;
    COleDateTime last = FileTimeEnd.IsValid() ? FileTimeEnd : FileTimeBegin;
    // Stamps in reverse order still name a range; the test below needs first <= last.
    if (first > last) std::swap(first, last);
    return first <= WindowEnd && last >= WindowBegin ? 1 : 0;
}

}  // namespace skarvel
