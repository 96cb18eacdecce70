// Conversions between the bytes of files and names and the library's UTF-16 texts.
// File contents: a byte that does not begin or continue a valid UTF-8 sequence
// becomes the unit of the same value, so Latin-1 still reads sensibly.
// File names: such a byte becomes 0xDC00 + byte and turns back into that byte
// on the way out, so every name a search returns can be opened again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

namespace skarvel {

// The unit added to a byte that is not valid UTF-8.
enum class InvalidByte : char16_t { SameValue = 0x0000, Escaped = 0xDC00 };

// Appends the UTF-16 form of bytes to out. Characters outside the basic plane
// become surrogate pairs; overlong forms, encoded surrogates and values past
// U+10FFFF are invalid and decoded byte by byte.
void AppendUtf16(ByteView bytes, std::u16string& out, InvalidByte invalid = InvalidByte::SameValue);

namespace utf8_detail {
size_t Decode(ByteView bytes, char16_t* out, size_t room, InvalidByte invalid);
}  // namespace utf8_detail

// Decodes bytes as AppendUtf16 does into out, which has room units, and
// returns the number of units written: all of the text, or as much as fits
// without parting a surrogate pair. No byte gives more than one unit, so room
// for bytes.size() units always holds the whole text.
inline size_t DecodeUtf16Into(ByteView bytes, char16_t* out, size_t room,
                              InvalidByte invalid = InvalidByte::SameValue) {
    // A short ASCII text, the usual field, is widened here.
    if (bytes.size() <= 16 && bytes.size() <= room) {
        size_t at = 0;
        for (; at < bytes.size(); ++at) {
            const auto byte = static_cast<unsigned char>(bytes[at]);
            if (byte >= 0x80) break;
            out[at] = byte;
        }
        // A decoded text splits at an ASCII byte into the decoded parts.
        if (at == bytes.size()) return at;
        return at + utf8_detail::Decode(bytes.substr(at), out + at, room - at, invalid);
    }
    return utf8_detail::Decode(bytes, out, room, invalid);
}

inline std::u16string DecodeText(ByteView bytes) {
    std::u16string out;
    AppendUtf16(bytes, out);
    return out;
}

inline std::u16string DecodeFileName(ByteView bytes) {
    std::u16string out;
    AppendUtf16(bytes, out, InvalidByte::Escaped);
    return out;
}

// The UTF-8 bytes of a name or path: an escaped byte (a lone unit from 0xDC80
// to 0xDCFF) becomes its byte again; any other lone surrogate is written in the
// three-byte form, so that no unit is lost.
std::string EncodeFileName(TextView text);

}  // namespace skarvel
