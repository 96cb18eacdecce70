// Any bytes as a log file name and a time window: the range the name carries,
// read by the internal units and through the host's interfaces, tested against
// the window, and a file of that name listed by an enumerator exactly when its
// range overlaps the window.
//
// An input of 32 bytes or more ends in the window, the two SYSTEMTIME values
// in the host's layout; the bytes before it are the name, as the bytes of a
// name on the file system.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "enum/file_name_time.h"
#include "fuzz_support.h"
#include "base/date_time.h"
#include "base/utf8.h"
#include "skarvel.h"

namespace {

using skarvel::COleDateTime;
using skarvel::TextView;
using skarvel::fuzz::ScratchFolder;


void CheckValue(const COleDateTime& value) {
    if (!value.IsValid()) return;
    SkarvelSystemTime st;
    FUZZ_CHECK(value.GetAsSystemTime(st));
    FUZZ_CHECK(COleDateTime(st) == value);
}

// A half of a reported range is all zeros or a real date and time with its day of week.
void CheckHalf(const SkarvelSystemTime& half) {
    static const SkarvelSystemTime kZero{};
    if (std::memcmp(&half, &kZero, sizeof half) == 0) return;
    const COleDateTime value(half);
    FUZZ_CHECK(value.IsValid());
    SkarvelSystemTime back;
    FUZZ_CHECK(value.GetAsSystemTime(back));
    FUZZ_CHECK(std::memcmp(&back, &half, sizeof half) == 0);
}

// The overlap test by its rule: the range from the earlier end to the later
// shares an instant with the window, edges included; with one end invalid the
// range is the other end's instant, with both invalid it is empty; a window
// with an invalid end holds nothing.
void OverlapsAsDocumented(const COleDateTime& begin, const COleDateTime& end, const COleDateTime& windowBegin,
                          const COleDateTime& windowEnd) {
    const int32_t overlaps = skarvel::IsIntersect(begin, end, windowBegin, windowEnd);
    FUZZ_CHECK(skarvel::IsIntersect(end, begin, windowBegin, windowEnd) == overlaps);
    bool expected = false;
    if (windowBegin.IsValid() && windowEnd.IsValid() && (begin.IsValid() || end.IsValid())) {
        const COleDateTime a = begin.IsValid() ? begin : end;
        const COleDateTime b = end.IsValid() ? end : begin;
        const COleDateTime first = a < b ? a : b;
        const COleDateTime last = a < b ? b : a;
        expected = first <= windowEnd && last >= windowBegin;
    }
    FUZZ_CHECK(overlaps == (expected ? 1 : 0));
}

bool EndsWithCsv(std::string_view name) {
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    for (char& ch : tail) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return tail == ".csv";
}

// A file of the name (with ".csv" where it lacks it) alone in a folder, and
// what an enumerator over that folder lists.
void ListAFileOfTheName(std::string_view nameBytes, const TimeInterval& window) {
    if (nameBytes.find('/') != std::string_view::npos || nameBytes.find('\0') != std::string_view::npos ||
        nameBytes.size() > 200)
        return;
    std::string fileName(nameBytes);
    if (!EndsWithCsv(fileName)) fileName += ".csv";
    const std::string folder = ScratchFolder() + "/listed";
    static const bool madeFolder = mkdir(folder.c_str(), 0777) == 0;
    FUZZ_CHECK(madeFolder);
    skarvel::fuzz::WriteBytes(folder + "/" + fileName, "");

    const std::u16string name = skarvel::DecodeFileName(fileName);
    COleDateTime begin = COleDateTime::Invalid();
    COleDateTime end = COleDateTime::Invalid();
    skarvel::GetLogFileAttribute(name, begin, end);
    const bool expected = name.find(u'_') != std::u16string::npos &&
                          skarvel::IsIntersect(begin, end, COleDateTime(window.stBegin), COleDateTime(window.stEnd)) == 1;

    CSkarvel* parser = CreateSkarvelMgr()->AddFileParser(skarvel::DecodeFileName(folder).c_str());
    if (CEnumLogFile* listing = parser->CreateEnumLogFile(window)) {
        const char16_t* first = listing->GetFirstFilePath();
        FUZZ_CHECK((first != nullptr) == expected);
        if (first != nullptr) {
            FUZZ_CHECK(TextView(first) == skarvel::DecodeFileName(folder + "/" + fileName));
            FUZZ_CHECK(listing->GetNextFilePath() == nullptr);
        }
        FUZZ_CHECK(listing->GetNextFilePath() == nullptr);
        FUZZ_CHECK(parser->DestroyEnumLogFile(listing) == SKARVEL_OK);
    } else {
        FUZZ_CHECK(COleDateTime(window.stBegin) > COleDateTime(window.stEnd));
    }
    DestroySkarvelMgr();
    skarvel::fuzz::RemoveFile(folder + "/" + fileName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TimeInterval window = {{2016, 6, 0, 2, 9, 0, 0, 0}, {2016, 6, 0, 2, 11, 0, 0, 0}};
    static_assert(sizeof window == 32);
    if (size >= sizeof window) {
        size -= sizeof window;
        std::memcpy(&window, data + size, sizeof window);
    }
    const std::string_view nameBytes(reinterpret_cast<const char*>(data), size);
    const std::u16string name = skarvel::DecodeFileName(nameBytes);
    const COleDateTime windowBegin(window.stBegin);
    const COleDateTime windowEnd(window.stEnd);

    // Read twice over outputs that hold two different values before: an output
    // that keeps its value both times was not written.
    const COleDateTime before[2] = {COleDateTime::FromDays(1.0), COleDateTime::FromDays(2.0)};
    COleDateTime begin[2] = {before[0], before[1]};
    COleDateTime end[2] = {before[0], before[1]};
    int32_t rc[2];
    for (int i = 0; i < 2; ++i) rc[i] = skarvel::GetLogFileAttribute(name, begin[i], end[i]);
    FUZZ_CHECK(rc[0] == rc[1] && (rc[0] == SKARVEL_OK || rc[0] == SKARVEL_E_FAIL));
    const bool beginWritten = !(begin[0] == before[0] && begin[1] == before[1]);
    const bool endWritten = !(end[0] == before[0] && end[1] == before[1]);
    // The end is written only after the begin, and what is written does not
    // depend on what the output held.
    FUZZ_CHECK(beginWritten || !endWritten);
    if (beginWritten) FUZZ_CHECK(begin[0].GetStatus() == begin[1].GetStatus() && begin[0].GetSeconds() == begin[1].GetSeconds());
    if (endWritten) FUZZ_CHECK(end[0].GetStatus() == end[1].GetStatus() && end[0].GetSeconds() == end[1].GetSeconds());
    CheckValue(begin[0]);
    CheckValue(end[0]);
    OverlapsAsDocumented(begin[0], end[0], windowBegin, windowEnd);


    // Through the interfaces, the name as far as its first NUL.
    CSkarvel* parser = CreateSkarvelMgr()->AddFileParser(u"");
    const TimeInterval range = parser->GetFileTimeInterval(name.c_str());
    CheckHalf(range.stBegin);
    CheckHalf(range.stEnd);
    DestroySkarvelMgr();

    ListAFileOfTheName(nameBytes, window);
    return 0;
}
