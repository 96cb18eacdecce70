// The rules of UTF-16 surrogates and UTF-8 sequences, header-only, so that the
// library, the program and the Python module share one copy of each.
//   IsHighSurrogate(0xD83D), IsLowSurrogate(0xDE00)   both true
//   CombineSurrogates(0xD83D, 0xDE00)                  U+1F600
//   DecodeUtf8Sequence("\xC3\xA9", 0, code)            2, code U+00E9
//   DecodeUtf8Sequence("\xC0\xAF", 0, code)            0 (overlong form)
//   DecodeUtf8Sequence("\xED\xA0\x80", 0, code)        0 (an encoded surrogate)
//   AppendUtf8CodePoint(out, U+20AC)                   appends "\xE2\x82\xAC"
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace skarvel::unicode {

constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// A byte of a name that is not valid UTF-8 travels as the unit 0xDC00 + byte:
// 0xDC80 to 0xDCFF, as no byte below 0x80 is ever escaped.
constexpr char16_t kEscapedByteBase = 0xDC00;
constexpr bool IsEscapedByte(char32_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }

constexpr char32_t CombineSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}
constexpr char16_t HighSurrogateOf(char32_t code) { return static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)); }
constexpr char16_t LowSurrogateOf(char32_t code) { return static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)); }

// Whether the units at text[i] and text[i + 1] are a high and a low surrogate.
constexpr bool PairAt(std::u16string_view text, size_t i) {
    return i + 1 < text.size() && IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]);
}

constexpr bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at bytes[at], with its code point in
// code; 0 when none begins there. Overlong forms, encoded surrogates and values
// past U+10FFFF are not valid.
constexpr size_t DecodeUtf8Sequence(std::string_view bytes, size_t at, char32_t& code) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if (!IsUtf8Continuation(next)) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || IsSurrogate(value)) return 0;
    code = value;
    return length;
}

// Writes the UTF-8 form of a code point (a lone surrogate in the three-byte
// form) at out, which has room for four bytes, and returns its end.
//   WriteUtf8CodePoint(out, U+00E9)    writes "\xC3\xA9", returns out + 2
//   WriteUtf8CodePoint(out, U+1F600)   writes "\xF0\x9F\x98\x80", returns out + 4
inline char* WriteUtf8CodePoint(char* out, char32_t code) {
    auto put = [&](char32_t value) { *out++ = static_cast<char>(value); };
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        put(0xC0 | (code >> 6));
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | (code >> 12));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    }
    return out;
}

// Appends the UTF-8 form of a code point (a lone surrogate in the three-byte form).
inline void AppendUtf8CodePoint(std::string& out, char32_t code) {
    char bytes[4];
    out.append(bytes, static_cast<size_t>(WriteUtf8CodePoint(bytes, code) - bytes));
}

// The number of units below U+0080 that text begins with, read four units (a
// 64-bit word) at a time.
//   AsciiPrefixLength(u"Boiler 1")       8
//   AsciiPrefixLength(u"F\u00FCllstand")  1
inline size_t AsciiPrefixLength(std::u16string_view text) {
    constexpr uint64_t kNotAscii = 0xFF80FF80FF80FF80ull;  // in every unit, whatever the byte order
    size_t at = 0;
    for (; at + 4 <= text.size(); at += 4) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        if ((word & kNotAscii) != 0) break;
    }
    while (at < text.size() && text[at] < 0x80) ++at;
    return at;
}

// Writes the UTF-8 bytes of a text at out, which has room for three bytes a
// unit, and returns their end: runs of ASCII are copied a word at a time, a
// pair becomes its code point, an escaped byte becomes that byte again, any
// other lone surrogate its three-byte form (examples under AppendUtf8).
inline char* WriteUtf8(char* out, std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t ascii = AsciiPrefixLength(text.substr(i));
        for (size_t k = 0; k < ascii; ++k) out[k] = static_cast<char>(text[i + k]);
        out += ascii;
        i += ascii;
        if (i == text.size()) break;
        char32_t code = text[i];
        if (PairAt(text, i)) {
            code = CombineSurrogates(code, text[++i]);
        } else if (IsEscapedByte(code)) {
            *out++ = static_cast<char>(code - kEscapedByteBase);
            continue;
        }
        out = WriteUtf8CodePoint(out, code);
    }
    return out;
}

// Appends the UTF-8 bytes of a text: a pair becomes its code point, an escaped
// byte becomes that byte again, any other lone surrogate its three-byte form.
//   u"a\u00E9"          => "a\xC3\xA9"
//   u"\xD83D\xDE00"     => "\xF0\x9F\x98\x80"
//   u"\xDCFF"           => "\xFF"           (an escaped byte)
//   u"\xD800x"          => "\xED\xA0\x80x"  (a lone high surrogate)
inline void AppendUtf8(std::string& out, std::u16string_view text) {
    const size_t start = out.size();
    // No unit gives more than three bytes (a pair gives four for its two).
    out.resize(start + 3 * text.size());
    out.resize(static_cast<size_t>(WriteUtf8(out.data() + start, text) - out.data()));
}

}  // namespace skarvel::unicode
