#include "parser/parser_imp.h"

#include <algorithm>
#include <cassert>

namespace skarvel {

CParserImp::CParserImp(CString szFolderPath)
    : m_strFolderPath(std::move(szFolderPath)),
      m_TagTable(m_strFolderPath) {}

CParserImp::~CParserImp() {
    // Files first, then enumerators, each oldest first; the table after them, as a member.
    for (auto& file : m_vecStdioFile) file.reset();
    for (auto& enumerator : m_vecEnumLogFile) enumerator.reset();
}

SkarvelFileHandle CParserImp::OpenFile(const char16_t* FilePath) {
    try {
        auto file = std::make_unique<COpenLogFile>();
        if (!file->file.Open(ViewOf(FilePath))) return nullptr;
        file->handle = file->file.GetHandle();
        // Handles are unique among the files open at the same time.
        [[maybe_unused]] const auto [indexed, inserted] = m_mapStdioFileByHandle.emplace(file->handle, file.get());
        assert(inserted);
        try {
            m_vecStdioFile.push_back(std::move(file));
        } catch (...) {
            m_mapStdioFileByHandle.erase(indexed);
            throw;
        }
        return indexed->first;
    } catch (...) {
        // No exception reaches the host from here; the file, if open, is closed.
        return nullptr;
    }
}

COpenLogFile* CParserImp::FindStdioFile(SkarvelFileHandle handle) const {
    const auto found = m_mapStdioFileByHandle.find(handle);
    if (found == m_mapStdioFileByHandle.end()) return nullptr;
    m_pLastStdioFile = found->second;
    return m_pLastStdioFile;
}

int32_t CParserImp::CloseFile(SkarvelFileHandle handle) noexcept {
    const auto indexed = m_mapStdioFileByHandle.find(handle);
    if (indexed == m_mapStdioFileByHandle.end()) return SKARVEL_E_HANDLE_NOT_OPEN;
    const auto found = std::find_if(m_vecStdioFile.begin(), m_vecStdioFile.end(),
                                    [&](const auto& file) { return file.get() == indexed->second; });
    assert(found != m_vecStdioFile.end());
    if (m_pLastStdioFile == indexed->second) m_pLastStdioFile = nullptr;
    m_mapStdioFileByHandle.erase(indexed);
    m_vecStdioFile.erase(found);
    return SKARVEL_OK;
}

const char16_t* CParserImp::GetTableReleaseDate() {
    // A load that failed leaves the date of the last table loaded whole, or "0".
    return AtBoundary([&] { return m_TagTable.ReleaseDate().GetString(); },
                      [&] { return m_TagTable.GetConfigReleaseDate().GetString(); });
}

int32_t CParserImp::UpdateDeviceTagIDTableParser(const char16_t* FilePath) {
    return AtBoundary(SKARVEL_E_FAIL, [&] { return m_TagTable.UpdateIDTableMap(ViewOf(FilePath)); });
}

int32_t CParserImp::IsDeviceIDTableReady() noexcept { return m_TagTable.IsIDTableParserReady(); }

}  // namespace skarvel
