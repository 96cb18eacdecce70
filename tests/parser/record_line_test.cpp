#include "parser/record_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/simd_path.h"
#include "parser/line_scan.h"
#include "platform/stdio_file.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

struct SplitCase {
    std::string line;
    std::string time, tagID, value;
    int count;
};

// Lines worked by hand from the rule: every shape of separators, blanks and
// line ends that the split tells apart.
const SplitCase kSplitCases[] = {
    {"5759F7AC,101,23.5", "5759F7AC", "101", "23.5", 3},
    {"5759F7AC , 101 , 23.5", "5759F7AC", "101", "23.5", 3},
    {"\t5759F7AC\t,\t101\t,\t23.5\t", "5759F7AC", "101", "23.5", 3},
    {"5759F7AC,101,a b", "5759F7AC", "101", "a b", 3},
    {"5759F7AC,,23.5", "5759F7AC", "", "23.5", 3},
    {"5759F7AC,,,23.5", "5759F7AC", "", "23.5", 3},
    {"5759F7AC, ,23.5", "5759F7AC", "", "23.5", 3},
    {"5759F7AC,101,,23.5", "5759F7AC", "101", "", 3},
    {"5759F7AC,101,23.5,x", "5759F7AC", "101", "23.5", 3},
    {"5759F7AC,101,23.5,", "5759F7AC", "101", "23.5", 3},
    {",101,23.5", "101", "23.5", "23.5", 3},
    {",5759F7AC,,101", "5759F7AC", "", "101", 3},
    {",,,5759F7AC,101,,", "5759F7AC", "101", "", 3},
    {"5759F7AC,101", "5759F7AC", "101", "101", 3},
    {"5759F7AC,101 ", "5759F7AC", "101", "101", 3},
    {"5759F7AC", "5759F7AC", "5759F7AC", "5759F7AC", 3},
    {"5759F7AC,", "5759F7AC", "", "", 1},
    {"5759F7AC,,", "5759F7AC", "", "", 2},
    {"5759F7AC,101,", "5759F7AC", "101", "", 2},
    {"5759F7AC,101,,", "5759F7AC", "101", "", 3},
    {"5759F7AC, ", "5759F7AC", "", "", 2},
    {"5759F7AC,101, ", "5759F7AC", "101", "", 3},
    {" ,101,23.5", "", "101", "23.5", 3},
    {"", "", "", "", 0},
    {",,,", "", "", "", 0},
    {"   ", "", "", "", 1},
    {"a\rb,c\x85,\xC3\xA9 \xE9", "a\rb", "c\x85", "\xC3\xA9 \xE9", 3},  // "\r", NEL and Latin-1 are no white space here
    {std::string("\0,\0,\0", 5), std::string(1, '\0'), std::string(1, '\0'), std::string(1, '\0'), 3},
};

std::vector<SimdPath> EveryPath() {
    std::vector<SimdPath> paths;
    for (const SimdPath path : {SimdPath::Plain, SimdPath::Sse2, SimdPath::Avx2})
        if (static_cast<int>(path) <= static_cast<int>(SupportedSimdPath())) paths.push_back(path);
    return paths;
}

void ExpectFields(const RecordFields& fields, const SplitCase& expected) {
    EXPECT_EQ(fields.time, expected.time);
    EXPECT_EQ(fields.tagID, expected.tagID);
    EXPECT_EQ(fields.value, expected.value);
    EXPECT_EQ(fields.count, expected.count);
    EXPECT_EQ(fields.IsShortLine(), expected.count == 1 || expected.count == 2);
}

// The usual-line scan of line followed by a line end and filler, in bytes,
// which the fields then view, with the slack that the scan may read.
size_t ScanUsualLine(const std::string& line, const char* end, SimdPath path, RecordFields& fields,
                     std::string& bytes) {
    bytes = line + end + "9,9,9\n";
    const size_t size = bytes.size();
    bytes.resize(size + kLineScanBytes, ',');
    return SplitUsualLine(ByteView(bytes.data(), size), path, fields);
}

