#include "platform/stdio_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "support/test_support.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

std::vector<std::string> ReadAllLines(CStdioFile& file) {
    std::vector<std::string> lines;
    ByteView line;
    while (file.ReadLine(line)) lines.emplace_back(line);
    return lines;
}

TEST(CStdioFile, LineEndsAndTheLastLine) {
    TempDir dir;
    test::WriteFile(dir / "f", "a\nb\r\nc\rd\n\n\r\nlast\r");
    CStdioFile file;
    ASSERT_TRUE(file.Open(U16(dir / "f")));
    EXPECT_EQ(ReadAllLines(file), (std::vector<std::string>{"a", "b", "c\rd", "", "", "last\r"}));
    ByteView line;
    EXPECT_FALSE(file.ReadLine(line));
}

TEST(CStdioFile, ByteOrderMarkIsDroppedAtTheStartOnly) {
    TempDir dir;
    test::WriteFile(dir / "f", "\xEF\xBB\xBF" "one\n\xEF\xBB\xBF" "two\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(U16(dir / "f")));
    EXPECT_EQ(ReadAllLines(file), (std::vector<std::string>{"one", "\xEF\xBB\xBF" "two"}));
    file.SeekToBegin();
    CString first;
    ASSERT_TRUE(file.ReadString(first));
    EXPECT_EQ(first.View(), u"one");
}

TEST(CStdioFile, LinesAcrossAndBeyondTheBufferBoundary) {
    TempDir dir;
    const std::string straddling(64 * 1024 - 1, 'x');  // its "\r" ends one block, "\n" starts the next
    const std::string huge(300 * 1024, 'y');
    test::WriteFile(dir / "f", straddling + "\r\n" + huge + "\r\nend");
    CStdioFile file;
    ASSERT_TRUE(file.Open(U16(dir / "f")));
    EXPECT_EQ(ReadAllLines(file), (std::vector<std::string>{straddling, huge, "end"}));
}

// The parts that ReadLinePart gives until the end of the file, each line as
// the concatenation of its parts.
std::vector<std::string> ReadAllLinesInParts(CStdioFile& file, size_t* mostParts = nullptr) {
    std::vector<std::string> lines;
    ByteView part;
    std::string line;
    size_t parts = 0;
    for (CStdioFile::LinePart kind; (kind = file.ReadLinePart(part)) != CStdioFile::LinePart::None;) {
        EXPECT_LE(part.size(), CStdioFile::kLineWindow);
        line += part;
        ++parts;
        if (kind == CStdioFile::LinePart::More) continue;
        lines.push_back(std::move(line));
        line.clear();
        if (mostParts != nullptr) *mostParts = std::max(*mostParts, parts);
        parts = 0;
    }
    EXPECT_TRUE(line.empty());
    return lines;
}

TEST(CStdioFile, ALineLongerThanTheWindowComesInPartsWithinIt) {
    constexpr size_t kWindow = CStdioFile::kLineWindow;
    TempDir dir;
    const std::string fits(kWindow - 1, 'f');         // with "\n" it fills the window
    const std::string crAtEdge(kWindow - 1, 'c');     // its "\r" is the window's last byte
    const std::string lone = std::string(kWindow - 1, 'l') + "\rx";  // a "\r" at the edge that ends no line
    const std::string longer(3 * kWindow + 5, 'y');
    const std::string content = "short\n" + fits + "\n" + crAtEdge + "\r\n" + lone + "\r\n" + longer + "\nend";
    test::WriteFile(dir / "f", content);
    const std::vector<std::string> expected = {"short", fits, crAtEdge, lone, longer, "end"};

    CStdioFile file;
    ASSERT_TRUE(file.Open(U16(dir / "f")));
    size_t mostParts = 0;
    EXPECT_EQ(ReadAllLinesInParts(file, &mostParts), expected);
    EXPECT_EQ(mostParts, 4u);
    // Whole lines, however long, from the same file.
    file.SeekToBegin();
    EXPECT_EQ(ReadAllLines(file), expected);
}

TEST(CStdioFile, ReadingInPartsKeepsTheBufferWithinTheWindow) {
    TempDir dir;
    test::WriteFile(dir / "f", "head\n" + std::string(8 * CStdioFile::kLineWindow, 'z') + "\nlast\n");
    const size_t before = test::LiveHeapBytes();
    {
        CStdioFile file;
        ASSERT_TRUE(file.Open(U16(dir / "f")));
        ByteView part;
        size_t most = 0;
        while (file.ReadLinePart(part) != CStdioFile::LinePart::None) most = std::max(most, test::LiveHeapBytes());
        EXPECT_LE(most - before, CStdioFile::kLineWindow + CStdioFile::kScanSlack + 4096);
    }
    EXPECT_EQ(test::LiveHeapBytes(), before);
}

TEST(CStdioFile, TheEndOfTheFileEndsALineBegunInParts) {
    TempDir dir;
    const std::string begun(CStdioFile::kLineWindow + 10, 'b');
    test::WriteFile(dir / "f", begun);
    CStdioFile file;
    ASSERT_TRUE(file.Open(U16(dir / "f")));
    EXPECT_EQ(ReadAllLinesInParts(file), std::vector<std::string>{begun});
    // Followed after its end, such a line is given as it stands, and what is
    // appended reads as lines of its own.
    test::AppendFile(dir / "f", std::string(CStdioFile::kLineWindow, 'c'));
    ByteView part;
    EXPECT_EQ(file.ReadLinePart(part), CStdioFile::LinePart::More);
    EXPECT_EQ(file.ReadLinePart(part), CStdioFile::LinePart::Last);
    EXPECT_EQ(part, "");
    test::AppendFile(dir / "f", "tail\nnext\n");
    EXPECT_EQ(ReadAllLinesInParts(file), (std::vector<std::string>{"tail", "next"}));
}

TEST(CStdioFile, ReadyBytesHoldTheLinesAfterTheFirstAwayFromTheEnd) {
    TempDir dir;
    std::string content = "first\n";
    while (content.size() < 8192) content += "5759F7AC,101,23.5\r\n";
    test::WriteFile(dir / "f", content);
    CStdioFile file;
    ASSERT_TRUE(file.Open(U16(dir / "f")));
    EXPECT_TRUE(file.ReadyBytes().empty());  // nothing read yet: the first line decides the byte order mark
    ByteView line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "first");
    const ByteView ready = file.ReadyBytes();
    ASSERT_EQ(ready, ByteView(content).substr(6));
    file.SkipReadyBytes(19);
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "5759F7AC,101,23.5");
    // Near the end of what was read of the file, the next line is read with a check of its size.
    while (file.ReadyBytes().size() > 1024) file.SkipReadyBytes(19);
    EXPECT_TRUE(file.ReadyBytes().empty());
    size_t rest = 0;
    while (file.ReadLine(line)) ++rest;
    EXPECT_GT(rest, 0u);
}

