// A Windows host of skarvel.dll that needs no C or C++ runtime, so that it can
// be built for either C++ ABI: by clang for Microsoft's (no Windows SDK or
// Microsoft runtime is needed) and by mingw-w64 for GCC's. It writes a log
// folder, calls every operation of the three interfaces on it, checks every
// field of every result, and ends with the line "N passed, M failed".
// Freestanding: its own kernel32 declarations, memset and memcpy, and entry
// point; no exceptions, no run-time type information, stack frames well under
// a page (no stack probes).
#include "skarvel.h"

typedef void* HANDLE;

extern "C" {
// No calling convention is spelled out, so the build's default must be the one kernel32 uses, as
// it is on 64-bit Windows. The types have the widths of the Windows ones: uint32_t for DWORD,
// char16_t for a UTF-16 unit.
__declspec(dllimport) HANDLE GetStdHandle(uint32_t which);
__declspec(dllimport) int WriteFile(HANDLE file, const void* data, uint32_t size, uint32_t* written, void* overlapped);
__declspec(dllimport) HANDLE CreateFileW(const char16_t* path, uint32_t access, uint32_t share, void* security,
                                         uint32_t disposition, uint32_t flags, HANDLE templateFile);
__declspec(dllimport) int CloseHandle(HANDLE handle);
__declspec(dllimport) int CreateDirectoryW(const char16_t* path, void* security);
__declspec(dllimport) int RemoveDirectoryW(const char16_t* path);
__declspec(dllimport) int DeleteFileW(const char16_t* path);
__declspec(dllimport) uint32_t GetFileAttributesW(const char16_t* path);
__declspec(dllimport) uint32_t GetTempPathW(uint32_t size, char16_t* path);
__declspec(dllimport) uint32_t GetCurrentProcessId(void);
__declspec(dllimport) HANDLE LoadLibraryW(const char16_t* name);
__declspec(dllimport) void* GetProcAddress(HANDLE library, const char* name);
__declspec(dllimport) int FreeLibrary(HANDLE library);
// Marked noreturn because HostMain ends with this call and has nothing to return to.
__declspec(dllimport) __declspec(noreturn) void ExitProcess(uint32_t code);

// What the compiler may call for copies and fills. The volatile stores keep
// it from turning these very loops into calls of themselves.
void* memset(void* to, int value, size_t size) {
    volatile unsigned char* p = static_cast<unsigned char*>(to);
    while (size--) *p++ = static_cast<unsigned char>(value);
    // The C contract returns the destination, and calls made by the compiler may rely on that,
    // here and in memcpy.
    return to;
}
void* memcpy(void* to, const void* from, size_t size) {
    volatile unsigned char* p = static_cast<unsigned char*>(to);
    const unsigned char* q = static_cast<const unsigned char*>(from);
    while (size--) *p++ = *q++;
    return to;
}
}

// Each step in a frame of its own, so that none grows to a page.
#define NOINLINE __declspec(noinline)

