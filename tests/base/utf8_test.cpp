#include "base/utf8.h"

#include <gtest/gtest.h>

#include "base/unicode.h"
#include "support/simd_path_test.h"

namespace skarvel {
namespace {

// Each case runs on every vector path; a path the processor lacks is skipped.
class Utf8OnEachPath : public test::OnEachSimdPath {};
INSTANTIATE_TEST_SUITE_P(Paths, Utf8OnEachPath, test::EachSimdPath(), test::SimdPathTestName);

struct DecodeCase {
    std::string bytes;
    std::u16string text;
};

TEST_P(Utf8OnEachPath, ValidUtf8AndByteFallback) {
    const DecodeCase cases[] = {
        {"plain", u"plain"},
        {"Temp\xC3\xA9rature", u"Temp\u00E9rature"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},                // outside the basic plane: a pair
        {"caf\xE9", u"caf\u00E9"},                          // Latin-1 reads sensibly
        {"\xC3", u"\u00C3"},                                // truncated sequence
        {"\xE2\x82,", u"\u00E2\u0082,"},                    // cut short by an ASCII byte
        {"\xC0\xAF", u"\u00C0\u00AF"},                      // overlong
        {"\xED\xA0\x80", u"\u00ED\u00A0\u0080"},            // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},  // past U+10FFFF
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        // Long ASCII runs around other characters, split at every block offset.
        {"0123456789\xC3\xA9" "abcdefghijklmnopq\xF0\x9F\x98\x80rstuvwx\xFF" "yz",
         u"0123456789\u00E9abcdefghijklmnopq\U0001F600rstuvwx\u00FFyz"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeText(c.bytes), c.text) << c.bytes;
    for (size_t cut = 0; cut < 16; ++cut) {
        std::u16string out = u"kept";
        AppendUtf16(std::string(cut, '.') + "\xE2\x82\xAC" + std::string(cut, '-'), out);
        EXPECT_EQ(out, u"kept" + std::u16string(cut, u'.') + u"\u20AC" + std::u16string(cut, u'-'));
    }
}

TEST_P(Utf8OnEachPath, StopsAtTheRoomWithoutPartingAPair) {
    struct RoomCase {
        std::string bytes;
        size_t room;
        std::u16string text;
    };
    const RoomCase cases[] = {
        {"abc", 2, u"ab"},
        {"abc", 0, u""},
        {"a\xF0\x9F\x98\x80z", 2, u"a"},  // the pair would need the second unit too
        {"a\xF0\x9F\x98\x80z", 3, u"a\U0001F600"},
        {"\xC3\xA9xyz", 2, u"\u00E9x"},
        {"caf\xE9 au lait, bitte", 5, u"caf\u00E9 "},
        {std::string(40, 'a') + "\xC3\xA9", 41, std::u16string(40, u'a') + u"\u00E9"},
        {std::string(40, 'a'), 17, std::u16string(17, u'a')},
    };
    for (const auto& c : cases) {
        std::u16string out(c.room + 1, u'#');
        const size_t written = DecodeUtf16Into(c.bytes, out.data(), c.room);
        EXPECT_EQ(out.substr(0, written), c.text) << c.bytes << " in " << c.room;
        EXPECT_EQ(out[c.room], u'#') << c.bytes;  // nothing past the room
    }
}

// The rule decoded one sequence at a time, as a yardstick for the widened runs.
std::u16string DecodedOneByOne(std::string_view bytes, size_t room, InvalidByte invalid) {
    std::u16string text;
    for (size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        char32_t code = byte;
        size_t length = byte < 0x80 ? 1 : unicode::DecodeUtf8Sequence(bytes, at, code);
        if (length == 0) {
            code = static_cast<char16_t>(invalid) + byte;
            length = 1;
        }
        if (text.size() + (code >= 0x10000 ? 2 : 1) > room) break;
        if (code >= 0x10000) {
            text += unicode::HighSurrogateOf(code);
            text += unicode::LowSurrogateOf(code);
        } else {
            text += static_cast<char16_t>(code);
        }
        at += length;
    }
    return text;
}

// Decodes into a buffer with a guard behind the room and checks the text and
// that no unit past it was written.
void ExpectDecodes(const std::string& bytes, size_t room, InvalidByte invalid) {
    constexpr char16_t kUnwritten = 0xA5A5;
    std::u16string out(room + 40, kUnwritten);
    const size_t written = DecodeUtf16Into(bytes, out.data(), room, invalid);
    const std::u16string expected = DecodedOneByOne(bytes, room, invalid);
    ASSERT_EQ(out.substr(0, written), expected) << "room " << room << ", bytes " << bytes.size();
    ASSERT_EQ(out.find_first_not_of(kUnwritten, written), std::u16string::npos)
        << "written past the text at " << out.find_first_not_of(kUnwritten, written) << " of " << written
        << ", room " << room << ", bytes " << bytes.size();
}

TEST_P(Utf8OnEachPath, AsciiRunsOfEveryLengthAroundOtherBytes) {
    // ASCII of every length up to past two AVX2 blocks, in every room up to the whole.
    for (size_t length = 0; length <= 100; ++length) {
        std::string ascii;
        for (size_t i = 0; i < length; ++i) ascii += static_cast<char>(i % 2 ? 'a' + i % 26 : i % 128);
        for (size_t room = 0; room <= length + 1; ++room) ExpectDecodes(ascii, room, InvalidByte::SameValue);
    }
    // One other piece at every place of an ASCII run: a two-byte sequence, a
    // pair, an invalid byte, a sequence cut short; rooms at and around the piece.
    const std::string pieces[] = {"\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF", "\xE2\x82"};
    for (size_t length = 0; length <= 70; ++length) {
        for (size_t place = 0; place <= length; ++place) {
            for (const auto& piece : pieces) {
                const std::string bytes = std::string(place, 'x') + piece + std::string(length - place, 'y');
                for (const size_t room : {place, place + 1, place + 2, length + 1, length + 2, bytes.size()})
                    ExpectDecodes(bytes, room, InvalidByte::SameValue);
                ExpectDecodes(bytes, bytes.size(), InvalidByte::Escaped);
            }
        }
    }
    // Non-ASCII everywhere, with short ASCII runs between.
    std::string mixed;
    for (int i = 0; i < 300; ++i) mixed += i % 3 == 0 ? "\xE2\x82\xAC" : i % 3 == 1 ? "ab" : "\xF0\x9F\x98\x80";
    for (size_t room = 0; room <= mixed.size(); room += 7) ExpectDecodes(mixed, room, InvalidByte::SameValue);
}

TEST_P(Utf8OnEachPath, FileNamesSurviveTheRoundTrip) {
    const std::string names[] = {"plain.csv", "Gr\xC3\xBC\xC3\x9F" "e.csv", "bad\xFF\xFE.csv",
                                 "\x80", "\xF0\x9F\x98\x80_x.csv"};
    for (const auto& name : names) {
        const std::u16string text = DecodeFileName(name);
        EXPECT_EQ(EncodeFileName(text), name);
    }
    EXPECT_EQ(DecodeFileName("a\xFF"), u"a\xDCFF");
}

}  // namespace
}  // namespace skarvel
