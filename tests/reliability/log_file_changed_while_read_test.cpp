// A log file that another program cuts, deletes, replaces or appends to while
// a host has it open and is reading it, driven through the host's interfaces.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "skarvel.h"
#include "support/test_support.h"

namespace {

using skarvel::test::AppendFile;
using skarvel::test::TempDir;
using skarvel::test::U16;
using skarvel::test::U8;
using skarvel::test::WriteFile;
using Records = std::vector<std::string>;

const std::string kHeader = "title\n2016-05-20\nTime,Tag,Value\n";
constexpr char16_t kUnwritten = 0xA5A5;

// One log folder with its table, reached through the manager as a host does.
class ChangedWhileRead : public testing::Test {
protected:
    ChangedWhileRead() {
        WriteFile(m_dir / "TagNameIDTable.csv", "2016-05-20\n1,One\n");
        m_parser = CreateSkarvelMgr()->AddFileParser(U16(m_dir.path()).c_str());
    }
    ~ChangedWhileRead() override { DestroySkarvelMgr(); }

    SkarvelFileHandle Open(const std::string& name) { return m_parser->OpenFile(U16(m_dir / name).c_str()); }

    // The records that the next calls give until the end of the file: the value
    // of each, after "short " for a short line; "release date differs" when
    // the file's header no longer matches.
    Records ReadOn(SkarvelFileHandle handle, bool fromTheStart = false) {
        Records records;
        for (;;) {
            FileContent record;
            std::fill_n(record.szValue, SKARVEL_FIELD_CHARS, kUnwritten);
            const int32_t rc = fromTheStart ? m_parser->GetFirstRecord(handle, record)
                                            : m_parser->GetNextRecord(handle, record);
            fromTheStart = false;
            if (record.szValue[0] == kUnwritten) {
                if (rc == SKARVEL_E_RELEASE_DATE_MISMATCH) records.push_back("release date differs");
                else EXPECT_EQ(rc, SKARVEL_E_FAIL) << "nothing read, yet not the end";
                return records;
            }
            records.push_back((rc == SKARVEL_OK ? "" : "short ") + U8(record.szValue));
            if (records.size() > 100000) {
                ADD_FAILURE() << "no end in sight";
                return records;
            }
        }
    }
    Records ReadFromTheStart(SkarvelFileHandle handle) { return ReadOn(handle, true); }

    TempDir m_dir;
    CSkarvel* m_parser = nullptr;
};

TEST_F(ChangedWhileRead, CutDeletedOrReplacedTheOpenFileReadsOnSoundly) {
    const std::string records = "1,1,a\n2,1,b\n3,1,c\n";
    const struct {
        const char* what;
        std::function<void(const std::string& path)> change;
        Records readOn;          // what the open handle gives after the change
        Records fromTheStart;    // and then started over
    } cases[] = {
        {"cut inside a record",
         [&](const std::string& path) { truncate(path.c_str(), static_cast<off_t>(kHeader.size() + 10)); },
         {"short "}, {"a", "short "}},
        {"cut to nothing", [](const std::string& path) { truncate(path.c_str(), 0); }, {},
         {"release date differs"}},
        {"rewritten shorter in place",
         [](const std::string& path) { WriteFile(path, kHeader + "9,1,z\n"); }, {}, {"z"}},
        // The open file lives on under no name, and so do its records.
        {"deleted", [](const std::string& path) { unlink(path.c_str()); }, {"b", "c"}, {"a", "b", "c"}},
        {"replaced by a rename",
         [](const std::string& path) {
             WriteFile(path + ".new", kHeader + "9,1,z\n");
             rename((path + ".new").c_str(), path.c_str());
         },
         {"b", "c"}, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int descriptorsBefore = skarvel::test::OpenDescriptorCount();
        WriteFile(m_dir / "log.csv", kHeader + records);
        SkarvelFileHandle handle = Open("log.csv");
        ASSERT_NE(handle, nullptr);
        FileContent record;
        ASSERT_EQ(m_parser->GetFirstRecord(handle, record), SKARVEL_OK);
        ASSERT_EQ(U8(record.szValue), "a");

        c.change(m_dir / "log.csv");
        EXPECT_EQ(ReadOn(handle), c.readOn);
        EXPECT_EQ(ReadFromTheStart(handle), c.fromTheStart);
        EXPECT_EQ(m_parser->CloseFile(handle), SKARVEL_OK);
        EXPECT_EQ(skarvel::test::OpenDescriptorCount(), descriptorsBefore);
    }
    // What replaced the file is what a new opening reads.
    SkarvelFileHandle reopened = Open("log.csv");
    EXPECT_EQ(ReadFromTheStart(reopened), Records{"z"});
}

TEST_F(ChangedWhileRead, ALineWrittenInPiecesIsOneRecord) {
    WriteFile(m_dir / "log.csv", kHeader + "1,1,first\n");
    SkarvelFileHandle handle = Open("log.csv");
    EXPECT_EQ(ReadFromTheStart(handle), Records{"first"});

    // The host polls after every write: a record comes only with its line end.
    const std::string line = "5759F7AC,1,23.5\r\n";
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        AppendFile(m_dir / "log.csv", line.substr(i, 1));
        ASSERT_EQ(ReadOn(handle), Records{}) << "after " << i + 1 << " bytes";
    }
    AppendFile(m_dir / "log.csv", "\n");
    EXPECT_EQ(ReadOn(handle), Records{"23.5"});

    // A short line is one record too, when its line end arrives.
    AppendFile(m_dir / "log.csv", "5759F7AD,1");
    EXPECT_EQ(ReadOn(handle), Records{});
    AppendFile(m_dir / "log.csv", ",\n");
    EXPECT_EQ(ReadOn(handle), Records{"short "});
}

TEST_F(ChangedWhileRead, WritesOfAnySizeAcrossTheReadBufferGiveEveryRecordOnceAndWhole) {
    std::string body;
    Records expected;
    for (int i = 0; body.size() < 300 * 1024; ++i) {
        expected.push_back("value " + std::to_string(i) + std::string(i % 97, 'x'));
        body += std::to_string(i) + ",1," + expected.back() + (i % 3 ? "\n" : "\r\n");
    }
    WriteFile(m_dir / "log.csv", kHeader);
    SkarvelFileHandle handle = Open("log.csv");
    Records read = ReadFromTheStart(handle);
    // Writes of sizes that fall anywhere in a line, some far larger than the buffer.
    const size_t sizes[] = {1, 7, 1000, 4096, 65535, 65536, 65537, 150000};
    size_t written = 0;
    for (size_t step = 0; written < body.size(); ++step) {
        const size_t size = std::min(sizes[step % std::size(sizes)], body.size() - written);
        AppendFile(m_dir / "log.csv", body.substr(written, size));
        written += size;
        const Records more = ReadOn(handle);
        read.insert(read.end(), more.begin(), more.end());
    }
    EXPECT_EQ(read, expected);
    EXPECT_EQ(ReadFromTheStart(handle), expected);
}

}  // namespace
