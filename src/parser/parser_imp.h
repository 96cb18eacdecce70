// The parser of one log folder: its open log files, its enumerators and its
// tag name table, behind the host's CSkarvel interface.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "enum/enum_log_file_imp.h"
#include "parser/hex_time.h"
#include "parser/open_log_file.h"
#include "platform/boundary.h"
#include "base/text.h"
#include "skarvel.h"
#include "tagtable/device_tag_id_parser.h"

namespace skarvel {

// Operations that only release or read what the parser holds are noexcept;
// every other one passes through AtBoundary.
class CParserImp final : public CSkarvelSlots<CParserImp> {
public:
    explicit CParserImp(CString szFolderPath);
    CParserImp(const CParserImp&) = delete;
    CParserImp& operator=(const CParserImp&) = delete;
    ~CParserImp();

    CEnumLogFile* CreateEnumLogFile(TimeInterval TimeInfo) override;
    int32_t DestroyEnumLogFile(CEnumLogFile* pEnumLogFile) noexcept override;
    const char16_t* GetFolderPath() noexcept override { return m_strFolderPath.GetString(); }
    // GetFileTimeInterval, in the form of the slot that CSkarvelSlots gives.
    TimeInterval FileTimeInterval(const char16_t* FilePath);
    SkarvelFileHandle OpenFile(const char16_t* FilePath) override;
    int32_t GetFirstRecord(SkarvelFileHandle handle, FileContent& FileData) override;
    int32_t GetNextRecord(SkarvelFileHandle handle, FileContent& FileData) override;
    int32_t CloseFile(SkarvelFileHandle handle) noexcept override;
    const char16_t* GetTableReleaseDate() override;
    int32_t UpdateDeviceTagIDTableParser(const char16_t* FilePath) override;
    int32_t IsDeviceIDTableReady() noexcept override;

    // The open file with this handle, or null.
    COpenLogFile* GetStdioFileByHandle(SkarvelFileHandle handle) const {
        // A host reads one file record after record: the file of the last call comes first.
        if (m_pLastStdioFile != nullptr && m_pLastStdioFile->handle == handle) return m_pLastStdioFile;
        return FindStdioFile(handle);
    }

    TextView FolderPath() const { return m_strFolderPath.View(); }

private:
    // The release-date check and one record of a file that is open here.
    int32_t ReadNextRecord(COpenLogFile& file, FileContent& FileData);
    // GetNextRecord for a file found by its handle.
    [[gnu::noinline]] int32_t GetNextRecordOfAnyFile(SkarvelFileHandle handle, FileContent& FileData);

    // Whether the file's second header line equals the table's release date.
    // Compared once for each load of the table and each start of the file:
    // while the load that matched is still the table's last, it matches.
    bool ReleaseDateMatches(COpenLogFile& file) {
        return ReleaseDateStillMatches(file) || LoadTableAndMatchReleaseDate(file);
    }
    // Whether the load that matched the file's release date is the table's last.
    // (That load read its whole table, and the table stays ready until the next load.)
    bool ReleaseDateStillMatches(const COpenLogFile& file) const {
        return file.uMatchedTableLoad == m_TagTable.LoadCount();
    }
    // Loads the table while it is not loaded, compares its release date with
    // the file's second header line, and on a match records the load that
    // matched in the file, for ReleaseDateMatches.
    bool LoadTableAndMatchReleaseDate(COpenLogFile& file);

    COpenLogFile* FindStdioFile(SkarvelFileHandle handle) const;

    CString m_strFolderPath;
    std::vector<std::unique_ptr<COpenLogFile>> m_vecStdioFile;        // in opening order
    // The same files by handle, so that finding one costs the same however many are open.
    std::unordered_map<SkarvelFileHandle, COpenLogFile*> m_mapStdioFileByHandle;
    mutable COpenLogFile* m_pLastStdioFile = nullptr;  // the file last found; null or open
    std::vector<std::unique_ptr<CEnumLogFileImp>> m_vecEnumLogFile;  // in creation order
    CDeviceTagIDParser m_TagTable;  // held in place: a record's check reads its load count at a fixed offset
    CTimeTextWriter m_TimeTextWriter;  // keeps the time text of the last record
};

}  // namespace skarvel
