#include "parser/hex_time.h"

#include "platform/civil_time.h"

namespace skarvel {
namespace {

// The value of a hexadecimal digit, or -1.
constexpr int HexDigit(char16_t ch) {
    if (ch >= u'0' && ch <= u'9') return ch - u'0';
    if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
    return -1;
}

// Writes value as exactly width decimal digits, zero-padded.
char16_t* PutDecimal(char16_t* out, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    }
    return out + width;
}

}  // namespace

uint32_t ParseHexCount(TextView text) {
    size_t at = 0;
    while (at < text.size() && IsWhiteSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
    // "0x" is a prefix only when a digit follows; otherwise the "0" is the number.
    if (CharAt(text, static_cast<int>(at)) == u'0' &&
        (CharAt(text, static_cast<int>(at + 1)) | 0x20) == u'x' &&
        HexDigit(CharAt(text, static_cast<int>(at + 2))) >= 0)
        at += 2;
    uint64_t value = 0;  // [0, 2^32]: stops growing once past 32 bits
    for (; at < text.size(); ++at) {
        const int digit = HexDigit(text[at]);
        if (digit < 0) break;
        value = value * 16 + static_cast<unsigned>(digit);
        if (value > UINT32_MAX) return UINT32_MAX;
    }
    const auto count = static_cast<uint32_t>(value);
    return negative ? static_cast<uint32_t>(0u - count) : count;
}

CTimeText FormatCTimeText(uint32_t seconds) {
    // Years 1970 to 2106: always four digits, so the text is always 19 units.
    const CivilTime civil = CivilFromSeconds(seconds);
    CTimeText text;
    char16_t* out = PutDecimal(text.sz, static_cast<unsigned>(civil.year), 4);
    *out++ = u'/';
    out = PutDecimal(out, civil.month, 2);
    *out++ = u'/';
    out = PutDecimal(out, civil.day, 2);
    *out++ = u' ';
    out = PutDecimal(out, civil.hour, 2);
    *out++ = u':';
    out = PutDecimal(out, civil.minute, 2);
    *out++ = u':';
    out = PutDecimal(out, civil.second, 2);
    *out = u'\0';
    return text;
}

}  // namespace skarvel