namespace {

// The cast wraps -11 to 0xFFFFFFF5, the form in which GetStdHandle expects it.
const uint32_t kStdOutput = static_cast<uint32_t>(-11);
const uint32_t kGenericWrite = 0x40000000u;
// An existing file of the same name is emptied rather than refused.
const uint32_t kCreateAlways = 2;
const uint32_t kNoFile = 0xFFFFFFFFu;  // GetFileAttributesW: nothing there

// Both counters are changed in Check alone. HostMain prints them and derives the exit code from
// them.
int g_passed = 0;
int g_failed = 0;

void Print(const char* text) {
    uint32_t length = 0;
    while (text[length] != '\0') ++length;
    // WriteFile needs somewhere to put the count when no overlapped structure is given, even
    // though the count is not used here.
    uint32_t written = 0;
    WriteFile(GetStdHandle(kStdOutput), text, length, &written, nullptr);
}

// Digits are written from the back of the buffer towards the front. For -42, '2' goes to index 22,
// '4' to 21 and '-' to 20, and printing starts there. A 64-bit value takes at most 20 characters
// with its sign, so 24 leave room for the NUL.
void PrintNumber(long value) {
    char digits[24];
    int at = 23;
    digits[at] = '\0';
    const bool negative = value < 0;
    // Negated as an unsigned number, because the lowest long has no positive counterpart and
    // negating it as a long would overflow.
    unsigned long rest = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    // The body runs once before the test, so that 0 prints as "0" and not as nothing.
    do {
        digits[--at] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative) digits[--at] = '-';
    Print(digits + at);
}

// A failure is counted and printed but does not stop the run. A caller that needs the checked
// pointer afterwards has to test it again and return by itself.
void Check(bool ok, const char* what) {
    if (ok) {
        ++g_passed;
        return;
    }
    ++g_failed;
    Print("FAILED: ");
    Print(what);
    Print("\n");
}

bool Same(const char16_t* a, const char16_t* b) {
    // Null equals null and nothing else, so a null result never passes for an expected empty text.
    if (a == nullptr || b == nullptr) return a == b;
    while (*a != 0 && *a == *b) ++a, ++b;
    // The loop stops at the first difference or at the end of a. For "ab" and "abc" it compares
    // the NUL with 'c' and gives false; two ends together give true.
    return *a == *b;
}

size_t Length(const char16_t* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// A path of at most 191 units and its NUL: room for the temporary folder's
// and the names here, small enough to keep a few in one stack frame.
const size_t kPathRoom = 192;
struct Path {
    char16_t text[kPathRoom];
};

// folder + "\" + name, as the library joins them; cut to the room.
Path Join(const char16_t* folder, const char16_t* name) {
    Path path;
    size_t at = 0;
    // The limit keeps two places free, for the backslash and the NUL. A folder of 190 units or
    // more fills 0 to 189, the backslash takes 190, no unit of the name fits, and the NUL takes
    // 191.
    for (size_t i = 0; folder[i] != 0 && at < kPathRoom - 2; ++i) path.text[at++] = folder[i];
    path.text[at++] = u'\\';
    for (size_t i = 0; name[i] != 0 && at < kPathRoom - 1; ++i) path.text[at++] = name[i];
    path.text[at] = 0;
    return path;
}

bool WriteBytes(const char16_t* path, const char* bytes) {
    const HANDLE file = CreateFileW(path, kGenericWrite, 0, nullptr, kCreateAlways, 0, nullptr);
    // CreateFileW reports failure as -1, not as null. Going through intptr_t widens the -1 to the
    // full size of a pointer.
    if (file == reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1))) return false;
    uint32_t length = 0;
    while (bytes[length] != '\0') ++length;
    uint32_t written = 0;
    // A short write counts as a failure too, so a cut file is not mistaken for a complete one.
    const bool ok = WriteFile(file, bytes, length, &written, nullptr) != 0 && written == length;
    // The file was opened with no sharing, so it must be closed before the library can open it.
    CloseHandle(file);
    return ok;
}

// True for a folder as well as a file, which lets HostMain use it to check that the log folder is
// gone.
bool Exists(const char16_t* path) { return GetFileAttributesW(path) != kNoFile; }

// The weekday stands before the day, as in the structure itself, and counts from Sunday as 0.
// Milliseconds have no parameter and must be 0.
bool SameStamp(const SkarvelSystemTime& t, uint16_t year, uint16_t month, uint16_t dayOfWeek, uint16_t day,
               uint16_t hour, uint16_t minute, uint16_t second) {
    return t.wYear == year && t.wMonth == month && t.wDayOfWeek == dayOfWeek && t.wDay == day &&
           t.wHour == hour && t.wMinute == minute && t.wSecond == second && t.wMilliseconds == 0;
}