TEST(CStdioFile, SeesWhatWasAppendedAfterTheEnd) {
    TempDir dir;
    test::WriteFile(dir / "f", "one\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(U16(dir / "f")));
    EXPECT_EQ(ReadAllLines(file), std::vector<std::string>{"one"});
    test::AppendFile(dir / "f", "two\nthree\n");
    EXPECT_EQ(ReadAllLines(file), (std::vector<std::string>{"two", "three"}));
}

TEST(CStdioFile, AFollowedFileGivesEachAppendedLineWhole) {
    TempDir dir;
    test::WriteFile(dir / "f", "one\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(U16(dir / "f")));
    EXPECT_EQ(ReadAllLines(file), std::vector<std::string>{"one"});
    // Each write, and the lines that the reader gives after it.
    const struct {
        const char* written;
        std::vector<std::string> lines;
    } steps[] = {
        {"tw", {}},
        {"o\r", {}},
        {"\nthr", {"two"}},
        {"ee\nfour\n\nfi", {"three", "four", ""}},
        {"ve", {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.written);
        test::AppendFile(dir / "f", step.written);
        EXPECT_EQ(ReadAllLines(file), step.lines);
    }
    // Read again from its start, the file's last line is a line without its end too.
    file.SeekToBegin();
    EXPECT_EQ(ReadAllLines(file), (std::vector<std::string>{"one", "two", "three", "four", "", "five"}));
}

TEST(CStdioFile, AByteOrderMarkWrittenInPiecesIsStillDropped) {
    TempDir dir;
    CStdioFile file;
    ASSERT_TRUE(file.Open(U16(dir / "f")));
    EXPECT_EQ(ReadAllLines(file), std::vector<std::string>{});
    test::AppendFile(dir / "f", "\xEF\xBB");
    EXPECT_EQ(ReadAllLines(file), std::vector<std::string>{});
    test::AppendFile(dir / "f", "\xBF" "title\n");
    EXPECT_EQ(ReadAllLines(file), std::vector<std::string>{"title"});

    // Read at once, the same two bytes alone are a last line like any other.
    test::WriteFile(dir / "g", "\xEF\xBB");
    CStdioFile whole;
    ASSERT_TRUE(whole.Open(U16(dir / "g")));
    EXPECT_EQ(ReadAllLines(whole), std::vector<std::string>{"\xEF\xBB"});
}

TEST(CStdioFile, CutFileReadsAsEndingWhereItNowEnds) {
    struct CutCase {
        std::string content;
        size_t linesReadBefore;
        size_t cutTo;
        std::vector<std::string> afterCut;
    };
    const std::string small = "one\ntwo\nthree\n";
    const std::string block(64 * 1024 - 4, 'x');  // with "\nend" it fills the first read exactly
    const CutCase cases[] = {
        {small, 1, 4, {}},           // the buffered lines behind the cut are gone
        {small, 1, 6, {"tw"}},       // a line cut short is a last line without its end
        {small, 1, 8, {"two"}},
        {small, 3, 0, {}},           // emptied after the end: read again from its start
        {small, 0, 0, {}},
        {small, 2, 14, {"three"}},   // not cut at all
        {block + "\nend", 1, block.size() + 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.linesReadBefore << " lines read, cut to " << c.cutTo);
        TempDir dir;
        test::WriteFile(dir / "f", c.content);
        CStdioFile file;
        ASSERT_TRUE(file.Open(U16(dir / "f")));
        ByteView line;
        for (size_t i = 0; i < c.linesReadBefore; ++i) ASSERT_TRUE(file.ReadLine(line));
        test::ResizeFile(dir / "f", c.cutTo);
        EXPECT_EQ(ReadAllLines(file), c.afterCut);
        // What is written after the cut is read from the file's new end.
        test::AppendFile(dir / "f", "new\n");
        EXPECT_EQ(ReadAllLines(file), std::vector<std::string>{"new"});
    }
}

TEST(CStdioFile, OpeningCreatesAMissingFileAndNeverTruncates) {
    TempDir dir;
    CStdioFile created;
    ASSERT_TRUE(created.Open(U16(dir / "new.csv")));
    EXPECT_TRUE(test::FileExists(dir / "new.csv"));
    EXPECT_EQ(test::ReadFile(dir / "new.csv"), "");

    test::WriteFile(dir / "old.csv", "kept\n");
    CStdioFile existing;
    ASSERT_TRUE(existing.Open(U16(dir / "old.csv")));
    EXPECT_EQ(test::ReadFile(dir / "old.csv"), "kept\n");

    CStdioFile missingFolder, folder, empty;
    EXPECT_FALSE(missingFolder.Open(U16(dir / "no/such.csv")));
    EXPECT_FALSE(test::FileExists(dir / "no"));
    EXPECT_FALSE(folder.Open(U16(dir.path())));
    EXPECT_FALSE(empty.Open(u""));
}

TEST(CStdioFile, ASymbolicLinkIsFollowedToAFileButNeverCreatesOne) {
    TempDir dir, outside;
    test::WriteFile(outside / "real.csv", "real\n");
    const struct {
        const char* name;
        std::string target;
        bool opens;
    } links[] = {
        {"to-file.csv", outside / "real.csv", true},
        {"to-missing.csv", outside / "missing.csv", false},
        {"to-missing-folder.csv", test::Join(outside / "no", "such.csv"), false},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.name);
        if (!test::MakeSymbolicLink(link.target, dir / link.name)) GTEST_SKIP() << "this system makes no symbolic links";
        CStdioFile file;
        ASSERT_EQ(file.Open(U16(dir / link.name)), link.opens);
        ByteView line;
        if (link.opens) {
            ASSERT_TRUE(file.ReadLine(line));
            EXPECT_EQ(line, "real");
        }
    }
    // Nothing was created, where the links lead or beside them.
    EXPECT_EQ(test::ListFolder(outside.path()), std::vector<std::string>{"real.csv"});
    for (const auto& link : links) test::RemoveSymbolicLink(dir / link.name);
    EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{});
}

TEST(CStdioFile, ReadErrorReachesTheCallerAsSystemError) {
    TempDir dir;
    test::WriteFile(dir / "f", "line\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(U16(dir / "f")));
    ByteView line;
    {
        test::FailingReads failing;
        EXPECT_THROW(file.ReadLine(line), std::system_error);
    }
    EXPECT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "line");
}

}  // namespace
}  // namespace skarvel
