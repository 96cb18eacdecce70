#include "tagtable/device_tag_id_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "base/simd_path.h"
#include "base/utf8.h"
#include "skarvel.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

constexpr int32_t kFail = SKARVEL_E_FAIL;

struct SplitCase {
    std::u16string line;
    std::u16string id;
    std::u16string name;
};

TEST(SplitTagTableLine, EveryRowOfTheSplitRules) {
    const SplitCase cases[] = {
        {u"101,Boiler temperature", u"101", u"Boiler temperature"},
        {u"103 , Feed pump ", u"103", u"Feed pump"},
        {u"108,Flow,l/h", u"108", u"Flow"},
        {u",106,Drain valve", u"106", u"Drain valve"},
        {u"104", u"104", u"104"},
        {u" 112", u"112", u"112"},
        {u",Spare", u"Spare", u"Spare"},
        {u"105,,Spare", u"105", u""},
        {u"113,,,Spare", u"113", u""},
        {u"101,", u"101", u""},
        {u"107, ", u"107", u""},
        {u",,110,,Level", u"110", u""},
        {u"   ", u"", u""},
        {u"", u"", u""},
        {u",,,", u"", u""},
        {u"1 0 1,a  b", u"1 0 1", u"a  b"},  // white space inside a field stays
        {u"  ,Blank ID", u"", u"Blank ID"},
        {u"\t7\t,\tSeven\t,x", u"7", u"Seven"},
    };
    for (const auto& c : cases) {
        const TagTableLine split = SplitTagTableLine(c.line);
        EXPECT_EQ(split.id, c.id) << test::U8(c.line);
        EXPECT_EQ(split.name, c.name) << test::U8(c.line);
        const std::string bytes = test::U8(c.line);
        const auto byteSplit = SplitTagTableLine(ByteView(bytes));
        EXPECT_EQ(DecodeText(byteSplit.id), c.id) << bytes;
        EXPECT_EQ(DecodeText(byteSplit.name), c.name) << bytes;
    }
}

// A name as a lookup yields it: a NUL behind it, the empty name's too.
bool NulBehind(TextView name) { return name.data() != nullptr && name.data()[name.size()] == u'\0'; }

TEST(CTagNameMap, FindsEachIDByItsTextAndByItsAsciiBytes) {
    const std::u16string ids[] = {
        u"1", u"12345678", u"123456789",            // up to eight units and past them
        u"a", std::u16string(u"a\0", 2), u"A",       // a NUL unit and the letter case count
        u"very-long-tag-id-0001", u"very-long-tag-id-0002",
        u"\u00E9t\u00E9", u"\U0001F600", u"1\u00E9",  // no ASCII bytes stand for these
    };
    CTagNameMap map;
    for (size_t i = 0; i < std::size(ids); ++i) map.AddIfAbsent(ids[i], u"name " + U16(std::to_string(i)));
    map.AddIfAbsent(u"1", u"second name");  // the first name of an ID stays
    // Enough further IDs that the index grows several times.
    for (int i = 0; i < 5000; ++i) map.AddIfAbsent(U16("x" + std::to_string(i)), U16("n" + std::to_string(i)));

    for (size_t i = 0; i < std::size(ids); ++i) {
        const std::u16string name = u"name " + U16(std::to_string(i));
        EXPECT_EQ(map.Find(ids[i]), name) << i;
        EXPECT_TRUE(NulBehind(map.Find(ids[i]))) << i;
        const bool ascii = std::all_of(ids[i].begin(), ids[i].end(), [](char16_t u) { return u < 0x80; });
        TextView byBytes = u"untouched";
        EXPECT_EQ(map.FindAscii(test::U8(ids[i]), byBytes), ascii) << i;
        EXPECT_EQ(byBytes, ascii ? TextView(name) : TextView(u"untouched")) << i;
    }
    for (int i = 0; i < 5000; i += 499) EXPECT_EQ(map.Find(U16("x" + std::to_string(i))), U16("n" + std::to_string(i)));
    const std::u16string missing[] = {u"", u"2", u"12345679", u"1234567890", std::u16string(u"a\0\0", 3), u"\u00E9"};
    for (const auto& id : missing) {
        EXPECT_EQ(map.Find(id), u"") << test::U8(id);
        EXPECT_TRUE(NulBehind(map.Find(id))) << test::U8(id);
        TextView byBytes;
        if (map.FindAscii(test::U8(id), byBytes)) {
            EXPECT_EQ(byBytes, u"") << test::U8(id);
            EXPECT_TRUE(NulBehind(byBytes)) << test::U8(id);
        }
    }
    map.Clear();
    EXPECT_EQ(map.Find(u"1"), u"");
    EXPECT_TRUE(NulBehind(map.Find(u"1")));  // nothing held
    EXPECT_EQ(map.Size(), 0u);
    // Filled again after a clear, and with room made ahead for more than it gets.
    map.Reserve(100000, 1000);
    map.AddIfAbsent(u"x1", u"again");
    map.AddIfAbsent(u"1", u"one");
    EXPECT_EQ(map.Find(u"1"), u"one");
    EXPECT_EQ(map.Find(u"x1"), u"again");
    EXPECT_EQ(map.Find(u"x2"), u"");
}

