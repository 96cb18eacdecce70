// The parts of the folder search that are the same on every platform.
#include "platform/file_find.h"

#include "platform/path.h"

namespace skarvel {

CString CFileFind::GetFilePath() const { return JoinPath(m_strFolder.View(), m_strFileName); }

}  // namespace skarvel
