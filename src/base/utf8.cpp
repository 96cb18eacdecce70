#include "base/utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/simd_path.h"
#include "base/unicode.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define SKARVEL_UTF8_X86 1
#endif

namespace skarvel {
namespace {

// Every decoding path widens runs of ASCII bytes, one unit per byte, with
// wide loads and stores. The rule they share: a widening of n bytes returns
// the count k of ASCII bytes that begin them and writes out[0, k), nothing
// more (a store may cover units already written, with the same values, but
// never one at or past k), so that a host's data behind a text's NUL stays.
// No byte before src or at or past src + n is read.

// The ASCII bytes that begin src[0, n), one at a time (n small).
size_t WidenByBytes(const char* src, size_t n, char16_t* out) {
    size_t k = 0;
    for (; k < n && static_cast<unsigned char>(src[k]) < 0x80; ++k) out[k] = static_cast<unsigned char>(src[k]);
    return k;
}

using utf8_detail::Load;
using utf8_detail::SpreadFour;
using utf8_detail::Store;

constexpr uint64_t kHighBits = 0x8080808080808080u;
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Fewer than eight bytes: all at once when all are ASCII, else those before
// the first other byte one by one.
size_t WidenFew(const char* src, size_t n, char16_t* out) {
    return utf8_detail::WidenFewAscii(src, n, out) ? n : WidenByBytes(src, n, out);
}

// The plain path: eight bytes at a time in a 64-bit word.
void WidenEight(uint64_t word, char16_t* out) {
    Store(out, SpreadFour(static_cast<uint32_t>(word)));
    Store(out + 4, SpreadFour(static_cast<uint32_t>(word >> 32)));
}

size_t WidenPlain(const char* src, size_t n, char16_t* out) {
    if constexpr (!kLittleEndian) return WidenByBytes(src, n, out);
    if (n < 8) return WidenFew(src, n, out);
    size_t at = 0;
    for (; n - at >= 8; at += 8) {
        const auto word = Load<uint64_t>(src + at);
        if (word & kHighBits) {
            const size_t k = static_cast<size_t>(std::countr_zero(word & kHighBits)) / 8;
            return at + WidenFew(src + at, k, out + at);
        }
        WidenEight(word, out + at);
    }
    if (at == n) return n;
    // The last eight bytes, over some that are done.
    const auto word = Load<uint64_t>(src + n - 8);
    if ((word & kHighBits) == 0) {
        WidenEight(word, out + n - 8);
        return n;
    }
    const size_t k = n - 8 + static_cast<size_t>(std::countr_zero(word & kHighBits)) / 8;  // at least at
    return at + WidenFew(src + at, k - at, out + at);
}

#ifdef SKARVEL_UTF8_X86

// The SSE2 path: sixteen bytes at a time; eight to fifteen in two overlapping
// halves.
size_t WidenShortSse2(const char* src, size_t n, char16_t* out) {  // n < 16
    if (n < 8) return WidenFew(src, n, out);
    const __m128i zero = _mm_setzero_si128();
    const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
    const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + n - 8));
    if (_mm_movemask_epi8(_mm_or_si128(first, last)) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(first, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 8), _mm_unpacklo_epi8(last, zero));
        return n;
    }
    return WidenByBytes(src, n, out);
}

void WidenSixteenSse2(__m128i bytes, char16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
}

size_t WidenSse2(const char* src, size_t n, char16_t* out) {
    if (n < 16) return WidenShortSse2(src, n, out);
    size_t at = 0;
    for (; n - at >= 16; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
        if (const int high = _mm_movemask_epi8(bytes)) {
            const auto k = static_cast<size_t>(std::countr_zero(static_cast<unsigned>(high)));
            return at + WidenShortSse2(src + at, k, out + at);
        }
        WidenSixteenSse2(bytes, out + at);
    }
    if (at == n) return n;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16));
    if (const int high = _mm_movemask_epi8(bytes)) {
        const size_t k = n - 16 + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(high)));
        return at + WidenShortSse2(src + at, k - at, out + at);
    }
    WidenSixteenSse2(bytes, out + n - 16);
    return n;
}

// The AVX2 path: thirty-two bytes at a time; sixteen to thirty-one in two
// overlapping halves, fewer as on the SSE2 path.
__attribute__((target("avx2"))) void WidenSixteenAvx2(__m128i bytes, char16_t* out) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepu8_epi16(bytes));
}

