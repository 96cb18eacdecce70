#include "enum/enum_log_file_imp.h"

namespace skarvel {

CEnumLogFileImp::CEnumLogFileImp(CString szFolderPath, TimeInterval TimeInfo)
    : m_strFolderPath(std::move(szFolderPath)), m_TimeInfo(TimeInfo) {}

// The search comes with the enumeration work; until then nothing matches.
const char16_t* CEnumLogFileImp::GetFirstFilePath() { return nullptr; }
const char16_t* CEnumLogFileImp::GetNextFilePath() { return nullptr; }

}  // namespace skarvel