TEST(SplitRecordLine, HandWorkedLines) {
    for (const auto& c : kSplitCases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        ExpectFields(SplitRecordLine(c.line), c);
    }
}

size_t ScanShortFieldsLine(const std::string& bytes, SimdPath path, RecordFields& fields);

TEST(SplitRecordLine, UsualLinesAreTakenByTheScanOnEveryPath) {
    const struct {
        std::string line;
        bool usual;
    } lines[] = {
        {"5759F7AC,101,23.5", true},
        {"5759F7AC,101,23.5,x", true},
        {"5759F7AC,101,23.5,", true},
        // Line ends on both sides of the first 16 bytes after the shortest
        // line of short fields, where the lines of short fields are split
        // without a scan of their whole window.
        {"5759F7AC,1,2", true},
        {"5759F7AC,1,", false},
        {"5759F7AC,1\r,2", false},
        {"5759F7AC,12345678,1234567", true},
        {"5759F7AC,12345678,12345678", true},
        {"5759F7AC,12345678,123456789", true},
        {"5759F7AC,12345678,12345\r78", false},
        {"5759F7AC,123456789,2", true},
        {"5759F7AC,101,,23.5", false},
        {"5759F7AC,101, 23.5", false},
        {"5759F7AC,,23.5", false},
        {",101,23.5", false},
        {"5759F7AC,101", false},
        {"5759F7AC,101,", false},
        {"5759F7AC,1", false},
        {"5759F7AC", false},
        {"5759F7AC ,101,23.5", false},
        {"5759F7AC,101,23.5 ", false},
        {"5759F7AC,101,23.5\t", false},
        {"5759F7AC,101,2\t3", false},
        {std::string(20, 'a') + "," + std::string(20, 'b') + "," + std::string(20, 'c'), true},  // 62 bytes
        {std::string(21, 'a') + "," + std::string(21, 'b') + "," + std::string(20, 'c'), false},  // the end past 64
    };
    for (const SimdPath path : EveryPath()) {
        for (const auto& c : lines) {
            for (const char* end : {"\n", "\r\n"}) {
                SCOPED_TRACE(testing::Message() << SimdPathName(path) << " " << testing::PrintToString(c.line + end));
                RecordFields fields;
                std::string bytes;
                const size_t taken = ScanUsualLine(c.line, end, path, fields, bytes);
                const bool fits = c.line.size() + std::strlen(end) <= kLineScanBytes;
                EXPECT_EQ(taken, c.usual && fits ? c.line.size() + std::strlen(end) : 0u);
                // The scan for lines of short fields takes just those usual lines.
                const RecordFields general = SplitRecordLine(c.line);
                RecordFields shortFields;
                const bool ofShortFields = taken != 0 && general.time.size() == 8 && general.tagID.size() - 1 < 8;
                EXPECT_EQ(ScanShortFieldsLine(bytes, path, shortFields), ofShortFields ? taken : 0u);
                if (taken == 0) continue;
                EXPECT_EQ(fields.time, general.time);
                EXPECT_EQ(fields.tagID, general.tagID);
                EXPECT_EQ(fields.value, general.value);
                EXPECT_EQ(fields.count, general.count);
            }
        }
        // Without its line end among the bytes given, no line is taken.
        RecordFields fields;
        std::string bytes = "5759F7AC,101,23.5\n";
        bytes.resize(bytes.size() + kLineScanBytes);
        EXPECT_EQ(SplitUsualLine(ByteView(bytes.data(), 17), path, fields), 0u);
        EXPECT_EQ(SplitUsualLine(ByteView(), path, fields), 0u);
    }
}

// Lines built of pieces that make every shape: separators in runs, blanks,
// line ends inside the scan's window, non-ASCII bytes and NUL.
// Half of them without white space, which the usual shape has none of.
std::vector<std::string> RandomLines(int count, uint32_t seed) {
    const std::string pieces[] = {",", ",", "a", "7F", "5759F7AC", "\xC3\xA9", "\xE9", std::string(1, '\0'), "\x85",
                                  " ", "\t", "\r", "\x0b", ","};
    uint32_t state = seed;
    auto next = [&](uint32_t bound) {
        state = state * 1664525 + 1013904223;
        return (state >> 8) % bound;
    };
    std::vector<std::string> lines;
    for (int n = 0; n < count; ++n) {
        std::string line;
        const uint32_t kinds = n % 2 == 0 ? 9 : std::size(pieces);
        for (uint32_t i = 0, pieceCount = next(16); i < pieceCount; ++i) line += pieces[next(kinds)];
        lines.push_back(line);
    }
    return lines;
}

