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

// Appends the UTF-8 form of a code point (a lone surrogate in the three-byte form).
inline void AppendUtf8CodePoint(std::string& out, char32_t code) {
    auto put = [&](char32_t value) { out.push_back(static_cast<char>(value)); };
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
}

// Appends the UTF-8 bytes of a text: a pair becomes its code point, an escaped
// byte becomes that byte again, any other lone surrogate its three-byte form.
//   u"a\u00E9"          => "a\xC3\xA9"
//   u"\xD83D\xDE00"     => "\xF0\x9F\x98\x80"
//   u"\xDCFF"           => "\xFF"           (an escaped byte)
//   u"\xD800x"          => "\xED\xA0\x80x"  (a lone high surrogate)
inline void AppendUtf8(std::string& out, std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (PairAt(text, i)) {
            code = CombineSurrogates(code, text[++i]);
        } else if (IsEscapedByte(code)) {
            out.push_back(static_cast<char>(code - kEscapedByteBase));
            continue;
        }
        AppendUtf8CodePoint(out, code);
    }
}

}  // namespace skarvel::unicode