SkarvelSystemTime Stamp(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute) {
    // The weekday stays 0 although 2016-06-09 is a Thursday, so CheckListing also requires that a
    // window with a wrong weekday is accepted.
    SkarvelSystemTime t = {year, month, 0, day, hour, minute, 0, 0};
    return t;
}

// Fills a record with a mark, so that a field the library leaves alone shows.
void Mark(FileContent& record) {
    // The whole of each field is filled, leaving no NUL. Same still stops in time on an untouched
    // field, because the expected texts do not begin with '#' and differ at the first unit.
    for (int i = 0; i < SKARVEL_FIELD_CHARS; ++i) record.szTagName[i] = record.szValue[i] = record.szTime[i] = u'#';
}

// The three checks share one label, so a failure line names the record but not the field.
void CheckRecord(const FileContent& record, const char16_t* time, const char16_t* tag, const char16_t* value,
                 const char* what) {
    Check(Same(record.szTime, time), what);
    Check(Same(record.szTagName, tag), what);
    Check(Same(record.szValue, value), what);
}

// The folder's files: the tag table, two log files in the window (one of them
// written against another table), one outside it, and the sources of the moves.
const char16_t kTableName[] = u"TagNameIDTable.csv";
// Six hours around the window of 08:30 to 09:30 that CheckListing uses; the next file overlaps
// only its first half hour, and kOutside begins on the following day.
const char16_t kInWindow[] = u"2016-06-09-06-00-00_2016-06-09-12-00-00.csv";
const char16_t kOtherTable[] = u"2016-06-09-08-00-00_2016-06-09-09-00-00.csv";
const char16_t kOutside[] = u"2016-06-10-00-00-00_2016-06-10-06-00-00.csv";
// Never written to disk: the time range is taken from the name alone. Its first part is no stamp,
// its second is one.
const char16_t kHalfName[] = u"x_2016-06-10-00-00-00.csv";
const char16_t kCurrent[] = u"current.csv";
const char16_t kNewTable[] = u"new-table.csv";
const char16_t kSaveFolder[] = u"save";
const char16_t kArchived[] = u"2016-06-09-00-00-00_2016-06-09-01-00-00.csv";
// Never created. CheckRecords uses it as a folder that does not exist, so that a table path below
// it cannot be opened.
const char16_t kMissing[] = u"none.csv";
// The files RemoveFolder deletes from the folder itself. A file added to WriteFolder must be added
// here too, or the folder is not empty at the end and cannot be removed.
const char16_t* const kFiles[] = {kTableName, kInWindow, kOtherTable, kOutside, kCurrent, kNewTable};

NOINLINE bool WriteFolder(const char16_t* folder) {
    // Fails if the folder already exists. Each later step runs only if those before it succeeded,
    // so true means that everything is in place.
    bool ok = CreateDirectoryW(folder, nullptr) != 0;
    // Join returns its path by value; the temporary lives until the end of the full expression, so
    // its text is valid throughout the call. The tag name holds the UTF-8 bytes of U+00FC, which
    // CheckRecords expects back as that one unit.
    ok = ok && WriteBytes(Join(folder, kTableName).text,
                          "2016-06-01\r\n101,Boiler temperature\r\n102,F\xC3\xBCllstand\r\n");
    // The second line names the table the file was written against, and the records follow the
    // column headings. Times are hexadecimal seconds since 1970: 5759F7AC is 1465513900, which is
    // 83500 seconds or 23:11:40 after 2016-06-09 00:00:00 UTC. The last record has no value, for
    // the check of a short line.
    ok = ok && WriteBytes(Join(folder, kInWindow).text,
                          "Unit 1\n2016-06-01\nTime,TagID,Value\n5759F7AC,101,74.8\n575B5480,102,63\n5759F7AC,101,\n");
    ok = ok && WriteBytes(Join(folder, kOtherTable).text, "Unit 1\n2016-05-20\nTime,TagID,Value\n5759F7AC,101,2.45\n");
    ok = ok && WriteBytes(Join(folder, kOutside).text, "Unit 1\n2016-06-01\nTime,TagID,Value\n5759F7AC,101,1\n");
    ok = ok && WriteBytes(Join(folder, kCurrent).text, "Unit 1\n2016-06-01\nTime,TagID,Value\n");
    // Carries the date kOtherTable asks for and another name for tag 101, so a record shows which
    // table translated it.
    ok = ok && WriteBytes(Join(folder, kNewTable).text, "2016-05-20\n101,Kesseltemperatur\n");
    return ok && CreateDirectoryW(Join(folder, kSaveFolder).text, nullptr) != 0;
}

