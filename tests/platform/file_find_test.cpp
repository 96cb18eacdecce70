/*
 * Runs CFileFind on real temporary folders and takes the system's own directory listing as the
 * witness for which names exist and in what order. The tests follow the order a search needs:
 * FindFile starts it, and a name or path is read after a FindNextFile that succeeded. Two tests
 * also count the process's open descriptors, which shows when a search lets go of its folder.
 */
#include "platform/file_find.h"

#include <dirent.h>
#include <sys/stat.h>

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

// A search that cannot start gives an empty list, just as a folder without matches does, so tests
// of failure call FindFile themselves.
std::vector<std::u16string> Search(TextView folder) {
    std::vector<std::u16string> names;
    CFileFind find;
    if (!find.FindFile(folder, u".csv")) return names;
    while (find.FindNextFile()) {
        names.emplace_back(find.GetFileName());
        EXPECT_EQ(find.GetFilePath().View(), std::u16string(folder) + u"/" + names.back());
    }
    return names;
}

// The names the folder holds, in the order the file system yields them.
std::vector<std::string> RawListing(const std::string& folder) {
    // Each name is copied at once, because a later readdir may overwrite the entry and closedir
    // ends its life.
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

TEST(CFileFind, YieldsTheNamesEndingInTheExtensionInFileSystemOrder) {
    TempDir dir;
    const std::string matching[] = {"a.csv", "B.CSV", "c.Csv", ".csv", "x.txt.csv", "folder.csv"};
    // Near misses: "d.csvx" goes on after the extension, "g.cs" stops short of it, and "csv" and
    // "h_csv" lack the dot.
    const std::string other[] = {"d.csvx", "e.txt", "csv", "f.csv.bak", "g.cs", "h_csv"};
    for (const auto& name : matching) test::WriteFile(dir / name, "");
    for (const auto& name : other) test::WriteFile(dir / name, "");
    // The loop above made this name a file, and mkdir fails on a name that exists.
    std::remove((dir / "folder.csv").c_str());
    ASSERT_EQ(mkdir((dir / "folder.csv").c_str(), 0755), 0);  // only the name decides

    std::vector<std::u16string> expected;
    for (const auto& name : RawListing(dir.path()))
        for (const auto& match : matching)
            if (name == match) expected.push_back(U16(name));
    // Without this, names missing from the disk would shorten both lists alike and the comparison
    // could still pass.
    ASSERT_EQ(expected.size(), std::size(matching));
    EXPECT_EQ(Search(U16(dir.path())), expected);
}

TEST(CFileFind, NameThatIsNotUtf8ComesBackAsAPathThatOpensAgain) {
    TempDir dir;
    // FF occurs nowhere in UTF-8, C3 needs a continuation byte but meets "(", and 80 is a
    // continuation byte with nothing before it.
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
    EXPECT_EQ(RawListing(dir.path()).size(), 3u);  // ".", ".." and the file: nothing was created
    EXPECT_FALSE(find.FindNextFile());
}

TEST(CFileFind, UsesTheFolderTextAsGiven) {
    TempDir dir;
    test::WriteFile(dir / "a.csv", "");
    CFileFind find;
    // The separator is added even after a trailing slash, hence the double one in the expected
    // path.
    ASSERT_TRUE(find.FindFile(U16(dir.path() + "/"), u".csv"));
    ASSERT_TRUE(find.FindNextFile());
    EXPECT_EQ(find.GetFilePath().View(), U16(dir.path() + "//a.csv"));
}

TEST(CFileFind, FailsForWhatIsNoReadableFolder) {
    TempDir dir;
    test::WriteFile(dir / "file.csv", "");
    const int before = test::OpenDescriptorCount();
    // The third text would name the existing folder if it were cut at its null character; the last
    // has a part of 5000 letters, too long for a file name.
    const std::u16string folders[] = {
        U16(dir / "missing"),
        U16(dir / "file.csv"),
        U16(dir.path()) + std::u16string(1, u'\0') + u"x",
        U16(dir.path() + "/" + std::string(5000, 'a')),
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
    // A count of before + 2 here would mean that the first search still held its folder.
    EXPECT_EQ(test::OpenDescriptorCount(), before + 1);

    std::vector<std::u16string> first;
    while (find.FindNextFile()) first.emplace_back(find.GetFileName());
    EXPECT_EQ(first.size(), 3u);
    // Reaching the end releases the folder without a call to Close.
    EXPECT_EQ(test::OpenDescriptorCount(), before);
    test::WriteFile(dir / "4.csv", "");
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_EQ(find.GetFileName(), u"");

    // The folder must hold the same three files again for the second search to equal the first.
    std::remove((dir / "4.csv").c_str());
    ASSERT_TRUE(find.FindFile(folder, u".csv"));
    std::vector<std::u16string> again;
    while (find.FindNextFile()) again.emplace_back(find.GetFileName());
    EXPECT_EQ(again, first);

    // Closes a search with all its names still unread, unlike the one above that ran to its end.
    ASSERT_TRUE(find.FindFile(folder, u".csv"));
    find.Close();
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace skarvel
