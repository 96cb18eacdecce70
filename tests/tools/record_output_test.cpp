// The program's record output on its own: when its bytes reach the stream, and
// how a failed write is told.
#include "record_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "support/test_support.h"

namespace skarvel::host {
namespace {

FileContent Record(const char16_t* time, const char16_t* tag, const char16_t* value) {
    FileContent record{};
    std::char_traits<char16_t>::copy(record.szTime, time, std::char_traits<char16_t>::length(time) + 1);
    std::char_traits<char16_t>::copy(record.szTagName, tag, std::char_traits<char16_t>::length(tag) + 1);
    std::char_traits<char16_t>::copy(record.szValue, value, std::char_traits<char16_t>::length(value) + 1);
    return record;
}

RecordShape TimeTagValue() {
    RecordShape shape;
    shape.columns = {Column::Time, Column::Tag, Column::Value};
    return shape;
}

// A file's records are written when the reading has handed none over for a
// while, so that a slow reading shows its records as it goes.
void ReadSlowly(RecordWriter& writer) {
    writer.SetFolder("folder");
    writer.SetFile(u"2016-06-09-05-00-00_2016-06-09-06-00-00.csv");
    writer.Write(Record(u"2016/06/09 05:00:00", u"Boiler", u"71.9"));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    writer.FileDone();
}

TEST(RecordOutput, ASlowReadingsRecordsReachTheFileWhileTheStreamIsOpen) {
    test::TempDir dir;
    const std::string path = dir / "records.csv";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    {
        RecordWriter writer(out, TimeTagValue());
        ReadSlowly(writer);
        writer.Sync();
        // Read through a stream of its own: what the writer's stream still
        // buffered would not be there.
        EXPECT_EQ(test::ReadFile(path), "time,tag,value\n2016-06-09T05:00:00,Boiler,71.9\n");
    }
    std::fclose(out);
}

// Blocks go to the file past the stream's buffer: what the stream held
// before them still comes first.
TEST(RecordOutput, WhatTheStreamHeldBeforeComesBeforeTheBlocks) {
    test::TempDir dir;
    const std::string path = dir / "records.csv";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("before\n", out);
    constexpr int kRecords = 20000;  // some 640 KB: several blocks
    {
        RecordWriter writer(out, TimeTagValue());
        writer.SetFolder("folder");
        writer.SetFile(u"2016-06-09-05-00-00_2016-06-09-06-00-00.csv");
        for (int i = 0; i < kRecords; ++i) writer.Write(Record(u"2016/06/09 05:00:00", u"Boiler", u"71.9"));
        writer.Finish();
    }
    std::fclose(out);
    const std::string text = test::ReadFile(path);
    const std::string line = "2016-06-09T05:00:00,Boiler,71.9\n";
    ASSERT_EQ(text.size(), std::string("before\ntime,tag,value\n").size() + kRecords * line.size());
    EXPECT_EQ(text.substr(0, 22), "before\ntime,tag,value\n");
    EXPECT_EQ(text.substr(text.size() - line.size()), line);
}

#ifndef _WIN32
TEST(RecordOutput, AFailedWriteOfASlowReadingsRecordsIsToldByTheNextCall) {
    std::FILE* out = std::fopen("/dev/full", "wb");
    if (out == nullptr) GTEST_SKIP() << "no /dev/full";
    {
        RecordWriter writer(out, TimeTagValue());
        ReadSlowly(writer);
        EXPECT_THROW(writer.Sync(), OutputError);
    }
    std::fclose(out);
}
#endif

}  // namespace
}  // namespace skarvel::host
