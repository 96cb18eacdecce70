// The manager: the registry of per-folder parsers and the archiving operations.
#pragma once

#include <memory>
#include <vector>

#include "parser/parser_imp.h"
#include "platform/boundary.h"
#include "base/text.h"
#include "skarvel.h"

namespace skarvel {

class CSkarvelImp final : public CSkarvelMgr {
public:
    CSkarvelImp() = default;
    CSkarvelImp(const CSkarvelImp&) = delete;
    CSkarvelImp& operator=(const CSkarvelImp&) = delete;
    ~CSkarvelImp();

    CSkarvel* AddFileParser(const char16_t* FolderPath) override;
    int32_t RemoveFileParser(CSkarvel* pParser) noexcept override;
    const char16_t* CreateLogFileByTimeStamp(const char16_t* SaveFolderPath,
                                             const char16_t* SourceFilePath, uint32_t dwCreatTime,
                                             uint32_t dwLastModifyTime) override;
    const char16_t* CreateIDTableFileNamePath(const char16_t* SaveFolderPath,
                                              const char16_t* SourceFilePath) override;

    // The registered parser whose folder text equals FolderPath exactly, or null.
    CParserImp* GetFileParser(TextView FolderPath) const;

    size_t ParserCount() const { return m_vecParser.size(); }

private:
    std::vector<std::unique_ptr<CParserImp>> m_vecParser;  // in creation order; folder texts distinct
    CString m_strLogFilePath;
    CString m_strIDTableFilePath;
};

}  // namespace skarvel
