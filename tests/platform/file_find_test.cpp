#include "platform/file_find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/stdio_file.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

std::vector<std::u16string> Search(TextView folder) {
    std::vector<std::u16string> names;
    CFileFind find;
    if (!find.FindFile(folder, u".csv")) return names;
    while (find.FindNextFile()) {
        names.emplace_back(find.GetFileName());
        EXPECT_EQ(find.GetFilePath().View(), U16(test::Join(test::U8(folder), test::U8(names.back()))));
    }
    return names;
}

TEST(CFileFind, YieldsTheNamesEndingInTheExtensionInFileSystemOrder) {
    TempDir dir;
    const std::string matching[] = {"a.csv", "B.CSV", "c.Csv", ".csv", "x.txt.csv", "folder.csv"};
    const std::string other[] = {"d.csvx", "e.txt", "csv", "f.csv.bak", "g.cs", "h_csv"};
    for (const auto& name : matching)
        if (name != "folder.csv") test::WriteFile(dir / name, "");
    for (const auto& name : other) test::WriteFile(dir / name, "");
    test::MakeDir(dir / "folder.csv");  // only the name decides

    std::vector<std::u16string> expected;
    for (const auto& name : test::RawListing(dir.path()))
        for (const auto& match : matching)
            if (name == match) expected.push_back(U16(name));
    ASSERT_EQ(expected.size(), std::size(matching));
    EXPECT_EQ(Search(U16(dir.path())), expected);
}

TEST(CFileFind, UsesTheFolderTextAsGiven) {
    TempDir dir;
    test::WriteFile(dir / "a.csv", "");
    CFileFind find;
    ASSERT_TRUE(find.FindFile(U16(dir.path() + "/"), u".csv"));
    ASSERT_TRUE(find.FindNextFile());
    EXPECT_EQ(find.GetFilePath().View(), U16(test::Join(dir.path() + "/", "a.csv")));
}

TEST(CFileFind, FailsForWhatIsNoReadableFolder) {
    TempDir dir;
    test::WriteFile(dir / "file.csv", "");
    const int before = test::OpenDescriptorCount();
    const std::u16string folders[] = {
        U16(dir / "missing"),
        U16(dir / "file.csv"),
        U16(dir.path()) + std::u16string(1, u'\0') + u"x",
        U16(dir / std::string(5000, 'a')),
    };
    for (const auto& folder : folders) {
        CFileFind find;
        EXPECT_FALSE(find.FindFile(folder, u".csv"));
        EXPECT_FALSE(find.FindNextFile());
        EXPECT_EQ(find.GetFileName(), u"");
    }
    CFileFind never;
    EXPECT_FALSE(never.FindNextFile());
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

TEST(CFileFind, EndedSearchStaysEndedAndReleasesTheFolderUntilStartedOver) {
    TempDir dir;
    for (const char* name : {"1.csv", "2.csv", "3.csv"}) test::WriteFile(dir / name, "");
    const int before = test::OpenDescriptorCount();
    CFileFind find;
    const std::u16string folder = U16(dir.path());
    ASSERT_TRUE(find.FindFile(folder, u".csv"));
    EXPECT_EQ(test::OpenDescriptorCount(), before + 1);
    // Starting again while a search is open ends the earlier search.
    ASSERT_TRUE(find.FindFile(folder, u".csv"));
    EXPECT_EQ(test::OpenDescriptorCount(), before + 1);

    std::vector<std::u16string> first;
    while (find.FindNextFile()) first.emplace_back(find.GetFileName());
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(test::OpenDescriptorCount(), before);
    test::WriteFile(dir / "4.csv", "");
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_EQ(find.GetFileName(), u"");

    std::remove((dir / "4.csv").c_str());
    ASSERT_TRUE(find.FindFile(folder, u".csv"));
    std::vector<std::u16string> again;
    while (find.FindNextFile()) again.emplace_back(find.GetFileName());
    EXPECT_EQ(again, first);

    ASSERT_TRUE(find.FindFile(folder, u".csv"));
    find.Close();
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace skarvel
