// The parser's operations on enumerators and on the time range of a file name.
#include <algorithm>

#include "enum/file_name_time.h"
#include "parser/parser_imp.h"

namespace skarvel {

CEnumLogFile* CParserImp::CreateEnumLogFile(TimeInterval TimeInfo) {
    return AtBoundary(nullptr, [&]() -> CEnumLogFile* {
        if (COleDateTime(TimeInfo.stBegin) > COleDateTime(TimeInfo.stEnd)) return nullptr;
        m_vecEnumLogFile.push_back(std::make_unique<CEnumLogFileImp>(m_strFolderPath, TimeInfo));
        return m_vecEnumLogFile.back().get();
    });
}

int32_t CParserImp::DestroyEnumLogFile(CEnumLogFile* pEnumLogFile) noexcept {
    const auto found = std::find_if(m_vecEnumLogFile.begin(), m_vecEnumLogFile.end(), [&](const auto& enumerator) {
        return static_cast<CEnumLogFile*>(enumerator.get()) == pEnumLogFile;
    });
    if (found == m_vecEnumLogFile.end()) return SKARVEL_E_ENUM_NOT_REGISTERED;
    m_vecEnumLogFile.erase(found);
    return SKARVEL_OK;
}

TimeInterval CParserImp::FileTimeInterval(const char16_t* FilePath) {
    return AtBoundary(TimeInterval{}, [&] {
        // A half the name does not carry, or that is no real date and time, stays all zeros.
        COleDateTime begin = COleDateTime::Invalid();
        COleDateTime end = COleDateTime::Invalid();
        GetLogFileAttribute(ViewOf(FilePath), begin, end);
        TimeInterval interval{};
        begin.GetAsSystemTime(interval.stBegin);
        end.GetAsSystemTime(interval.stEnd);
        return interval;
    });
}

}  // namespace skarvel