TEST(CTagNameMap, PackedAndHashedKeysNeverStandForEachOther) {
    // IDs of up to eight ASCII units are keyed by their units packed in one
    // word, the others by a hash: IDs that share a packed prefix, that differ
    // only past eight units, only in NUL units, or only in being ASCII stay apart.
    const std::u16string ids[] = {
        u"abcdefgh",
        u"abcdefghi",
        u"abcdefghj",
        u"abcdefgh" + std::u16string(8, u'x') + u"1",
        u"abcdefgh" + std::u16string(8, u'x') + u"2",
        std::u16string(u"\0", 1),
        std::u16string(u"\0\0", 2),
        std::u16string(u"abcdefg\0", 8),
        std::u16string(u"abcdefgh\0", 9),
        u"\u00E1bc",
        u"\u0161",  // no byte of its units' values is ASCII
        u"\x7F",
    };
    CTagNameMap map;
    for (size_t i = 0; i < std::size(ids); ++i) map.AddIfAbsent(ids[i], U16("n" + std::to_string(i)));
    EXPECT_EQ(map.Size(), std::size(ids));
    for (size_t i = 0; i < std::size(ids); ++i) {
        EXPECT_EQ(map.Find(ids[i]), U16("n" + std::to_string(i))) << i;
        TextView name;
        if (map.FindAscii(test::U8(ids[i]), name)) {
            EXPECT_EQ(name, U16("n" + std::to_string(i))) << i;
        }
    }
    // The bytes of a table's line that decode to one text are one ID, the
    // first line's: a Latin-1 byte and the UTF-8 of the same unit, as long
    // IDs and as short ones.
    CTagNameMap loaded;
    CTagNameMap::CBatch batch(loaded);
    batch.AddIfAbsent("\xE9t\xE9", "latin1");
    batch.AddIfAbsent("\xC3\xA9t\xC3\xA9", "utf-8");
    batch.AddIfAbsent("long-id-\xE9-00000", "latin1 long");
    batch.AddIfAbsent("long-id-\xC3\xA9-00000", "utf-8 long");
    batch.AddIfAbsent("abcdefgh1", "long");
    batch.AddIfAbsent("abcdefgh", "packed");
    batch.Finish();
    EXPECT_EQ(loaded.Size(), 4u);
    EXPECT_EQ(loaded.Find(u"\u00E9t\u00E9"), u"latin1");
    EXPECT_EQ(loaded.Find(u"long-id-\u00E9-00000"), u"latin1 long");
    EXPECT_EQ(loaded.Find(u"abcdefgh1"), u"long");
    EXPECT_EQ(loaded.Find(u"abcdefgh"), u"packed");
}