NOINLINE void RemoveFolder(const char16_t* folder) {
    // Results are ignored because some of these files have been moved by then, or were never
    // written if WriteFolder stopped early.
    for (const char16_t* name : kFiles) DeleteFileW(Join(folder, name).text);
    const Path save = Join(folder, kSaveFolder);
    DeleteFileW(Join(save.text, kArchived).text);
    DeleteFileW(Join(save.text, kTableName).text);
    DeleteFileW(Join(save.text, kMissing).text);
    // Windows removes only empty folders, so the files go first, then the inner folder, then the
    // outer one.
    RemoveDirectoryW(save.text);
    DeleteFileW(Join(folder, kMissing).text);
    RemoveDirectoryW(folder);
}

NOINLINE void CheckListing(CSkarvel* parser, const char16_t* folder) {
    TimeInterval window;
    window.stBegin = Stamp(2016, 6, 9, 8, 30);
    window.stEnd = Stamp(2016, 6, 9, 9, 30);
    CEnumLogFile* listing = parser->CreateEnumLogFile(window);
    Check(listing != nullptr, "CreateEnumLogFile gives an enumerator");
    if (listing == nullptr) return;
    // Two files share an instant with the window, in the order the file system yields.
    const Path inWindow = Join(folder, kInWindow), otherTable = Join(folder, kOtherTable);
    // One flag for each path, because the order of the listing is not fixed.
    bool seenInWindow = false, seenOtherTable = false;
    int count = 0;
    // The bound of 10 ends the loop even if the enumerator never returned null.
    for (const char16_t* path = listing->GetFirstFilePath(); path != nullptr && count < 10;
         path = listing->GetNextFilePath(), ++count) {
        seenInWindow = seenInWindow || Same(path, inWindow.text);
        seenOtherTable = seenOtherTable || Same(path, otherTable.text);
    }
    // The count and the two flags together rule out an extra path as well as one file listed
    // twice.
    Check(count == 2 && seenInWindow && seenOtherTable, "the enumerator lists exactly the two files in the window");
    Check(listing->GetNextFilePath() == nullptr, "GetNextFilePath stays null at the end");
    const char16_t* again = listing->GetFirstFilePath();
    Check(Same(again, inWindow.text) || Same(again, otherTable.text), "GetFirstFilePath starts over");
    Check(parser->DestroyEnumLogFile(listing) == SKARVEL_OK, "DestroyEnumLogFile");
    // The pointer is stale by now; the parser has to refuse it as one it no longer holds.
    Check(parser->DestroyEnumLogFile(listing) == SKARVEL_E_ENUM_NOT_REGISTERED, "DestroyEnumLogFile twice");

    TimeInterval backwards;
    backwards.stBegin = window.stEnd;
    backwards.stEnd = window.stBegin;
    Check(parser->CreateEnumLogFile(backwards) == nullptr, "CreateEnumLogFile of a window ending before it begins");
}

