// The enumerator of the log files of one folder whose names carry a time range
// overlapping a window. Each call reads the folder only up to the next match.
#pragma once

#include "platform/boundary.h"
#include "base/date_time.h"
#include "platform/file_find.h"
#include "base/text.h"
#include "skarvel.h"

namespace skarvel {

// The extension of the log files searched for.
inline constexpr TextView DEFAULT_FILEEXT = u".csv";

class CEnumLogFileImp final : public CEnumLogFile {
public:
    // The window's halves are read as real dates and times or invalid.
    CEnumLogFileImp(CString szFolderPath, TimeInterval TimeInfo);
    CEnumLogFileImp(const CEnumLogFileImp&) = delete;
    CEnumLogFileImp& operator=(const CEnumLogFileImp&) = delete;
    ~CEnumLogFileImp() = default;  // ends any open search

    // Starts the search over (ending one still open) and returns the first match.
    const char16_t* GetFirstFilePath() override;
    // The next match, or null once the folder has been read to its end; null
    // also before the first GetFirstFilePath.
    const char16_t* GetNextFilePath() override;

private:
    const char16_t* NextFilePath();
    // A search that failed ends as one that reached the end of the folder:
    // null, and GetFirstFilePath starts it over.
    const char16_t* EndSearch();

    CFileFind m_FileFind;
    CString m_strFolderPath;
    COleDateTime m_BeginTime;
    COleDateTime m_EndTime;
    CString m_strFilePath;      // the path last returned; both operations share it
    bool m_bSearching = false;  // a search is open and has not reached its end
};

}  // namespace skarvel
