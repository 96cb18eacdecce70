#include "enum/enum_log_file_imp.h"

#include "enum/file_name_time.h"

namespace skarvel {

CEnumLogFileImp::CEnumLogFileImp(CString szFolderPath, TimeInterval TimeInfo)
    : m_strFolderPath(std::move(szFolderPath)), m_BeginTime(TimeInfo.stBegin), m_EndTime(TimeInfo.stEnd) {}

const char16_t* CEnumLogFileImp::GetFirstFilePath() {
    return AtBoundary([&] { return EndSearch(); }, [&] {
        m_bSearching = m_FileFind.FindFile(m_strFolderPath.View(), DEFAULT_FILEEXT);
        return NextFilePath();
    });
}

const char16_t* CEnumLogFileImp::GetNextFilePath() {
    return AtBoundary([&] { return EndSearch(); }, [&] { return NextFilePath(); });
}

const char16_t* CEnumLogFileImp::EndSearch() {
    m_FileFind.Close();
    m_bSearching = false;
    return nullptr;
}

const char16_t* CEnumLogFileImp::NextFilePath() {
    if (!m_bSearching) return nullptr;
    while (m_FileFind.FindNextFile()) {
        const TextView name = m_FileFind.GetFileName();
        if (name.find(FILE_TOKEN_CHAR) == TextView::npos) continue;
        // Each entry is judged by its own name alone: a half it does not carry
        // stays invalid rather than taking an earlier entry's value.
        COleDateTime begin = COleDateTime::Invalid();
        COleDateTime end = COleDateTime::Invalid();
        GetLogFileAttribute(name, begin, end);  // a third part is read past
        if (IsIntersect(begin, end, m_BeginTime, m_EndTime) == 1) {
            m_strFilePath = m_FileFind.GetFilePath();
            return m_strFilePath.GetString();
        }
    }
    m_bSearching = false;
    return nullptr;
}

}  // namespace skarvel