TEST(CTagNameMap, NamesStayPutWhileOthersAreLookedUp) {
    // Names are widened on their first lookup, into storage that must not
    // move: a name looked up first still reads the same after many others,
    // long and short, have been widened behind it.
    CTagNameMap map;
    CTagNameMap::CBatch batch(map);
    const std::string longName(70000, 'L');
    batch.AddIfAbsent("first", "Caf\xC3\xA9 \xE9");
    for (int i = 0; i < 20000; ++i) batch.AddIfAbsent(std::to_string(i), "name " + std::to_string(i));
    batch.AddIfAbsent("long", longName);
    batch.Finish();
    const TextView first = map.Find(u"first");
    ASSERT_EQ(first, u"Caf\u00E9 \u00E9");
    for (int i = 0; i < 20000; ++i) {
        const TextView name = map.Find(U16(std::to_string(i)));
        ASSERT_EQ(name, U16("name " + std::to_string(i)));
        ASSERT_TRUE(NulBehind(name)) << i;
    }
    EXPECT_EQ(map.Find(u"long"), U16(longName));
    EXPECT_TRUE(NulBehind(map.Find(u"long")));
    EXPECT_TRUE(NulBehind(first));
    EXPECT_EQ(first, u"Caf\u00E9 \u00E9");
    EXPECT_EQ(first.data(), map.Find(u"first").data());  // widened once
}

using LookUpAhead = bool (*)(const CTagNameMap&, uint64_t, TextView&);

bool LookUpAheadPortably(const CTagNameMap& map, uint64_t key, TextView& name) {
    return CTagNameMap::CWindowFinder(map).Find(key, name);
}

#if defined(__x86_64__) || defined(_M_X64)
__attribute__((target("avx2,bmi,bmi2"))) bool LookUpAheadAvx2(const CTagNameMap& map, uint64_t key, TextView& name) {
    return CTagNameMap::CWindowFinder(map).FindAvx2(key, name);
}
#endif

// The lookups ahead this processor can run.
std::vector<LookUpAhead> LookUpsAhead() {
    std::vector<LookUpAhead> lookUps{LookUpAheadPortably};
#if defined(__x86_64__) || defined(_M_X64)
    if (SupportedSimdPath() == SimdPath::Avx2) lookUps.push_back(LookUpAheadAvx2);
#endif
    return lookUps;
}

TEST(CTagNameMap, LookupAheadGivesOnlyWhatChangesNothing) {
    // The lookup of a reader that reads ahead: for every ID of a table full
    // enough that many keys sit past their home slot (some past the slots
    // compared at once, some whose search wraps at the index's end), false
    // until its name has been widened, then the very view the lookup gives;
    // an absent ID is the empty name at once. IDs that are no key are never
    // looked up.
    CTagNameMap map;
    CTagNameMap::CBatch batch(map);
    for (int i = 0; i < 5000; ++i) batch.AddIfAbsent(std::to_string(i * 7), "name " + std::to_string(i));
    batch.Finish();
    const std::vector<LookUpAhead> lookUps = LookUpsAhead();
    for (int i = 0; i < 5000; ++i) {
        const std::string id = std::to_string(i * 7);
        const uint64_t key = CTagNameMap::AsciiKey(id);
        ASSERT_NE(key, 0u);
        TextView name = u"untouched";
        for (const LookUpAhead lookUp : lookUps) {
            ASSERT_FALSE(lookUp(map, key, name)) << id;
            EXPECT_EQ(name, u"untouched");
        }
        TextView found;
        ASSERT_TRUE(map.FindAscii(id, found));
        for (const LookUpAhead lookUp : lookUps) {
            name = u"untouched";
            ASSERT_TRUE(lookUp(map, key, name)) << id;
            EXPECT_EQ(name, U16("name " + std::to_string(i)));
            EXPECT_EQ(name.data(), found.data());
            name = u"untouched";
            EXPECT_TRUE(lookUp(map, CTagNameMap::AsciiKey(std::to_string(i * 7 + 1)), name));
            EXPECT_TRUE(name.empty()) << id;
        }
    }
    for (const char* id : {"", "123456789", "caf\xC3\xA9"}) EXPECT_EQ(CTagNameMap::AsciiKey(id), 0u) << id;
    // The key read as eight bytes from inside a larger buffer is the same,
    // whatever follows the ID.
    for (const std::string id : {"1", "12", "123", "1234", "abcdefg", "abcdefgh", "abcdefgh1", "", "ab\xC3\xA9", "\x7F"}) {
        for (const char after : {'\0', ',', '\xFF'}) {
            std::string window = id + std::string(16, after);
            EXPECT_EQ(CTagNameMap::AsciiKeyInWindow(ByteView(window.data(), id.size())), CTagNameMap::AsciiKey(id)) << id;
        }
    }
    for (const LookUpAhead lookUp : lookUps) {
        TextView name = u"untouched";
        EXPECT_TRUE(lookUp(CTagNameMap(), CTagNameMap::AsciiKey("1"), name));
        EXPECT_TRUE(name.empty());
    }
}

