// Conversions between the bytes of files and names and the library's UTF-16 texts.
// File contents: a byte that does not begin or continue a valid UTF-8 sequence
// becomes the unit of the same value, so Latin-1 still reads sensibly.
// File names: such a byte becomes 0xDC00 + byte and turns back into that byte
// on the way out, so every name a search returns can be opened again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace skarvel {

using ByteView = std::string_view;

// The unit added to a byte that is not valid UTF-8.
enum class InvalidByte : char16_t { SameValue = 0x0000, Escaped = 0xDC00 };

// Appends the UTF-16 form of bytes to out. Characters outside the basic plane
// become surrogate pairs; overlong forms, encoded surrogates and values past
// U+10FFFF are invalid and decoded byte by byte.
void AppendUtf16(ByteView bytes, std::u16string& out, InvalidByte invalid = InvalidByte::SameValue);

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
