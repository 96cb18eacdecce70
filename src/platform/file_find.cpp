// The parts of the folder search that are the same on every platform; the
// platform opens the search and yields the names (posix/, win32/).
#include "platform/file_find.h"

#include "platform/path.h"

namespace skarvel {

CFileFind::CFileFind() = default;
CFileFind::~CFileFind() = default;

bool CFileFind::FindFile(TextView folder, TextView extension) {
    Close();
    SearchPtr search = OpenSearch(folder, extension);
    if (!search) return false;
    m_strFolder.Assign(folder);
    m_pSearch = std::move(search);
    return true;
}

bool CFileFind::FindNextFile() {
    m_strFileName.clear();
    // A read error ends the search like the end of the folder does.
    if (m_pSearch && NextSearchedName(*m_pSearch, m_strFileName)) return true;
    Close();
    return false;
}

CString CFileFind::GetFilePath() const { return JoinPath(m_strFolder.View(), m_strFileName); }

void CFileFind::Close() {
    m_pSearch.reset();
    m_strFileName.clear();
}

}  // namespace skarvel