TEST(CDeviceTagIDParser, LoadsTheFolderTableOnTheFirstReleaseDateRequest) {
    CDeviceTagIDParser table(CString(U16(SKARVEL_FIXTURES "/unit1")));
    EXPECT_EQ(table.IsIDTableParserReady(), 0);
    EXPECT_EQ(table.GetTagNameByID(u"101"), u"");  // nothing read yet
    EXPECT_EQ(table.GetConfigReleaseDate().View(), u"2016-05-20");
    EXPECT_EQ(table.IsIDTableParserReady(), 1);
    const std::pair<std::u16string, std::u16string> lookups[] = {
        {u"101", u"Boiler temperature"},  // the first line of an ID wins
        {u"102", u"Boiler pressure"},
        {u"103", u"Feed pump"},
        {u"104", u"104"},
        {u"106", u"Drain valve"},
        {u"105", u""},
        {u"0101", u""},  // whole text, character by character
        {u" 103", u""},
        {u"", u""},
    };
    for (const auto& [id, name] : lookups) EXPECT_EQ(table.GetTagNameByID(id), name) << test::U8(id);
}

TEST(CDeviceTagIDParser, KeysAreCaseSensitiveWholeTexts) {
    TempDir dir;
    test::WriteFile(dir / "t.csv", "r1\nA1,upper\na1,lower\n101,plain\n0101,padded\n");
    CDeviceTagIDParser table(CString(U16(dir.path())));
    ASSERT_EQ(table.UpdateIDTableMap(U16(dir / "t.csv")), 0);
    EXPECT_EQ(table.GetTagNameByID(u"A1"), u"upper");
    EXPECT_EQ(table.GetTagNameByID(u"a1"), u"lower");
    EXPECT_EQ(table.GetTagNameByID(u"101"), u"plain");
    EXPECT_EQ(table.GetTagNameByID(u"0101"), u"padded");
}

TEST(CDeviceTagIDParser, ReleaseDateIsKeptExactlyAsRead) {
    TempDir dir;
    test::WriteFile(dir / "TagNameIDTable.csv", " 2016-05-20 \r\n");
    CDeviceTagIDParser table(CString(U16(dir.path())));
    EXPECT_EQ(table.GetConfigReleaseDate().View(), u" 2016-05-20 ");
}

TEST(CDeviceTagIDParser, FolderWithoutTableGetsAnEmptyTableFileAndDate) {
    TempDir dir;
    CDeviceTagIDParser table(CString(U16(dir.path())));
    EXPECT_EQ(table.GetConfigReleaseDate().View(), u"");
    EXPECT_EQ(table.IsIDTableParserReady(), 1);
    EXPECT_TRUE(test::FileExists(dir / "TagNameIDTable.csv"));
    EXPECT_EQ(test::ReadFile(dir / "TagNameIDTable.csv"), "");
}

TEST(CDeviceTagIDParser, MissingFolderAnswersZeroAndRetriesAtEveryRequest) {
    TempDir dir;
    CDeviceTagIDParser table(CString(U16(dir / "later")));
    EXPECT_EQ(table.GetConfigReleaseDate().View(), u"0");
    EXPECT_EQ(table.IsIDTableParserReady(), 0);
    EXPECT_EQ(table.GetConfigReleaseDate().View(), u"0");
    // The folder appears: the next request finds its table.
    test::MakeDir(dir / "later");
    test::WriteFile(dir / "later/TagNameIDTable.csv", "2020-01-01\n7,Seven\n");
    EXPECT_EQ(table.GetConfigReleaseDate().View(), u"2020-01-01");
    EXPECT_EQ(table.IsIDTableParserReady(), 1);
    EXPECT_EQ(table.GetTagNameByID(u"7"), u"Seven");
}

