// Moving a file on Windows: another spelling of the same file, what the
// system's faults become in the move's operations, the calls between volumes
// and what the copy keeps, and a file in use, which Windows lets nobody remove
// or rename. The move's own steps and faults are file_move_test.cpp's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_move.h"
#include "platform/file_move_primitives.h"
#include "platform/file_move_test.h"
#include "platform/stdio_file.h"
#include "platform/win32/syscalls.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using os::MoveFileOver;
using os::MoveResult;
using test::ListFolder;
using test::ReadFile;
using test::U16;
using test::WriteFile;
using Names = std::vector<std::string>;

LPCWSTR Wide(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

// More than one copy block, and not a multiple of it.
std::string LargeContent() {
    std::string content;
    for (int i = 0; content.size() < 700 * 1000; ++i) content += std::to_string(i) + ",tag,value\n";
    return content;
}

std::string BaseName(LPCWSTR path) {
    const std::string text = test::U8(reinterpret_cast<const char16_t*>(path));
    const std::string name = text.substr(text.find_last_of("\\/") + 1);
    return name[0] == '.' ? "<temporary>" : name;  // the copy's own name starts with a dot
}

// Faults put into the calls that the move makes.
struct Injected {
    std::u16string crossVolume;  // a move from this path fails as one between volumes
    std::string failing;         // the call that fails: create, read, write, flush, close or move
    int writes = 0;
    Names log;                   // flush, move and remove calls, in order
};
Injected g_injected;

HANDLE WINAPI InjectedOpen(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                           DWORD disposition, DWORD flags, HANDLE templateFile) {
    if (disposition == CREATE_NEW && g_injected.failing == "create") {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return os::sys::Real().open(path, access, share, security, disposition, flags, templateFile);
}

BOOL WINAPI InjectedRead(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    if (g_injected.failing == "read") {
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    return os::sys::Real().read(file, buffer, size, got, overlapped);
}

// A failing write goes half-way first: one short write, then the disk is full.
BOOL WINAPI InjectedWrite(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    if (g_injected.failing == "write") {
        if (g_injected.writes++ > 0) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        size = std::min<DWORD>(size, 1000);
    }
    return os::sys::Real().write(file, buffer, size, written, overlapped);
}

BOOL WINAPI InjectedFlush(HANDLE file) {
    g_injected.log.push_back("flush");
    if (g_injected.failing == "flush") {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return os::sys::Real().flush(file);
}

BOOL WINAPI InjectedClose(HANDLE file) {
    const BOOL result = os::sys::Real().close(file);
    if (g_injected.failing != "close") return result;
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
}

BOOL WINAPI InjectedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
    g_injected.log.push_back("move " + BaseName(from) + " " + BaseName(to));
    if (reinterpret_cast<const char16_t*>(from) == g_injected.crossVolume) {
        SetLastError(ERROR_NOT_SAME_DEVICE);
        return FALSE;
    }
    if (g_injected.failing == "move") {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return os::sys::Real().move(from, to, flags);
}

BOOL WINAPI InjectedRemove(LPCWSTR path) {
    g_injected.log.push_back("remove " + BaseName(path));
    return os::sys::Real().remove(path);
}

class FileMoveOnWindows : public test::MoveFolders {
protected:
    ~FileMoveOnWindows() override {
        os::sys::Table() = os::sys::Real();
        g_injected = Injected{};
    }

    // Routes the calls through the injected faults, the move of the source
    // failing as one between volumes.
    void Inject(const std::string& failing = "") {
        g_injected = Injected{};
        g_injected.crossVolume = U16(source);
        g_injected.failing = failing;
        os::sys::Table() = {InjectedOpen,  InjectedRead,  InjectedWrite, InjectedFlush,
                            InjectedMove,  InjectedClose, InjectedRemove};
    }
};

TEST_F(FileMoveOnWindows, AnotherSpellingOfTheSourceStaysInPlace) {
    WriteFile(target, "itself\n");
    ASSERT_TRUE(CreateHardLinkW(Wide(U16(to + "\\linked.csv")), Wide(U16(target)), nullptr));
    // Letter case does not tell names apart on Windows.
    for (const std::string& same : {target, to + "\\.\\archived.csv", to + "\\ARCHIVED.CSV", to + "\\linked.csv"}) {
        SCOPED_TRACE(same);
        EXPECT_EQ(MoveFileOver(U16(same), U16(target)), MoveResult::AlreadyInPlace);
        EXPECT_EQ(ReadFile(target), "itself\n");
        EXPECT_EQ(ListFolder(to), (Names{"archived.csv", "linked.csv"}));
    }
}

TEST_F(FileMoveOnWindows, BetweenVolumesTheCopyIsFlushedKeepsItsTimesAndThenTheSourceGoes) {
    const std::string content = LargeContent();
    WriteFile(source, content);
    WriteFile(target, "old\n");
    FILETIME written;
    written.dwLowDateTime = 0x12345678;
    written.dwHighDateTime = 0x01D1BCB1;  // in 2016
    {
        const HANDLE file = CreateFileW(Wide(U16(source)), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
        CloseHandle(file);
    }
    Inject();

    EXPECT_EQ(MoveFileOver(U16(source), U16(target)), MoveResult::Moved);
    EXPECT_EQ(ReadFile(target), content);
    EXPECT_EQ(ListFolder(from), Names{});
    EXPECT_EQ(ListFolder(to), Names{"archived.csv"});
    EXPECT_EQ(g_injected.log, (Names{"move current.csv archived.csv", "flush", "move <temporary> archived.csv",
                                     "remove current.csv"}));
    WIN32_FILE_ATTRIBUTE_DATA info;
    ASSERT_TRUE(GetFileAttributesExW(Wide(U16(target)), GetFileExInfoStandard, &info));
    EXPECT_EQ(info.ftLastWriteTime.dwHighDateTime, written.dwHighDateTime);
    EXPECT_EQ(info.ftLastWriteTime.dwLowDateTime, written.dwLowDateTime);
}

TEST_F(FileMoveOnWindows, EachSystemFaultComesBackAsTheFailureOfItsOperation) {
    os::MovePrimitives& calls = os::NativeMovePrimitives();
    const std::string content(3000, 'x');
    WriteFile(source, content);
    os::FileMetadata metadata;
    const os::NativeFile file = calls.OpenToCopy(U16(source), metadata);
    ASSERT_NE(file, os::kNoFile);
    os::NativeFile copy = os::kNoFile;
    ASSERT_EQ(calls.CreateNew(U16(target), copy), os::CreateResult::Created);
    os::NativeFile none = os::kNoFile;
    char buffer[2000];

    Inject("read");
    EXPECT_EQ(calls.Read(file, buffer, sizeof buffer), std::nullopt);
    Inject("write");  // one short write, then the disk is full
    EXPECT_EQ(calls.Write(copy, buffer, sizeof buffer), 1000u);
    EXPECT_EQ(calls.Write(copy, buffer, sizeof buffer), 0u);
    Inject("flush");
    EXPECT_FALSE(calls.Flush(copy));
    Inject("create");
    EXPECT_EQ(calls.CreateNew(U16(to + "\\other.csv"), none), os::CreateResult::Failed);
    Inject("move");
    EXPECT_EQ(calls.RenameOver(U16(from + "\\missing.csv"), U16(to + "\\other.csv")), os::RenameResult::Failed);
    EXPECT_EQ(calls.RenameOver(U16(source), U16(target)), os::RenameResult::OtherVolume);
    Inject("close");
    EXPECT_FALSE(calls.Close(copy));
    EXPECT_FALSE(calls.Close(file));
    EXPECT_EQ(ReadFile(source), content);
    EXPECT_EQ(ListFolder(to), Names{"archived.csv"});

    // A disk that fills during a copy between volumes: the system's own calls
    // remove the part of the copy, and the source stays.
    const std::string written = ReadFile(target);
    Inject("write");
    EXPECT_EQ(MoveFileOver(U16(source), U16(target)), MoveResult::NotMoved);
    EXPECT_EQ(ReadFile(source), content);
    EXPECT_EQ(ReadFile(target), written);
    EXPECT_EQ(ListFolder(to), Names{"archived.csv"});
}

TEST_F(FileMoveOnWindows, AFileInUseIsNotMovedButMayBeCopied) {
    WriteFile(source, "in use\n");
    CStdioFile open;
    ASSERT_TRUE(open.Open(U16(source)));
    EXPECT_EQ(MoveFileOver(U16(source), U16(target)), MoveResult::NotMoved);
    EXPECT_EQ(ListFolder(from), Names{"current.csv"});
    EXPECT_EQ(ListFolder(to), Names{});

    // Between volumes the copy lands; the source cannot go while it is open.
    Inject();
    EXPECT_EQ(MoveFileOver(U16(source), U16(target)), MoveResult::Moved);
    EXPECT_EQ(ReadFile(target), "in use\n");
    EXPECT_EQ(ReadFile(source), "in use\n");
    EXPECT_EQ(ListFolder(to), Names{"archived.csv"});
}

}  // namespace
}  // namespace skarvel
