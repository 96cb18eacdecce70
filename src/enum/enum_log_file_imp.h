// The enumerator of the log files of one folder whose names overlap a window.
#pragma once

#include "platform/text.h"
#include "skarvel.h"

namespace skarvel {

class CEnumLogFileImp final : public CEnumLogFile {
public:
    CEnumLogFileImp() = default;
    CEnumLogFileImp(CString szFolderPath, TimeInterval TimeInfo);
    CEnumLogFileImp(const CEnumLogFileImp&) = delete;
    CEnumLogFileImp& operator=(const CEnumLogFileImp&) = delete;
    ~CEnumLogFileImp() = default;

    const char16_t* GetFirstFilePath() override;
    const char16_t* GetNextFilePath() override;

private:
    CString m_strFolderPath;
    TimeInterval m_TimeInfo{};
    CString m_strFilePath;
};

}  // namespace skarvel
