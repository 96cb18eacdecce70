/* skarvel: reads the log folders of a data-logging application.
 *
 * A host obtains the one manager with CreateSkarvelMgr, registers a parser per
 * log folder, and through it lists log files by time, reads their records and
 * loads the folder's tag name table. DestroySkarvelMgr releases everything.
 *
 * The contract with the host:
 *  - The order of the operations in each interface is binding: hosts reach
 *    them by their slot in the virtual table. Operations are only ever added
 *    behind the last one.
 *  - Objects are destroyed only by their owners through the operations below
 *    (the manager owns parsers, a parser owns its files and enumerators);
 *    a host never deletes a pointer it was given.
 *  - Texts are NUL-terminated UTF-16. A returned text stays valid until the
 *    same operation is called again on the same object or its owner destroys it.
 *  - Calls come from one thread at a time.
 *  - On Windows no C++ exception leaves the DLL: an operation that runs out of
 *    memory or meets an error of the system returns its failure value and the
 *    object stays usable. Elsewhere std::bad_alloc and std::system_error reach the host.
 *
 * The header is plain C++11 and needs nothing but <stdint.h>.
 */
#ifndef SKARVEL_H
#define SKARVEL_H

#include <stddef.h>
#include <stdint.h>

/* Result codes. */
static const int32_t SKARVEL_OK = 0;
static const int32_t SKARVEL_E_FAIL = static_cast<int32_t>(0x80004005u);
static const int32_t SKARVEL_E_PARSER_NOT_REGISTERED = static_cast<int32_t>(0x80000001u);
static const int32_t SKARVEL_E_HANDLE_NOT_OPEN = static_cast<int32_t>(0x80000002u);
static const int32_t SKARVEL_E_ENUM_NOT_REGISTERED = static_cast<int32_t>(0x80000003u);
static const int32_t SKARVEL_E_RELEASE_DATE_MISMATCH = static_cast<int32_t>(0x80000004u);

/* Room of each FileContent buffer: 260 UTF-16 units and the NUL. */
#define SKARVEL_FIELD_CHARS 261

