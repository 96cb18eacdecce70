#include "parser/parser_imp.h"

#include <algorithm>

namespace skarvel {

CParserImp::CParserImp(CString szFolderPath)
    : m_strFolderPath(std::move(szFolderPath)),
      m_pTagTable(std::make_unique<CDeviceTagIDParser>(m_strFolderPath)) {}

CParserImp::~CParserImp() {
    // Files first, then enumerators, then the table, each oldest first.
    for (auto& file : m_vecStdioFile) file.reset();
    for (auto& enumerator : m_vecEnumLogFile) enumerator.reset();
    m_pTagTable.reset();
}

SkarvelFileHandle CParserImp::OpenFile(const char16_t* FilePath) {
    try {
        auto file = std::make_unique<COpenLogFile>();
        if (!file->file.Open(ViewOf(FilePath))) return nullptr;
        SkarvelFileHandle handle = file->file.GetHandle();
        m_vecStdioFile.push_back(std::move(file));
        return handle;
    } catch (...) {
        // No exception reaches the host from here; the file, if open, is closed.
        return nullptr;
    }
}

COpenLogFile* CParserImp::GetStdioFileByHandle(SkarvelFileHandle handle) const {
    for (const auto& file : m_vecStdioFile)
        if (file->file.GetHandle() == handle) return file.get();
    return nullptr;
}

int32_t CParserImp::CloseFile(SkarvelFileHandle handle) {
    const auto found = std::find_if(m_vecStdioFile.begin(), m_vecStdioFile.end(),
                                    [&](const auto& file) { return file->file.GetHandle() == handle; });
    if (found == m_vecStdioFile.end()) return SKARVEL_E_HANDLE_NOT_OPEN;
    m_vecStdioFile.erase(found);
    return SKARVEL_OK;
}

const char16_t* CParserImp::GetTableReleaseDate() {
    return m_pTagTable->GetConfigReleaseDate().GetString();
}

int32_t CParserImp::UpdateDeviceTagIDTableParser(const char16_t* FilePath) {
    return m_pTagTable->UpdateIDTableMap(ViewOf(FilePath));
}

int32_t CParserImp::IsDeviceIDTableReady() { return m_pTagTable->IsIDTableParserReady(); }

}  // namespace skarvel