TEST(CDeviceTagIDParser, FailedReloadKeepsTheOldTableUntilTheNextRequest) {
    TempDir dir;
    test::WriteFile(dir / "TagNameIDTable.csv", "own\n1,Own\n");
    test::WriteFile(dir / "other.csv", "other\n1,Other\n");
    CDeviceTagIDParser table(CString(U16(dir.path())));
    ASSERT_EQ(table.UpdateIDTableMap(U16(dir / "other.csv")), 0);
    EXPECT_EQ(table.GetTagNameByID(u"1"), u"Other");

    EXPECT_EQ(table.UpdateIDTableMap(U16(dir / "missing/t.csv")), kFail);
    EXPECT_EQ(table.IsIDTableParserReady(), 0);
    EXPECT_EQ(table.GetTagNameByID(u"1"), u"Other");  // the old map still answers
    // The next request loads the folder's own file, not the one that failed.
    EXPECT_EQ(table.GetConfigReleaseDate().View(), u"own");
    EXPECT_EQ(table.GetTagNameByID(u"1"), u"Own");
    EXPECT_EQ(table.IsIDTableParserReady(), 1);
}

TEST(CDeviceTagIDParser, ALoadThatRunsOutOfMemoryKeepsTheLastTableWhole) {
    // Whichever allocation of the load fails, the date and every name of the
    // table loaded before still answer, and a later load takes the new table.
    // The new table's last line, of blanks, adds nothing but puts the lines
    // before it more than a kilobyte before the end, where the load's vector
    // scan takes them.
    TempDir dir;
    test::WriteFile(dir / "old.csv", "old\n1,Old one\n2,Old two\n");
    test::WriteFile(dir / "new.csv",
                    "new\n1,New one\nlong-tag-id-0001,Long\n\xE9,Latin\n3,Three\n" + std::string(1100, ' ') + "\n");
    CDeviceTagIDParser table(CString(U16(dir.path())));
    ASSERT_EQ(table.UpdateIDTableMap(U16(dir / "old.csv")), 0);
    EXPECT_EQ(table.GetTagNameByID(u"2"), u"Old two");
    const std::u16string newTable = U16(dir / "new.csv");
    bool loaded = false;
    for (long allowed = 0; !loaded; ++allowed) {
        ASSERT_LT(allowed, 1000);
        try {
            test::FailingAllocations failing(allowed);
            loaded = table.UpdateIDTableMap(newTable) == 0;
        } catch (const std::bad_alloc&) {
            EXPECT_EQ(table.IsIDTableParserReady(), 0) << allowed;
            EXPECT_EQ(table.ReleaseDate().View(), u"old") << allowed;
            EXPECT_EQ(table.GetTagNameByID(u"1"), u"Old one") << allowed;
            EXPECT_EQ(table.GetTagNameByID(u"2"), u"Old two") << allowed;
            EXPECT_EQ(table.GetTagNameByID(u"3"), u"") << allowed;
        }
    }
    EXPECT_EQ(table.ReleaseDate().View(), u"new");
    EXPECT_EQ(table.GetTagNameByID(u"1"), u"New one");
    EXPECT_EQ(table.GetTagNameByID(u"long-tag-id-0001"), u"Long");
    EXPECT_EQ(table.GetTagNameByID(u"\u00E9"), u"Latin");
    EXPECT_EQ(table.GetTagNameByID(u"2"), u"");
}

TEST(CDeviceTagIDParser, LoadedTableIsNotReadAgainByItself) {
    TempDir dir;
    test::WriteFile(dir / "TagNameIDTable.csv", "first\n");
    CDeviceTagIDParser table(CString(U16(dir.path())));
    EXPECT_EQ(table.GetConfigReleaseDate().View(), u"first");
    test::WriteFile(dir / "TagNameIDTable.csv", "second\n");
    EXPECT_EQ(table.GetConfigReleaseDate().View(), u"first");
    ASSERT_EQ(table.UpdateIDTableMap(U16(dir / "TagNameIDTable.csv")), 0);
    EXPECT_EQ(table.GetConfigReleaseDate().View(), u"second");
}

TEST(CDeviceTagIDParser, UpdateWithAMissingFileCreatesItAndEmptiesTheTable) {
    TempDir dir;
    test::WriteFile(dir / "TagNameIDTable.csv", "d\n1,One\n");
    CDeviceTagIDParser table(CString(U16(dir.path())));
    table.GetConfigReleaseDate();
    ASSERT_EQ(table.UpdateIDTableMap(U16(dir / "new.csv")), 0);
    EXPECT_TRUE(test::FileExists(dir / "new.csv"));
    EXPECT_EQ(table.GetConfigReleaseDate().View(), u"");
    EXPECT_EQ(table.GetTagNameByID(u"1"), u"");
    EXPECT_EQ(table.IsIDTableParserReady(), 1);
}