/* A calendar date and time, field for field the layout of the Windows SYSTEMTIME. */
struct SkarvelSystemTime {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek; /* 0 Sunday .. 6 Saturday */
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

/* A time window, or the range a log file's name carries. */
struct TimeInterval {
    SkarvelSystemTime stBegin;
    SkarvelSystemTime stEnd;
};

/* One record: tag name, value and time text ("yyyy/mm/dd hh:mm:ss"). */
struct FileContent {
    char16_t szTagName[SKARVEL_FIELD_CHARS];
    char16_t szValue[SKARVEL_FIELD_CHARS];
    char16_t szTime[SKARVEL_FIELD_CHARS];
};

static_assert(sizeof(SkarvelSystemTime) == 16, "SkarvelSystemTime is 16 bytes");
static_assert(sizeof(TimeInterval) == 32, "TimeInterval is 32 bytes");
static_assert(offsetof(TimeInterval, stEnd) == 16, "stEnd follows stBegin");
static_assert(sizeof(FileContent) == 1566, "FileContent is 1566 bytes");
static_assert(offsetof(FileContent, szValue) == 522, "szValue follows szTagName");
static_assert(offsetof(FileContent, szTime) == 1044, "szTime follows szValue");

/* The handle of an open log file: pointer-sized, never null while open. */
typedef void* SkarvelFileHandle;

/* Lists the log files of a folder whose names overlap a time window. */
class CEnumLogFile {
public:
    /* Starts the search over; the path of the first matching file, or null. */
    virtual const char16_t* GetFirstFilePath() = 0;
    /* The path of the next matching file, or null at the end. */
    virtual const char16_t* GetNextFilePath() = 0;

protected:
    ~CEnumLogFile() {}
};

/* The parser of one log folder. */
class CSkarvel {
public:
    /* An enumerator over the folder for the window, or null when begin > end. */
    virtual CEnumLogFile* CreateEnumLogFile(TimeInterval TimeInfo) = 0;
    /* 0, or SKARVEL_E_ENUM_NOT_REGISTERED. */
    virtual int32_t DestroyEnumLogFile(CEnumLogFile* pEnumLogFile) = 0;
    /* The folder path exactly as registered. */
    virtual const char16_t* GetFolderPath() = 0;
    /* The begin and end stamps a log file's name carries; all zeros for a half it lacks. */
#if defined(_WIN64) && !defined(_MSC_VER)
    /* The slot takes Microsoft's x64 call: this, the result's pointer, the path.
     * GCC's ABI would pass the result's pointer before this, so GCC-ABI compilers see
     * the slot with that pointer written out; the inline keeps the usual form to call. */
#define SKARVEL_EXPLICIT_STRUCT_RETURN 1
    virtual TimeInterval* GetFileTimeInterval(TimeInterval* pResult, const char16_t* FilePath) = 0;
    TimeInterval GetFileTimeInterval(const char16_t* FilePath) {
        TimeInterval result;
        return *GetFileTimeInterval(&result, FilePath);
    }
#else
    virtual TimeInterval GetFileTimeInterval(const char16_t* FilePath) = 0;
#endif
    /* Opens a log file for reading (created empty when missing); null on failure. */
    virtual SkarvelFileHandle OpenFile(const char16_t* FilePath) = 0;
    /* Rewinds the file, reads its header lines and its first record. */
    virtual int32_t GetFirstRecord(SkarvelFileHandle handle, FileContent& FileData) = 0;
    /* Reads the next record: 0; SKARVEL_E_FAIL at the end, on a short line or for
     * a handle not open here; SKARVEL_E_RELEASE_DATE_MISMATCH. */
    virtual int32_t GetNextRecord(SkarvelFileHandle handle, FileContent& FileData) = 0;
    /* 0, or SKARVEL_E_HANDLE_NOT_OPEN. */
    virtual int32_t CloseFile(SkarvelFileHandle handle) = 0;
    /* The tag name table's release date, loading the folder's table on first use. */
    virtual const char16_t* GetTableReleaseDate() = 0;
    /* Loads the tag name table from a file: 0, or SKARVEL_E_FAIL when it cannot be opened. */
    virtual int32_t UpdateDeviceTagIDTableParser(const char16_t* FilePath) = 0;
    /* 1 when the tag name table is loaded, else 0. */
    virtual int32_t IsDeviceIDTableReady() = 0;

protected:
    ~CSkarvel() {}
};

/* The one manager: a registry of parsers and the archiving operations. */
class CSkarvelMgr {
public:
    /* The parser registered for exactly this folder text, created when there is none. */
    virtual CSkarvel* AddFileParser(const char16_t* FolderPath) = 0;
    /* Destroys a registered parser: 0, or SKARVEL_E_PARSER_NOT_REGISTERED. */
    virtual int32_t RemoveFileParser(CSkarvel* pParser) = 0;
    /* Moves a log file into SaveFolderPath under a name built from the two UTC
     * counts; the new path, or the empty text when nothing was moved. */
    virtual const char16_t* CreateLogFileByTimeStamp(const char16_t* SaveFolderPath,
                                                     const char16_t* SourceFilePath,
                                                     uint32_t dwCreatTime,
                                                     uint32_t dwLastModifyTime) = 0;
    /* Moves a tag name table file into SaveFolderPath as its table file; the new
     * path, or the empty text when nothing was moved. */
    virtual const char16_t* CreateIDTableFileNamePath(const char16_t* SaveFolderPath,
                                                      const char16_t* SourceFilePath) = 0;

protected:
    ~CSkarvelMgr() {}
};

extern "C" {
/* Returns the manager, creating it when none exists. */
CSkarvelMgr* CreateSkarvelMgr(void);
/* Destroys the manager and everything it owns; does nothing when none exists. */
void DestroySkarvelMgr(void);
}

#endif /* SKARVEL_H */