NOINLINE void CheckTimeIntervals(CSkarvel* parser, const char16_t* folder) {
    // The slot whose call differs between the ABIs: every field of both halves.
    const Path inWindow = Join(folder, kInWindow);
    // The 32-byte result comes back through a hidden pointer. On 64-bit Windows, Microsoft's ABI
    // passes the object first and that pointer second, and GCC's does the reverse. With the two
    // sides at odds, the result would be written over the parser, which is why GetFolderPath is
    // called again below.
    const TimeInterval range = parser->GetFileTimeInterval(inWindow.text);
    Check(SameStamp(range.stBegin, 2016, 6, 4, 9, 6, 0, 0), "GetFileTimeInterval: begin (a Thursday)");
    Check(SameStamp(range.stEnd, 2016, 6, 4, 9, 12, 0, 0), "GetFileTimeInterval: end");
    // The name is given without a folder and belongs to no file.
    const TimeInterval half = parser->GetFileTimeInterval(kHalfName);
    Check(SameStamp(half.stBegin, 0, 0, 0, 0, 0, 0, 0), "GetFileTimeInterval: a half the name lacks is all zeros");
    Check(SameStamp(half.stEnd, 2016, 6, 5, 10, 0, 0, 0), "GetFileTimeInterval: the half it carries");
    // The call left the parser whole: its next virtual call works.
    Check(Same(parser->GetFolderPath(), folder), "GetFolderPath after GetFileTimeInterval");
}

NOINLINE void CheckRecords(CSkarvel* parser, const char16_t* folder) {
    // Must come before any call that loads the table. The listing and time interval checks that
    // ran earlier must not have loaded it either.
    Check(parser->IsDeviceIDTableReady() == 0, "IsDeviceIDTableReady before the first use");
    Check(Same(parser->GetTableReleaseDate(), u"2016-06-01"), "GetTableReleaseDate loads the folder's table");
    Check(parser->IsDeviceIDTableReady() == 1, "IsDeviceIDTableReady after loading");

    const Path inWindow = Join(folder, kInWindow), otherTable = Join(folder, kOtherTable);
    const Path newTable = Join(folder, kNewTable), missingFolder = Join(folder, kMissing);
    const Path unopenable = Join(missingFolder.text, kTableName);
    const SkarvelFileHandle file = parser->OpenFile(inWindow.text);
    Check(file != nullptr, "OpenFile");
    FileContent record;
    // Marked again before most reads, so that text left by the read before cannot satisfy the
    // checks.
    Mark(record);
    Check(parser->GetFirstRecord(file, record) == SKARVEL_OK, "GetFirstRecord");
    CheckRecord(record, u"2016/06/09 23:11:40", u"Boiler temperature", u"74.8", "first record");
    Mark(record);
    Check(parser->GetNextRecord(file, record) == SKARVEL_OK, "GetNextRecord");
    CheckRecord(record, u"2016/06/11 00:00:00", u"F\u00FCllstand", u"63", "second record");
    Mark(record);
    // The same code as at the end of the file, but here the time and tag are filled in and the
    // value is empty. The marks tell the two cases apart.
    Check(parser->GetNextRecord(file, record) == SKARVEL_E_FAIL, "GetNextRecord of a short line");
    CheckRecord(record, u"2016/06/09 23:11:40", u"Boiler temperature", u"", "short line");
    Mark(record);
    Check(parser->GetNextRecord(file, record) == SKARVEL_E_FAIL, "GetNextRecord at the end");
    Check(record.szTime[0] == u'#' && record.szTagName[0] == u'#' && record.szValue[0] == u'#',
          "the end leaves the record alone");
    Check(parser->GetFirstRecord(file, record) == SKARVEL_OK, "GetFirstRecord starts over");
    CheckRecord(record, u"2016/06/09 23:11:40", u"Boiler temperature", u"74.8", "first record again");

    // A file written against another table reads once that table is loaded.
    const SkarvelFileHandle other = parser->OpenFile(otherTable.text);
    Check(other != nullptr && other != file, "OpenFile of a second file");
    Mark(record);
    // This file names 2016-05-20 while the loaded table is dated 2016-06-01.
    Check(parser->GetFirstRecord(other, record) == SKARVEL_E_RELEASE_DATE_MISMATCH,
          "GetFirstRecord of a file of another table");
    Check(record.szTime[0] == u'#', "a mismatch reads nothing");
    Check(parser->UpdateDeviceTagIDTableParser(newTable.text) == SKARVEL_OK,
          "UpdateDeviceTagIDTableParser");
    Check(Same(parser->GetTableReleaseDate(), u"2016-05-20"), "GetTableReleaseDate of the loaded table");
    Check(parser->GetFirstRecord(other, record) == SKARVEL_OK, "GetFirstRecord after the matching table");
    CheckRecord(record, u"2016/06/09 23:11:40", u"Kesseltemperatur", u"2.45", "record of the other table");
    // One table serves all open files of the parser, so loading the other one shuts out the file
    // that was readable before.
    Check(parser->GetNextRecord(file, record) == SKARVEL_E_RELEASE_DATE_MISMATCH,
          "the first file now differs from the table");

    Check(parser->UpdateDeviceTagIDTableParser(unopenable.text) == SKARVEL_E_FAIL,
          "UpdateDeviceTagIDTableParser of a file that cannot be opened");
    // A failed load also drops the table that was loaded, so the next read has to load the
    // folder's own again.
    Check(parser->IsDeviceIDTableReady() == 0, "IsDeviceIDTableReady after a failed load");
    Check(parser->GetNextRecord(file, record) == SKARVEL_OK, "GetNextRecord reloads the folder's table");
    // This is the record after the last one read, so the refused read above must not have moved
    // the file's position.
    CheckRecord(record, u"2016/06/11 00:00:00", u"F\u00FCllstand", u"63", "record after the reload");

    Check(parser->CloseFile(file) == SKARVEL_OK, "CloseFile");
    Check(parser->CloseFile(file) == SKARVEL_E_HANDLE_NOT_OPEN, "CloseFile twice");
    Check(parser->GetNextRecord(file, record) == SKARVEL_E_FAIL, "GetNextRecord of a closed file");
    Check(parser->CloseFile(other) == SKARVEL_OK, "CloseFile of the second file");
}

