#include "base/utf8.h"

#include <bit>
#include <cstring>

#include "base/unicode.h"

namespace skarvel {
namespace {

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
        const size_t length = unicode::DecodeUtf8Sequence(bytes, at, code);
        if (length == 0) {
            *dest++ = static_cast<char16_t>(fallback + byte);
            ++at;
        } else if (code < 0x10000) {
            *dest++ = static_cast<char16_t>(code);
            at += length;
        } else {
            if (end - dest < 2) break;  // the pair does not fit: the text ends before it
            *dest++ = unicode::HighSurrogateOf(code);
            *dest++ = unicode::LowSurrogateOf(code);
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
    unicode::AppendUtf8(out, text);
    return out;
}

}  // namespace skarvel
