// The folder search on Windows: names are the system's UTF-16, passed through
// unconverted, and letter case is kept as stored though names match in any case.
#include <gtest/gtest.h>

#include "platform/file_find.h"
#include "platform/stdio_file.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

TEST(CFileFind, NameBeyondAsciiComesBackAsStoredAndOpensAgain) {
    TempDir dir;
    const std::string name = "Gr\xC3\xBC\xC3\x9F" "e_\xF0\x9F\x98\x80.CSV";  // a pair of surrogates too
    test::WriteFile(dir / name, "content\n");
    // The same name in other letters is the same file here.
    test::AppendFile(dir / "gr\xC3\xBC\xC3\x9F" "e_\xF0\x9F\x98\x80.csv", "more\n");
    CFileFind find;
    ASSERT_TRUE(find.FindFile(U16(dir.path()), u".csv"));
    ASSERT_TRUE(find.FindNextFile());
    EXPECT_EQ(find.GetFileName(), U16(name));
    EXPECT_FALSE(find.FindNextFile());

    CStdioFile file;
    ASSERT_TRUE(file.Open(U16(dir / name)));
    CString line;
    ASSERT_TRUE(file.ReadString(line));
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line.View(), u"more");
}

}  // namespace
}  // namespace skarvel
