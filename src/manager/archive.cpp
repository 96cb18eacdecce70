// Moving finished log files and tag name tables into place.
#include "manager/skarvel_imp.h"

namespace skarvel {

// Archiving comes with its own work; until then nothing is moved.
const char16_t* CSkarvelImp::CreateLogFileByTimeStamp(const char16_t*, const char16_t*, uint32_t,
                                                      uint32_t) {
    m_strLogFilePath.Empty();
    return m_strLogFilePath.GetString();
}

const char16_t* CSkarvelImp::CreateIDTableFileNamePath(const char16_t*, const char16_t*) {
    m_strIDTableFilePath.Empty();
    return m_strIDTableFilePath.GetString();
}

}  // namespace skarvel
