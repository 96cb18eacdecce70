#include "base/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace skarvel {
namespace {

struct TokenizeCase {
    std::u16string text;
    int start;
    std::u16string token;
    int next;
};

TEST(TokenizeView, SkipsDelimiterRunsAndReportsWhereTheRunEnded) {
    const TokenizeCase cases[] = {
        {u"a,b", 0, u"a", 2},      // one past the delimiter that ended the run
        {u"a,b", 2, u"b", 4},      // run to the end: length + 1
        {u",,a", 0, u"a", 4},      // a run of delimiters at the position is skipped
        {u"a,,", 0, u"a", 2},
        {u"a,,", 2, u"", -1},      // only delimiters remain
        {u"", 0, u"", -1},
        {u"abc", 3, u"", -1},      // at the end
        {u"abc", 4, u"", -1},      // past the end
        {u"abc", -1, u"", -1},
        {u" a ,b", 0, u" a ", 4},  // white space is no delimiter
    };
    for (const auto& c : cases) {
        int pos = c.start;
        EXPECT_EQ(TokenizeView(c.text, u",", pos), c.token) << "start " << c.start;
        EXPECT_EQ(pos, c.next) << "start " << c.start;
    }
}

TEST(TokenizeView, TakesAnyOfSeveralDelimiters) {
    std::vector<std::u16string> parts;
    int pos = 0;
    const std::u16string text = u"2016--06 02/09::18";
    for (TextView t = TokenizeView(text, u"- /:", pos); !t.empty(); t = TokenizeView(text, u"- /:", pos))
        parts.emplace_back(t);
    EXPECT_EQ(parts, (std::vector<std::u16string>{u"2016", u"06", u"02", u"09", u"18"}));
}

TEST(TrimView, StripsBlanksAndControlBlanksAtBothEndsOnly) {
    EXPECT_EQ(TrimView(u" \t a b \r\n"), u"a b");
    EXPECT_EQ(TrimView(u"   "), u"");
    EXPECT_EQ(TrimView(u"\u00A0x"), u"\u00A0x");  // only ASCII white space is trimmed
    CString text(u"  x ");
    EXPECT_EQ(text.Trim().View(), u"x");
}

TEST(CString, CharacterAtTheLengthIsNul) {
    const CString text(u"ab");
    EXPECT_EQ(text.GetAt(1), u'b');
    EXPECT_EQ(text.GetAt(2), u'\0');
    EXPECT_EQ(text.GetAt(7), u'\0');
    EXPECT_EQ(text.GetString()[2], u'\0');
}

TEST(CString, CompareAndFindByCodeUnit) {
    const CString text(u"Abc");
    EXPECT_EQ(text.Compare(u"Abc"), 0);
    EXPECT_NE(text.Compare(u"abc"), 0);
    EXPECT_NE(text.Compare(u"Abc "), 0);
    EXPECT_EQ(text.Find(u"c"), 2);
    EXPECT_EQ(text.Find(u"C"), -1);
    EXPECT_EQ(CString(static_cast<const char16_t*>(nullptr)).GetLength(), 0);
}

}  // namespace
}  // namespace skarvel
