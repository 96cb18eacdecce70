// Moving finished log files and tag name tables into place. Each operation
// keeps the path it returns in its own member of the manager; the path is
// empty whenever the file was not moved.
#include <cstdio>

#include "manager/skarvel_imp.h"
#include "base/civil_time.h"
#include "platform/file_move.h"
#include "platform/path.h"
#include "tagtable/device_tag_id_parser.h"

namespace skarvel {
namespace {

const char16_t ARCHIVE_FILEEXT[] = u".csv";
const char16_t ARCHIVE_STAMP_SEPARATOR = u'_';

// A count of seconds since 1970-01-01 00:00:00 UTC as year-month-day-hour-
// minute-second, e.g. 2106-02-07-06-28-15 for 4294967295.
void AppendUtcStamp(std::u16string& text, uint32_t dwTime) {
    const CivilTime time = CivilFromSeconds(dwTime);
    char stamp[40];
    const int length = std::snprintf(stamp, sizeof stamp, "%lld-%02u-%02u-%02u-%02u-%02u",
                                     static_cast<long long>(time.year), time.month, time.day,
                                     time.hour, time.minute, time.second);
    for (int i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(stamp[i]));
}

// The empty text of an operation that moved nothing, kept in its member.
const char16_t* NothingMoved(CString& member) {
    member.Empty();
    return member.GetString();
}

// Moves source to target and keeps target's path in member, or leaves member
// empty when the file was not moved. A source that already is the target is
// in place: its path counts as the result.
const char16_t* MoveInto(CString& member, const char16_t* SourceFilePath, CString target) {
    NothingMoved(member);
    if (os::MoveFileOver(ViewOf(SourceFilePath), target.View()) != os::MoveResult::NotMoved)
        member = std::move(target);
    return member.GetString();
}

}  // namespace

const char16_t* CSkarvelImp::CreateLogFileByTimeStamp(const char16_t* SaveFolderPath,
                                                      const char16_t* SourceFilePath,
                                                      uint32_t dwCreatTime,
                                                      uint32_t dwLastModifyTime) {
    return AtBoundary([&] { return NothingMoved(m_strLogFilePath); }, [&] {
        std::u16string name;
        AppendUtcStamp(name, dwCreatTime);
        name.push_back(ARCHIVE_STAMP_SEPARATOR);
        AppendUtcStamp(name, dwLastModifyTime);
        name.append(ARCHIVE_FILEEXT);
        return MoveInto(m_strLogFilePath, SourceFilePath, JoinPath(ViewOf(SaveFolderPath), name));
    });
}

const char16_t* CSkarvelImp::CreateIDTableFileNamePath(const char16_t* SaveFolderPath,
                                                       const char16_t* SourceFilePath) {
    return AtBoundary([&] { return NothingMoved(m_strIDTableFilePath); }, [&] {
        return MoveInto(m_strIDTableFilePath, SourceFilePath,
                        JoinPath(ViewOf(SaveFolderPath), DEFAULT_TAGTABLE_FILENAME));
    });
}

}  // namespace skarvel