// The scan of a reader that takes only lines of an 8-byte time and a tag ID
// of one to eight bytes, on bytes as ScanUsualLine makes them.
#if SKARVEL_LINE_SCAN_X86_64
__attribute__((target("avx2,bmi,bmi2"))) size_t ScanShortFieldsLineAvx2(const std::string& bytes,
                                                                       RecordFields& fields) {
    return line_scan_detail::UsualLineSplitterAvx2()(ByteView(bytes.data(), kLineScanBytes), fields);
}
#endif

size_t ScanShortFieldsLine(const std::string& bytes, SimdPath path, RecordFields& fields) {
#if SKARVEL_LINE_SCAN_X86_64
    if (path == SimdPath::Avx2) return ScanShortFieldsLineAvx2(bytes, fields);
    if (path == SimdPath::Sse2) return line_scan_detail::SplitLineOfShortFieldsNearSse2(bytes.data(), fields);
#endif
    return line_scan_detail::SplitLineOfShortFieldsPlain(bytes.data(), fields);
}

TEST(SplitRecordLine, TheScanAgreesWithTheRuleAndWithItselfOnEveryPath) {
    const std::vector<SimdPath> paths = EveryPath();
    int usual = 0, ofShortFields = 0;
    for (const std::string& line : RandomLines(100000, 2024)) {
        const RecordFields general = SplitRecordLine(line);
        size_t takenByPlain = 0;
        for (const SimdPath path : paths) {
            RecordFields fields;
            std::string bytes;
            const size_t taken = ScanUsualLine(line, "\n", path, fields, bytes);
            if (path == SimdPath::Plain) {
                takenByPlain = taken;
                usual += taken != 0;
            }
            ASSERT_EQ(taken, takenByPlain) << SimdPathName(path) << " " << testing::PrintToString(line);
            // The scan for lines of short fields takes just those usual lines.
            RecordFields shortFields;
            const bool isOfShortFields = taken != 0 && general.time.size() == 8 && general.tagID.size() - 1 < 8;
            ASSERT_EQ(ScanShortFieldsLine(bytes, path, shortFields), isOfShortFields ? taken : 0u)
                << SimdPathName(path) << " " << testing::PrintToString(line);
            if (isOfShortFields) {
                ofShortFields += path == SimdPath::Plain;
                ASSERT_EQ(shortFields.time, general.time) << testing::PrintToString(line);
                ASSERT_EQ(shortFields.tagID, general.tagID) << testing::PrintToString(line);
                ASSERT_EQ(shortFields.value, general.value) << testing::PrintToString(line);
                ASSERT_EQ(shortFields.count, general.count) << testing::PrintToString(line);
            }
            if (taken == 0) continue;
            ASSERT_EQ(taken, line.size() + 1);
            ASSERT_EQ(fields.time, general.time) << testing::PrintToString(line);
            ASSERT_EQ(fields.tagID, general.tagID) << testing::PrintToString(line);
            ASSERT_EQ(fields.value, general.value) << testing::PrintToString(line);
            ASSERT_EQ(fields.count, general.count) << testing::PrintToString(line);
        }
    }
    EXPECT_GT(usual, 1000);  // the scan took lines enough to show that it agrees
    EXPECT_GT(ofShortFields, 100);
}

