// The folder search on POSIX: names are bytes, and any bytes come back.
#include <gtest/gtest.h>

#include "platform/file_find.h"
#include "platform/stdio_file.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

TEST(CFileFind, NameThatIsNotUtf8ComesBackAsAPathThatOpensAgain) {
    TempDir dir;
    const std::string name = "bad\xFF\xC3(_\x80.csv";
    test::WriteFile(dir / name, "content\n");
    CFileFind find;
    ASSERT_TRUE(find.FindFile(U16(dir.path()), u".csv"));
    ASSERT_TRUE(find.FindNextFile());
    EXPECT_EQ(find.GetFileName(), U16(name));

    CStdioFile file;
    ASSERT_TRUE(file.Open(find.GetFilePath().View()));
    ByteView line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "content");
    EXPECT_EQ(test::RawListing(dir.path()).size(), 3u);  // ".", ".." and the file: nothing was created
    EXPECT_FALSE(find.FindNextFile());
}

}  // namespace
}  // namespace skarvel