NOINLINE void CheckMoves(CSkarvelMgr* manager, const char16_t* folder) {
    const Path save = Join(folder, kSaveFolder);
    const Path current = Join(folder, kCurrent);
    const Path archived = Join(save.text, kArchived);
    // 2016-06-09 00:00:00 and 01:00:00 UTC.
    const char16_t* moved = manager->CreateLogFileByTimeStamp(save.text, current.text, 1465430400u, 1465434000u);
    Check(Same(moved, archived.text), "CreateLogFileByTimeStamp gives the new path");
    Check(Exists(archived.text) && !Exists(current.text), "CreateLogFileByTimeStamp moved the file");
    // The same call again: its source was moved away by the first one.
    moved = manager->CreateLogFileByTimeStamp(save.text, current.text, 1465430400u, 1465434000u);
    Check(Same(moved, u""), "CreateLogFileByTimeStamp of a missing file gives the empty text");

    const Path newTable = Join(folder, kNewTable);
    const Path installed = Join(save.text, kTableName);
    moved = manager->CreateIDTableFileNamePath(save.text, newTable.text);
    // The file arrives under the fixed table name, whatever it was called before.
    Check(Same(moved, installed.text), "CreateIDTableFileNamePath gives the new path");
    Check(Exists(installed.text) && !Exists(newTable.text), "CreateIDTableFileNamePath moved the file");
    moved = manager->CreateIDTableFileNamePath(save.text, newTable.text);
    Check(Same(moved, u""), "CreateIDTableFileNamePath of a missing file gives the empty text");
}