TEST(CDeviceTagIDParser, MalformedContentLoadsWithoutHarm) {
    TempDir dir;
    std::string garbage;
    for (int i = 0; i < 1 << 16; ++i) garbage.push_back(static_cast<char>((i * 7919) >> 3));
    const std::string longLine = "long," + std::string(1 << 20, 'n');
    test::WriteFile(dir / "garbage.csv", garbage);
    test::WriteFile(dir / "long.csv", "d\n" + longLine + "\n9,nine\n");
    test::WriteFile(dir / "latin1.csv", "d\xE9\n\xE9t\xE9,caf\xE9\n\xF0\x9F\x98\x80,smile\n");
    CDeviceTagIDParser table(CString(U16(dir.path())));

    EXPECT_EQ(table.UpdateIDTableMap(U16(dir / "garbage.csv")), 0);
    EXPECT_EQ(table.IsIDTableParserReady(), 1);

    ASSERT_EQ(table.UpdateIDTableMap(U16(dir / "long.csv")), 0);
    EXPECT_EQ(table.GetTagNameByID(u"long").size(), size_t{1} << 20);
    EXPECT_EQ(table.GetTagNameByID(u"9"), u"nine");

    ASSERT_EQ(table.UpdateIDTableMap(U16(dir / "latin1.csv")), 0);
    EXPECT_EQ(table.GetConfigReleaseDate().View(), u"d\u00E9");
    EXPECT_EQ(table.GetTagNameByID(u"\u00E9t\u00E9"), u"caf\u00E9");
    EXPECT_EQ(table.GetTagNameByID(u"\U0001F600"), u"smile");
}

TEST(CDeviceTagIDParser, EachLineIsAddedInOrderWhateverItsNeighbours) {
    // A line's pair waits in a buffer while the next lines are read: a repeat
    // soon after it, a dropped line between, and a longer line, which grows
    // another buffer, must leave it intact and first, before and after the
    // last lines, which are added after the end of the file.
    TempDir dir;
    const std::string longID(300, 'L'), longName(500, 'N');
    test::WriteFile(dir / "t.csv", "d\n1,first\n1,second\n2,two\n,dropped\n2,again\n3,short\n" + longID + "," +
                                       longName + "\n3,later\n" + longID + ",again\n4,last");
    CDeviceTagIDParser table(CString(U16(dir.path())));
    ASSERT_EQ(table.UpdateIDTableMap(U16(dir / "t.csv")), 0);
    EXPECT_EQ(table.GetTagNameByID(u"1"), u"first");
    EXPECT_EQ(table.GetTagNameByID(u"2"), u"two");
    EXPECT_EQ(table.GetTagNameByID(u"3"), u"short");
    EXPECT_EQ(table.GetTagNameByID(U16(longID)), U16(longName));
    EXPECT_EQ(table.GetTagNameByID(u"4"), u"last");
}

TEST(CDeviceTagIDParser, FirstLineWinsAcrossBatchesAndGrowth) {
    // Short lines, so that the room made ahead from the file's size is far
    // too small and the index grows during the load; each ID comes back
    // once soon after its line, once in a later batch and once at the end.
    TempDir dir;
    constexpr int kIDs = 30000;
    std::string content = "d\n";
    for (int i = 0; i < kIDs; ++i) {
        content += std::to_string(i) + ",a" + std::to_string(i) + "\n";
        if (i % 7 == 0) content += std::to_string(i) + ",soon\n";
        if (i >= 1000) content += std::to_string(i - 1000) + ",later\n";
    }
    for (int i = 0; i < kIDs; i += 97) content += std::to_string(i) + ",last\n";
    test::WriteFile(dir / "t.csv", content);
    CDeviceTagIDParser table(CString(U16(dir.path())));
    ASSERT_EQ(table.UpdateIDTableMap(U16(dir / "t.csv")), 0);
    for (int i = 0; i < kIDs; ++i) ASSERT_EQ(table.GetTagNameByID(U16(std::to_string(i))), U16("a" + std::to_string(i))) << i;
    EXPECT_EQ(table.GetTagNameByID(U16(std::to_string(kIDs))), u"");
}

