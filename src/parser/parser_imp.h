// The parser of one log folder: its open log files, its enumerators and its
// tag name table, behind the host's CSkarvel interface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "enum/enum_log_file_imp.h"
#include "parser/open_log_file.h"
#include "platform/text.h"
#include "skarvel.h"
#include "tagtable/device_tag_id_parser.h"

namespace skarvel {

class CParserImp final : public CSkarvel {
public:
    explicit CParserImp(CString szFolderPath);
    CParserImp(const CParserImp&) = delete;
    CParserImp& operator=(const CParserImp&) = delete;
    ~CParserImp();

    CEnumLogFile* CreateEnumLogFile(TimeInterval TimeInfo) override;
    int32_t DestroyEnumLogFile(CEnumLogFile* pEnumLogFile) override;
    const char16_t* GetFolderPath() override { return m_strFolderPath.GetString(); }
    TimeInterval GetFileTimeInterval(const char16_t* FilePath) override;
    SkarvelFileHandle OpenFile(const char16_t* FilePath) override;
    int32_t GetFirstRecord(SkarvelFileHandle handle, FileContent& FileData) override;
    int32_t GetNextRecord(SkarvelFileHandle handle, FileContent& FileData) override;
    int32_t CloseFile(SkarvelFileHandle handle) override;
    const char16_t* GetTableReleaseDate() override;
    int32_t UpdateDeviceTagIDTableParser(const char16_t* FilePath) override;
    int32_t IsDeviceIDTableReady() override;

    // The open file with this handle, or null.
    COpenLogFile* GetStdioFileByHandle(SkarvelFileHandle handle) const;

    TextView FolderPath() const { return m_strFolderPath.View(); }

private:
    // The release-date check and one record of a file that is open here.
    int32_t ReadNextRecord(COpenLogFile& file, FileContent& FileData);

    CString m_strFolderPath;
    std::vector<std::unique_ptr<COpenLogFile>> m_vecStdioFile;        // in opening order
    std::vector<std::unique_ptr<CEnumLogFileImp>> m_vecEnumLogFile;  // in creation order
    std::unique_ptr<CDeviceTagIDParser> m_pTagTable;                 // never null while the parser lives
    std::u16string m_strRecordLine;  // the line being split; kept only for its capacity
};

}  // namespace skarvel
