// The copies of each record's fields into the host's FileContent, on every
// vector path: the texts and their cut, and no unit written behind a text's
// NUL or outside the record, where a host may keep data of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parser/parser_imp.h"
#include "support/simd_path_test.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

constexpr char16_t kHostData = 0xA5A5;
constexpr size_t kRoom = SKARVEL_FIELD_CHARS - 1;

// A text as the bytes of a file and as the units it decodes to.
struct Text {
    std::string bytes;
    std::u16string units;
};

// Letters of one case from first on, round the alphabet.
Text Ascii(size_t length, char first) {
    const char a = first >= 'a' ? 'a' : 'A';
    Text text;
    for (size_t i = 0; i < length; ++i) text.bytes += static_cast<char>(a + (first - a + i) % 26);
    text.units.assign(text.bytes.begin(), text.bytes.end());
    return text;
}

Text operator+(Text a, const Text& b) {
    a.bytes += b.bytes;
    a.units += b.units;
    return a;
}

const Text kAcute{"\xC3\xA9", u"\u00E9"};
const Text kPair{"\xF0\x9F\x98\x80", u"\U0001F600"};  // two units
const Text kLatin1{"\xE9", u"\u00E9"};               // a byte that is no UTF-8

// The texts a field is tried with: lengths around each width of the copies
// and of the vector blocks, around the cut at the room, with a pair at the cut.
std::vector<Text> FieldTexts() {
    std::vector<Text> texts;
    for (const size_t length : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 258, 259, 260, 261, 300})
        texts.push_back(Ascii(length, 'a'));
    for (const size_t length : {6, 7, 8, 15, 16, 31, 32, 40}) {
        texts.push_back(Ascii(length, 'A') + kAcute);
        texts.push_back(kPair + Ascii(length, 'k'));
        texts.push_back(Ascii(length, 'm') + kLatin1 + Ascii(length / 2, 'p'));
    }
    texts.push_back(Ascii(259, 'c') + kPair + Ascii(4, 't'));  // the pair would straddle the cut
    texts.push_back(Ascii(258, 'd') + kPair + Ascii(4, 't'));  // the pair just fits
    texts.push_back(Ascii(257, 'e') + kPair);
    texts.push_back(Ascii(255, 'f') + kAcute + kAcute + kPair + kAcute);
    return texts;
}

// What a host reads of a text: all of it, or the room's worth without parting a pair.
std::u16string CutToTheRoom(const std::u16string& units) {
    if (units.size() <= kRoom) return units;
    const bool pairAtTheCut = units[kRoom - 1] >= 0xD800 && units[kRoom - 1] <= 0xDBFF;
    return units.substr(0, pairAtTheCut ? kRoom - 1 : kRoom);
}

// A record with the host's own data behind it, and in every unit before each call.
struct HostRecord {
    FileContent record;
    char16_t behind[64];

    void Fill() { std::fill_n(reinterpret_cast<char16_t*>(this), sizeof(*this) / 2, kHostData); }
};

// The buffer holds text and its NUL, and every unit behind the NUL is the host's.
::testing::AssertionResult HoldsOnly(const char16_t (&buffer)[SKARVEL_FIELD_CHARS], const std::u16string& text) {
    if (std::u16string_view(buffer, text.size()) != text || buffer[text.size()] != u'\0')
        return ::testing::AssertionFailure() << "not the text of " << text.size() << " units";
    for (size_t i = text.size() + 1; i < SKARVEL_FIELD_CHARS; ++i)
        if (buffer[i] != kHostData)
            return ::testing::AssertionFailure() << "unit " << i << " behind the NUL at " << text.size() << " written";
    return ::testing::AssertionSuccess();
}

class RecordFields : public test::OnEachSimdPath {};
INSTANTIATE_TEST_SUITE_P(Paths, RecordFields, test::EachSimdPath(), test::SimdPathTestName);

TEST_P(RecordFields, EachTextWholeOrCutAndNothingBehindItsNul) {
    // The times 5759F7AC, 5759F7BC, ... 5759F7FC, sixteen seconds apart,
    // each for two records: the second copies the text of the first.
    const std::u16string kTimes[] = {u"2016/06/09 23:11:40", u"2016/06/09 23:11:56", u"2016/06/09 23:12:12",
                                     u"2016/06/09 23:12:28", u"2016/06/09 23:12:44", u"2016/06/09 23:13:00"};
    const std::vector<Text> texts = FieldTexts();
    // Each text as a tag name (through the table) and as a value; the names
    // and values of a record differ in length, so each copy stands alone.
    std::string table = "2016-05-20\n";
    std::string log = "title\n2016-05-20\nTime,Tag,Value\n";
    for (size_t i = 0; i < texts.size(); ++i) {
        table += "id" + std::to_string(i) + "," + texts[i].bytes + "\n";
        const size_t value = (i * 7 + 3) % texts.size();
        log += "5759F7" + std::string(1, "ABCDEF"[i / 2 % 6]) + "C,id" + std::to_string(i) + "," + texts[value].bytes +
               "\n";
    }
    // Then a tag without a name and one not in the table: the empty name.
    table += "idEmpty,\n";
    log += "5759F7AC,idEmpty,1\n5759F7AC,idMissing,1\n";
    TempDir dir;
    test::WriteFile(dir / "TagNameIDTable.csv", table);
    test::WriteFile(dir / "log.csv", log);
    CParserImp parser{CString(U16(dir.path()))};
    const SkarvelFileHandle handle = parser.OpenFile(U16(dir / "log.csv").c_str());
    ASSERT_NE(handle, nullptr);

    HostRecord host;
    for (size_t i = 0; i <= texts.size() + 2; ++i) {
        host.Fill();
        const int32_t rc = i == 0 ? parser.GetFirstRecord(handle, host.record) : parser.GetNextRecord(handle, host.record);
        if (i == texts.size() + 2) {
            EXPECT_EQ(rc, SKARVEL_E_FAIL);  // the end of the file
            break;
        }
        ASSERT_EQ(rc, SKARVEL_OK) << "record " << i;
        if (i >= texts.size()) {
            EXPECT_TRUE(HoldsOnly(host.record.szTagName, u"")) << "record " << i;
            EXPECT_TRUE(HoldsOnly(host.record.szValue, u"1"));
            EXPECT_TRUE(HoldsOnly(host.record.szTime, kTimes[0]));
            continue;
        }
        const size_t value = (i * 7 + 3) % texts.size();
        EXPECT_TRUE(HoldsOnly(host.record.szTagName, CutToTheRoom(texts[i].units))) << "name " << i;
        EXPECT_TRUE(HoldsOnly(host.record.szValue, CutToTheRoom(texts[value].units))) << "value " << value;
        EXPECT_TRUE(HoldsOnly(host.record.szTime, kTimes[i / 2 % 6])) << "time " << i;
        EXPECT_TRUE(std::all_of(std::begin(host.behind), std::end(host.behind), [](char16_t u) { return u == kHostData; }));
    }
}

}  // namespace
}  // namespace skarvel