TEST(CDeviceTagIDParser, LookupByBytesGivesWhatTheDecodedIDGives) {
    TempDir dir;
    test::WriteFile(dir / "t.csv", "d\n12345678,eight\n123456789,nine\n\xE9,latin1\nlong-tag-id-0001,long\n");
    CDeviceTagIDParser table(CString(U16(dir.path())));
    ASSERT_EQ(table.UpdateIDTableMap(U16(dir / "t.csv")), 0);
    const std::pair<std::string, std::u16string> lookups[] = {
        {"12345678", u"eight"},   {"123456789", u"nine"}, {"1234567", u""},        {"\xE9", u"latin1"},
        {"\xC3\xA9", u"latin1"}, {"long-tag-id-0001", u"long"}, {"long-tag-id-0002", u""}, {"", u""},
        {std::string("12345678\0", 9), u""},
    };
    for (const auto& [id, name] : lookups) EXPECT_EQ(table.GetTagNameByID(ByteView(id)), name) << id;
}

TEST(CDeviceTagIDParser, EveryLineOfALargeFileIsSplitByTheRule) {
    // Lines of every shape and length around the load's 64-byte scan window,
    // many IDs repeated, in a file of several read blocks: the load holds,
    // for every ID, the name that the split rule gives for its first line
    // with both fields, the rule applied to each line's decoded text.
    const std::string_view kBytes[] = {"a", "b", "7", "Z", ",", ",", " ", "\t", "\r", "\x0B", "\x01", "\xC3\xA9", "\xE9", "-"};
    uint32_t random = 12345;
    auto next = [&](uint32_t below) {
        random = random * 1103515245u + 12345u;
        return (random >> 8) % below;
    };
    std::string content = "date\r\n";
    std::vector<std::string> lines;
    while (content.size() < 300000) {
        std::string line;
        if (next(3) != 0) {  // the usual shape, an ID of a few bytes from a small set
            line = std::to_string(next(4000)) + (next(8) == 0 ? "\xC3\xA9" : "") + ",";
            for (uint32_t n = next(80); n > 0; --n) line += next(6) == 0 ? " " : "n";
            if (next(4) == 0) line += ",x";
        } else {
            for (uint32_t n = next(90); n > 0; --n) line += kBytes[next(std::size(kBytes))];
        }
        lines.push_back(line);
        content += line + (next(2) == 0 ? "\r\n" : "\n");
    }
    TempDir dir;
    test::WriteFile(dir / "t.csv", content);
    CDeviceTagIDParser table(CString(U16(dir.path())));
    ASSERT_EQ(table.UpdateIDTableMap(U16(dir / "t.csv")), 0);
    EXPECT_EQ(table.ReleaseDate().View(), u"date");
    std::map<std::u16string, std::u16string> expected;  // an ID without a name maps to ""
    for (const std::string& line : lines) {
        const std::u16string text = DecodeText(ByteView(line));
        const TagTableLine split = SplitTagTableLine(text);
        if (split.id.empty()) continue;
        std::u16string& name = expected[std::u16string(split.id)];
        if (name.empty()) name = split.name;  // a line without a name is dropped
    }
    ASSERT_GT(expected.size(), 4000u);
    for (const auto& [id, name] : expected) ASSERT_EQ(table.GetTagNameByID(id), name) << test::U8(id);
}

TEST(CDeviceTagIDParser, LoadsAMillionLines) {
    TempDir dir;
    std::string content = "big\n";
    for (int i = 0; i < 1000000; ++i) content += std::to_string(i) + ",Tag " + std::to_string(i) + "\n";
    test::WriteFile(dir / "big.csv", content);
    CDeviceTagIDParser table(CString(U16(dir.path())));
    ASSERT_EQ(table.UpdateIDTableMap(U16(dir / "big.csv")), 0);
    EXPECT_EQ(table.GetTagNameByID(u"0"), u"Tag 0");
    EXPECT_EQ(table.GetTagNameByID(u"999999"), u"Tag 999999");
    EXPECT_EQ(table.GetTagNameByID(u"1000000"), u"");
}

}  // namespace
}  // namespace skarvel
