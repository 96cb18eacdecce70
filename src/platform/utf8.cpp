#include "platform/utf8.h"

#include <bit>
#include <cstring>

namespace skarvel {
namespace {

constexpr bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at bytes[at], with its code point; 0 when
// the byte there does not begin a valid sequence.
size_t DecodeSequence(ByteView bytes, size_t at, char32_t& code) {
    const auto b0 = static_cast<unsigned char>(bytes[at]);
    const size_t left = bytes.size() - at;
    auto byteAt = [&](size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left < 2 || !IsContinuation(byteAt(1))) return 0;
        code = (char32_t(b0 & 0x1F) << 6) | (byteAt(1) & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3 || !IsContinuation(byteAt(1)) || !IsContinuation(byteAt(2))) return 0;
        code = (char32_t(b0 & 0x0F) << 12) | (char32_t(byteAt(1) & 0x3F) << 6) | (byteAt(2) & 0x3F);
        // Overlong forms and encoded surrogates are not valid UTF-8.
        if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) return 0;
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4 || !IsContinuation(byteAt(1)) || !IsContinuation(byteAt(2)) ||
            !IsContinuation(byteAt(3)))
            return 0;
        code = (char32_t(b0 & 0x07) << 18) | (char32_t(byteAt(1) & 0x3F) << 12) |
               (char32_t(byteAt(2) & 0x3F) << 6) | (byteAt(3) & 0x3F);
        if (code < 0x10000 || code > 0x10FFFF) return 0;
        return 4;
    }
    return 0;
}

// Writes the eight ASCII bytes of word, the first in its lowest byte as
// memcpy from memory puts it here, as eight units.
void WidenEight(uint64_t word, char16_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        // Each half of four bytes spread into four 16-bit lanes, in place of eight stores.
        auto spread = [](uint64_t half) {
            half = (half | (half << 16)) & 0x0000FFFF0000FFFFu;
            return (half | (half << 8)) & 0x00FF00FF00FF00FFu;
        };
        const uint64_t low = spread(word & 0xFFFFFFFFu);
        const uint64_t high = spread(word >> 32);
        std::memcpy(out, &low, 8);
        std::memcpy(out + 4, &high, 8);
    } else {
        for (int i = 0; i < 8; ++i) out[i] = static_cast<char16_t>((word >> (56 - 8 * i)) & 0xFF);
    }
}

}  // namespace

size_t utf8_detail::Decode(ByteView bytes, char16_t* out, size_t room, InvalidByte invalid) {
    const auto fallback = static_cast<char16_t>(invalid);
    const char* src = bytes.data();
    char16_t* dest = out;
    char16_t* const end = out + room;
    size_t at = 0;
    while (at < bytes.size() && dest < end) {
        // ASCII, the common case, eight bytes at a time.
        while (bytes.size() - at >= 8 && end - dest >= 8) {
            uint64_t word;
            std::memcpy(&word, src + at, 8);
            if (word & 0x8080808080808080u) break;
            WidenEight(word, dest);
            dest += 8;
            at += 8;
        }
        if (at == bytes.size() || dest == end) break;
        const auto byte = static_cast<unsigned char>(src[at]);
        if (byte < 0x80) {
            *dest++ = byte;
            ++at;
            continue;
        }
        char32_t code = 0;
        const size_t length = DecodeSequence(bytes, at, code);
        if (length == 0) {
            *dest++ = static_cast<char16_t>(fallback + byte);
            ++at;
        } else if (code < 0x10000) {
            *dest++ = static_cast<char16_t>(code);
            at += length;
        } else {
            if (end - dest < 2) break;  // the pair does not fit: the text ends before it
            code -= 0x10000;            // [0, 0xFFFFF]
            *dest++ = static_cast<char16_t>(0xD800 + (code >> 10));
            *dest++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
            at += length;
        }
    }
    return static_cast<size_t>(dest - out);
}

void AppendUtf16(ByteView bytes, std::u16string& out, InvalidByte invalid) {
    // Room for one unit per byte holds the whole text; what is not used is cut off.
    const size_t base = out.size();
    out.resize(base + bytes.size());
    out.resize(base + DecodeUtf16Into(bytes, out.data() + base, bytes.size(), invalid));
}

std::string EncodeFileName(TextView text) {
    std::string out;
    out.reserve(text.size());
    auto put = [&](unsigned value) { out.push_back(static_cast<char>(value)); };
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xDC80 && code <= 0xDCFF) {
            put(code - 0xDC00);  // an escaped byte of a name that was not UTF-8
            continue;
        }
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
    return out;
}

}  // namespace skarvel