TEST(SplitRecordLine, PropertiesOfEveryLine) {
    for (const std::string& line : RandomLines(50000, 7)) {
        SCOPED_TRACE(testing::PrintToString(line));
        const RecordFields fields = SplitRecordLine(line);
        // Each field is a piece of the line without a separator, trimmed.
        for (const ByteView field : {fields.time, fields.tagID, fields.value}) {
            ASSERT_EQ(field.find(','), ByteView::npos);
            ASSERT_EQ(TrimView(field), field);
            if (!field.empty()) {
                ASSERT_TRUE(field.data() >= line.data() && field.data() + field.size() <= line.data() + line.size());
            }
        }
        ASSERT_GE(fields.count, 0);
        ASSERT_LE(fields.count, 3);
        // Separators in front change nothing.
        const std::string shiftedLine = ",," + line;
        const RecordFields shifted = SplitRecordLine(shiftedLine);
        ASSERT_EQ(shifted.time, fields.time);
        ASSERT_EQ(shifted.tagID, fields.tagID);
        ASSERT_EQ(shifted.value, fields.value);
        ASSERT_EQ(shifted.count, fields.count);
    }
}

// A line longer than the file's window, read in parts, splits as the same line
// held whole does, as far as each field is kept.
TEST(CPartedLineSplitter, SplitsALongLineAsTheRuleSplitsItWhole) {
    const size_t kLong = CStdioFile::kLineWindow + 4096;
    const std::string pad(kLong, 'x'), blanks(kLong, ' '), seps(kLong, ',');
    const std::string kept = pad.substr(0, CPartedLineSplitter::kKeptBytes);
    const struct {
        std::string line;
        std::string time, tagID, value;
        int count;
        bool tagIDCut;
    } cases[] = {
        {"5759F7AC,101," + pad, "5759F7AC", "101", kept, 3, false},
        {"5759F7AC,101,v" + blanks, "5759F7AC", "101", "v", 3, false},
        {"5759F7AC,101," + blanks + "v", "5759F7AC", "101", "v", 3, false},
        {"5759F7AC," + blanks + ",v", "5759F7AC", "", "v", 3, false},
        {"5759F7AC" + seps + "v", "5759F7AC", "", "v", 3, false},
        {"5759F7AC" + seps, "5759F7AC", "", "", 2, false},
        {seps + "5759F7AC,101,23.5", "5759F7AC", "101", "23.5", 3, false},
        {"5759F7AC," + pad + ",v", "5759F7AC", kept, "v", 3, true},
        {"5759F7AC," + pad, "5759F7AC", kept, kept, 3, true},
        {pad, kept, kept, kept, 3, true},
        {blanks, "", "", "", 1, false},
        {"5759F7AC,101," + pad + ",x", "5759F7AC", "101", kept, 3, false},
        {"5759F7AC,101," + std::string(kLong, '\r') + "v", "5759F7AC", "101", "v", 3, false},
    };
    test::TempDir dir;
    std::string content;
    for (const auto& c : cases) content += c.line + "\r\n";
    content += "after,the,lines";
    test::WriteFile(dir / "f", content);
    CStdioFile file;
    ASSERT_TRUE(file.Open(test::U16(dir / "f")));
    CPartedLineSplitter splitter;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.line.substr(0, 20)) << "..., " << c.line.size() << " bytes");
        ByteView part;
        ASSERT_EQ(file.ReadLinePart(part), CStdioFile::LinePart::More);
        const RecordFields fields = splitter.Split(part, file);
        EXPECT_EQ(fields.time, c.time);
        EXPECT_EQ(fields.tagID, c.tagID);
        EXPECT_EQ(fields.value, c.value);
        EXPECT_EQ(fields.count, c.count);
        EXPECT_EQ(fields.tagIDCut, c.tagIDCut);
        // Held whole, the line splits the same way, but for what is kept.
        const RecordFields whole = SplitRecordLine(c.line);
        EXPECT_EQ(whole.count, c.count);
        EXPECT_EQ(whole.time.substr(0, CPartedLineSplitter::kKeptBytes), c.time);
        EXPECT_EQ(whole.value.substr(0, CPartedLineSplitter::kKeptBytes), c.value);
    }
    ByteView line;
    ASSERT_EQ(file.ReadLinePart(line), CStdioFile::LinePart::Last);
    EXPECT_EQ(line, "after,the,lines");
    EXPECT_EQ(file.ReadLinePart(line), CStdioFile::LinePart::None);
}

}  // namespace
}  // namespace skarvel
