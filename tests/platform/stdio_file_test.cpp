#include "platform/stdio_file.h"

#include <gtest/gtest.h>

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

TEST(CStdioFile, SeesWhatWasAppendedAfterTheEnd) {
    TempDir dir;
    test::WriteFile(dir / "f", "one\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(U16(dir / "f")));
    EXPECT_EQ(ReadAllLines(file), std::vector<std::string>{"one"});
    test::AppendFile(dir / "f", "two\nthree\n");
    EXPECT_EQ(ReadAllLines(file), (std::vector<std::string>{"two", "three"}));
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