NOINLINE void Run(const char16_t* folder) {
    // These types must match the exported functions exactly, since the casts below silence the
    // compiler.
    typedef CSkarvelMgr* (*CreateFn)();
    typedef void (*DestroyFn)();
    const HANDLE library = LoadLibraryW(u"skarvel.dll");
    Check(library != nullptr, "LoadLibraryW(skarvel.dll)");
    if (library == nullptr) return;
    const CreateFn create = reinterpret_cast<CreateFn>(GetProcAddress(library, "CreateSkarvelMgr"));
    const DestroyFn destroy = reinterpret_cast<DestroyFn>(GetProcAddress(library, "DestroySkarvelMgr"));
    Check(create != nullptr && destroy != nullptr, "the two entry points");
    if (create == nullptr || destroy == nullptr) return;

    CSkarvelMgr* manager = create();
    Check(manager != nullptr && create() == manager, "CreateSkarvelMgr gives the one manager");
    CSkarvel* parser = manager->AddFileParser(folder);
    Check(parser != nullptr, "AddFileParser");
    if (manager == nullptr || parser == nullptr) return;
    Check(manager->AddFileParser(folder) == parser, "AddFileParser of the same folder");
    Check(Same(parser->GetFolderPath(), folder), "GetFolderPath");
    Check(Length(parser->GetFolderPath()) == Length(folder), "GetFolderPath keeps the text as given");

    // CheckMoves has to come last: it moves new-table.csv out of the folder, and CheckRecords
    // loads that file.
    CheckListing(parser, folder);
    CheckTimeIntervals(parser, folder);
    CheckRecords(parser, folder);
    CheckMoves(manager, folder);

    Check(manager->RemoveFileParser(parser) == SKARVEL_OK, "RemoveFileParser");
    Check(manager->RemoveFileParser(parser) == SKARVEL_E_PARSER_NOT_REGISTERED, "RemoveFileParser twice");
    // A parser left open is destroyed with the manager.
    Check(manager->AddFileParser(folder) != nullptr, "AddFileParser after the removal");
    destroy();
    // A second call with no manager left must do no harm.
    destroy();
    Check(create() != nullptr, "CreateSkarvelMgr after DestroySkarvelMgr");
    // Before FreeLibrary, because the manager's code lies in the library and is gone once that is
    // unloaded.
    destroy();
    FreeLibrary(library);
}

}  // namespace

// The linker has to be given this function as the entry point. No runtime start-up has run before
// it.
extern "C" void HostMain(void) {
    // A fresh folder under the temporary folder, named by the process.
    char16_t temp[kPathRoom];
    uint32_t length = GetTempPathW(kPathRoom, temp);
    // 0 means failure, and a value above the room means the path did not fit. Below 100 the
    // longest path used also fits: 99 units, a backslash, 36 for the folder name, 5 for "\save"
    // and 44 for "\" and the archived name make 185 of 191.
    Check(length > 0 && length < 100, "GetTempPathW");
    if (length > 0 && length < 100) {
        // Join adds a backslash of its own, so the one Windows puts at the end is taken off.
        if (temp[length - 1] == u'\\') temp[--length] = 0;
        char16_t name[40] = u"skarvel-freestanding-host-";
        size_t at = Length(name);
        // The digits come out last first, so process 1234 gives "4321", still one name per
        // process. At most 10 digits follow the 26 units of the prefix, which with the NUL is 37
        // of 40.
        for (uint32_t id = GetCurrentProcessId(); id != 0; id /= 10) name[at++] = static_cast<char16_t>(u'0' + id % 10);
        name[at] = 0;
        const Path folder = Join(temp, name);
        const bool written = WriteFolder(folder.text);
        Check(written, "the log folder is written");
        if (written) Run(folder.text);
        // Runs even if WriteFolder failed, to clear away what it had written up to then.
        RemoveFolder(folder.text);
        Check(!Exists(folder.text), "the log folder is removed");
    }
    PrintNumber(g_passed);
    Print(" passed, ");
    PrintNumber(g_failed);
    Print(" failed\n");
    // At least one check must have passed, so a run that checked nothing does not count as a
    // success.
    ExitProcess(g_failed == 0 && g_passed > 0 ? 0 : 1);
}