__attribute__((target("avx2"))) size_t WidenAvx2(const char* src, size_t n, char16_t* out) {
    if (n < 16) return WidenShortSse2(src, n, out);
    if (n < 32) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16));
        if (_mm_movemask_epi8(_mm_or_si128(first, last)) == 0) {
            WidenSixteenAvx2(first, out);
            WidenSixteenAvx2(last, out + n - 16);
            return n;
        }
        const auto highFirst = static_cast<unsigned>(_mm_movemask_epi8(first));
        const size_t k = highFirst != 0 ? static_cast<size_t>(std::countr_zero(highFirst))
                                        : n - 16 + static_cast<size_t>(std::countr_zero(
                                                       static_cast<unsigned>(_mm_movemask_epi8(last))));
        return k < 16 ? WidenShortSse2(src, k, out) : WidenAvx2(src, k, out);
    }
    size_t at = 0;
    for (; n - at >= 32; at += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + at));
        if (const int high = _mm256_movemask_epi8(bytes)) {
            const auto k = static_cast<size_t>(std::countr_zero(static_cast<unsigned>(high)));
            return at + WidenAvx2(src + at, k, out + at);
        }
        WidenSixteenAvx2(_mm256_castsi256_si128(bytes), out + at);
        WidenSixteenAvx2(_mm256_extracti128_si256(bytes, 1), out + at + 16);
    }
    if (at == n) return n;
    // The rest, fewer than 32 bytes, as a text of its own.
    return at + WidenAvx2(src + at, n - at, out + at);
}

#endif  // SKARVEL_UTF8_X86

// Decodes with one widening for the ASCII runs; the other bytes one sequence
// at a time. Inlined into each path's function, so that the AVX2 one is
// compiled as a whole for AVX2.
template <size_t (*Widen)(const char*, size_t, char16_t*)>
[[gnu::always_inline]] inline size_t DecodeWith(ByteView bytes, char16_t* out, size_t room, InvalidByte invalid) {
    const auto fallback = static_cast<char16_t>(invalid);
    const char* const src = bytes.data();
    size_t at = 0;
    size_t written = 0;
    while (at < bytes.size() && written < room) {
        const auto byte = static_cast<unsigned char>(src[at]);
        if (byte < 0x80) {
            const size_t ascii = Widen(src + at, std::min(bytes.size() - at, room - written), out + written);
            at += ascii;
            written += ascii;
            continue;
        }
        char32_t code = 0;
        const size_t length = unicode::DecodeUtf8Sequence(bytes, at, code);
        if (length == 0) {
            out[written++] = static_cast<char16_t>(fallback + byte);
            ++at;
        } else if (code < 0x10000) {
            out[written++] = static_cast<char16_t>(code);
            at += length;
        } else {
            if (room - written < 2) break;  // the pair does not fit: the text ends before it
            out[written++] = unicode::HighSurrogateOf(code);
            out[written++] = unicode::LowSurrogateOf(code);
            at += length;
        }
    }
    return written;
}

[[gnu::noinline]] size_t DecodePlain(ByteView bytes, char16_t* out, size_t room, InvalidByte invalid) {
    return DecodeWith<WidenPlain>(bytes, out, room, invalid);
}

#ifdef SKARVEL_UTF8_X86
[[gnu::noinline]] size_t DecodeSse2(ByteView bytes, char16_t* out, size_t room, InvalidByte invalid) {
    return DecodeWith<WidenSse2>(bytes, out, room, invalid);
}

[[gnu::noinline]] __attribute__((target("avx2"))) size_t DecodeAvx2(ByteView bytes, char16_t* out, size_t room,
                                                  InvalidByte invalid) {
    return DecodeWith<WidenAvx2>(bytes, out, room, invalid);
}
#endif

}  // namespace

size_t utf8_detail::Decode(ByteView bytes, char16_t* out, size_t room, InvalidByte invalid) {
    switch (ActiveSimdPath()) {
#ifdef SKARVEL_UTF8_X86
        case SimdPath::Avx2: return DecodeAvx2(bytes, out, room, invalid);
        case SimdPath::Sse2: return DecodeSse2(bytes, out, room, invalid);
#endif
        default: return DecodePlain(bytes, out, room, invalid);
    }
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
