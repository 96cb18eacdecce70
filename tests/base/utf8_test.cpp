#include "base/utf8.h"

#include <gtest/gtest.h>

namespace skarvel {
namespace {

struct DecodeCase {
    std::string bytes;
    std::u16string text;
};

TEST(DecodeText, ValidUtf8AndByteFallback) {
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

TEST(DecodeUtf16Into, StopsAtTheRoomWithoutPartingAPair) {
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

TEST(FileNames, InvalidBytesSurviveTheRoundTrip) {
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
