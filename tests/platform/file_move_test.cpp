// The move of platform/file_move.cpp. One suite runs over an in-memory file
// system and over this system's own operations: what both can show (a rename
// within one volume, what is refused). The steps of a move between volumes and
// a fault at each of them are shown once, over the in-memory file system.
#include "platform/file_move.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_move_fake.h"
#include "platform/file_move_primitives.h"
#include "support/test_support.h"

namespace skarvel {
namespace {

using os::MoveResult;
using test::FakeFileSystem;
using test::U16;
using Names = std::vector<std::string>;

// Files to move, in a fresh folder on one volume, over some file operations.
class MoveWorld {
public:
    // The worlds are held and deleted as std::unique_ptr<MoveWorld>, so the destructor has to be
    // virtual for the derived world's files or folder to be released.
    virtual ~MoveWorld() = default;
    virtual os::MovePrimitives& Primitives() = 0;
    // The path of relative ("from/current.csv") in the world's folder.
    virtual std::string Path(const std::string& relative) = 0;
    virtual void MakeFolder(const std::string& path) = 0;
    virtual void Write(const std::string& path, const std::string& content) = 0;
    // The content of a file; nullopt when there is none.
    virtual std::optional<std::string> Read(const std::string& path) = 0;
    virtual Names List(const std::string& folder) = 0;

    // Both worlds run the same MoveFileOver; only the operations under it differ. The paths are
    // std::string, not C strings, so one with a NUL inside is not cut short on its way here.
    MoveResult Move(const std::string& source, const std::string& target) {
        return os::MoveFileOver(U16(source), U16(target), Primitives());
    }
};

// The primitives handed to the move and the helpers that set up and check files all work on the
// one m_files, so each sees at once what the other did.
class InMemory final : public MoveWorld {
public:
    InMemory() {
        m_files.MakeFolder("/a");
        m_files.MakeFolder("/a/test");
    }
    os::MovePrimitives& Primitives() override { return m_files; }
    std::string Path(const std::string& relative) override { return "/a/test/" + relative; }
    void MakeFolder(const std::string& path) override { m_files.MakeFolder(path); }
    void Write(const std::string& path, const std::string& content) override { m_files.WriteFile(path, content); }
    std::optional<std::string> Read(const std::string& path) override { return m_files.ReadFile(path); }
    Names List(const std::string& folder) override { return m_files.List(folder); }

private:
    FakeFileSystem m_files;
};

// The move works through the native primitives, while the files are written, read and listed by
// the test support's own functions, so a result is not checked with the operations that produced
// it.
class ThisSystem final : public MoveWorld {
public:
    os::MovePrimitives& Primitives() override { return os::NativeMovePrimitives(); }
    std::string Path(const std::string& relative) override { return m_dir / relative; }
    void MakeFolder(const std::string& path) override { test::MakeDir(path); }
    void Write(const std::string& path, const std::string& content) override { test::WriteFile(path, content); }
    std::optional<std::string> Read(const std::string& path) override {
        // A missing file has to come back as nullopt, as the interface promises, before ReadFile
        // is asked for its content.
        if (!test::FileExists(path)) return std::nullopt;
        return test::ReadFile(path);
    }
    Names List(const std::string& folder) override { return test::ListFolder(folder); }

private:
    test::TempDir m_dir;
};

// How the suite's worlds are made, and the name each run of the suite has.
struct WorldMaker {
    const char* name;
    // A function and not a finished world: the parameter is shared by all tests of the suite, and
    // each test calls it to get a world of its own with no files left from another.
    std::unique_ptr<MoveWorld> (*make)();

    // GoogleTest finds this by argument-dependent lookup when it prints the parameter; otherwise
    // it would show the raw bytes of the struct.
    friend void PrintTo(const WorldMaker& maker, std::ostream* out) { *out << maker.name; }
};

class FileMove : public testing::TestWithParam<WorldMaker> {
protected:
    // The members below are initialized before this body runs, so the world and both folder paths
    // are ready here.
    FileMove() {
        world->MakeFolder(from);
        world->MakeFolder(to);
    }

    // Has to stay the first member: from and to ask it for their paths, source and target are
    // built from those, and members are initialized in the order of declaration.
    const std::unique_ptr<MoveWorld> world = GetParam().make();
    const std::string from = world->Path("from");
    const std::string to = world->Path("to");
    const std::string source = from + "/current.csv";
    const std::string target = to + "/archived.csv";
};

// One instance per world gives a plain function whose address fits WorldMaker::make.
template <class World>
std::unique_ptr<MoveWorld> Make() {
    return std::make_unique<World>();
}

// The lambda makes the world's name the end of each test's name, as in
// Operations/FileMove.RenamesWithinOneVolumeOverAnyTarget/InMemory. GoogleTest requires these
// names to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Operations, FileMove,
                         testing::Values(WorldMaker{"InMemory", &Make<InMemory>},
                                         WorldMaker{"ThisSystem", &Make<ThisSystem>}),
                         [](const testing::TestParamInfo<WorldMaker>& made) { return std::string(made.param.name); });

TEST_P(FileMove, RenamesWithinOneVolumeOverAnyTarget) {
    // The order matters, because both rounds share one world: the first needs the target's name to
    // be free, and its move leaves a file there.
    for (const bool targetExists : {false, true}) {
        SCOPED_TRACE(targetExists ? "over an existing target" : "to a new name");
        world->Write(source, "new\n");
        // The old content is longer than the new, 12 bytes against 4, so a target written over in
        // place without being cut would show a leftover tail.
        if (targetExists) world->Write(target, "old, longer\n");
        EXPECT_EQ(world->Move(source, target), MoveResult::Moved);
        EXPECT_EQ(world->Read(target), "new\n");
        EXPECT_EQ(world->List(from), Names{});
        EXPECT_EQ(world->List(to), Names{"archived.csv"});
    }
}

TEST_P(FileMove, WhatCannotBeMovedStaysAsItWas) {
    world->Write(source, "kept\n");
    world->Write(target, "old\n");
    world->MakeFolder(from + "/folder");
    world->Write(from + "/folder/inside.csv", "inside\n");
    world->MakeFolder(to + "/folder");
    // All cases run in one world, one after another, so each relies on the ones before it having
    // changed nothing. The NUL cases would succeed if a path were cut at the NUL: the first would
    // name the existing source, the second the free name "/new". The length 9 is given because a
    // string built from the literal alone would end after "/new".
    const struct {
        const char* what;
        std::string source, target;
    } cases[] = {
        {"missing source", from + "/missing.csv", target},
        {"empty source", "", target},
        {"source is a folder", from + "/folder", to + "/new.csv"},
        {"save folder missing", source, world->Path("missing/archived.csv")},
        {"folder at the target", source, to + "/folder"},
        {"empty target", source, ""},
        {"NUL in the source", source + std::string(1, '\0'), target},
        {"NUL in the target", source, to + std::string("/new\0.csv", 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(world->Move(c.source, c.target), MoveResult::NotMoved);
        EXPECT_EQ(world->Read(source), "kept\n");
        EXPECT_EQ(world->Read(from + "/folder/inside.csv"), "inside\n");
        EXPECT_EQ(world->Read(target), "old\n");
        // The list needs its own parentheses, since the preprocessor would take the comma inside
        // the braces for one between macro arguments.
        EXPECT_EQ(world->List(to), (Names{"archived.csv", "folder"}));
        EXPECT_EQ(world->List(to + "/folder"), Names{});
    }
}

TEST_P(FileMove, ASourceThatIsTheTargetStaysInPlace) {
    world->Write(target, "itself\n");
    // A result of its own, neither Moved nor NotMoved, tells the caller that nothing had to be
    // done.
    EXPECT_EQ(world->Move(target, target), MoveResult::AlreadyInPlace);
    EXPECT_EQ(world->Read(target), "itself\n");
    EXPECT_EQ(world->List(to), Names{"archived.csv"});
}

// What each set of operations answers, as file_move_primitives.h says.
TEST_P(FileMove, TheOperationsAnswerAsTheSeamSays) {
    os::MovePrimitives& calls = world->Primitives();
    world->Write(source, "content\n");
    world->Write(from + "/other.csv", "other\n");
    using Kind = os::FileIdentity::Kind;
    const os::FileIdentity file = calls.Identify(U16(source));
    EXPECT_EQ(file.kind, Kind::File);
    EXPECT_TRUE(file.SameFileAs(calls.Identify(U16(source))));
    EXPECT_FALSE(file.SameFileAs(calls.Identify(U16(from + "/other.csv"))));
    EXPECT_EQ(calls.Identify(U16(from)).kind, Kind::Folder);
    EXPECT_EQ(calls.Identify(U16(from + "/missing.csv")).kind, Kind::None);
    // Two missing files both have the kind None, yet must not pass for the same file.
    EXPECT_FALSE(calls.Identify(U16(from + "/missing.csv")).SameFileAs(calls.Identify(U16(to + "/missing.csv"))));

    os::FileMetadata metadata;
    EXPECT_EQ(calls.OpenToCopy(U16(from + "/missing.csv"), metadata), os::kNoFile);
    EXPECT_EQ(calls.OpenToCopy(U16(from), metadata), os::kNoFile);
    const os::NativeFile reading = calls.OpenToCopy(U16(source), metadata);
    ASSERT_NE(reading, os::kNoFile);
    char buffer[64];
    // The 8 bytes of "content\n" fit the buffer and come in one read. The next read gives 0, which
    // means the end of the file and not a failure.
    EXPECT_EQ(calls.Read(reading, buffer, sizeof buffer), 8u);
    EXPECT_EQ(calls.Read(reading, buffer, sizeof buffer), 0u);
    EXPECT_TRUE(calls.Close(reading));

    os::NativeFile writing = os::kNoFile;
    // A name that is taken is told apart from a folder that is missing: only for the first is it
    // worth trying another name.
    EXPECT_EQ(calls.CreateNew(U16(source), writing), os::CreateResult::NameTaken);
    EXPECT_EQ(calls.CreateNew(U16(world->Path("missing/new.csv")), writing), os::CreateResult::Failed);
    ASSERT_EQ(calls.CreateNew(U16(to + "/new.csv"), writing), os::CreateResult::Created);
    EXPECT_EQ(calls.Write(writing, "written\n", 8), 8u);
    EXPECT_TRUE(calls.Flush(writing));
    EXPECT_TRUE(calls.Close(writing));
    EXPECT_EQ(world->Read(to + "/new.csv"), "written\n");

    EXPECT_EQ(calls.RenameOver(U16(from + "/missing.csv"), U16(target)), os::RenameResult::Failed);
    // The target of this rename exists and holds "content\n"; it is replaced, not refused.
    EXPECT_EQ(calls.RenameOver(U16(to + "/new.csv"), U16(source)), os::RenameResult::Renamed);
    EXPECT_EQ(world->Read(source), "written\n");
    EXPECT_TRUE(calls.Remove(U16(from + "/other.csv")));
    EXPECT_FALSE(calls.Remove(U16(from + "/other.csv")));
    EXPECT_EQ(world->List(from), Names{"current.csv"});
    // new.csv was renamed away, and the failed rename above left nothing under the target's name.
    EXPECT_EQ(world->List(to), Names{});
}

// More than two copy blocks, and not a multiple of one.
std::string LargeContent() {
    std::string content;
    // The numbered lines differ from each other, so a block that is lost, repeated or out of place
    // changes the content. The loop stops at the first line end at or past 600000 bytes, which
    // gives 600010.
    for (int i = 0; content.size() < 600 * 1000; ++i) content += std::to_string(i) + ",tag,value\n";
    return content;
}

// Both paths are at namespace scope so that lambdas without captures can use them, as the table of
// changes further down needs.
const std::string kSource = "/a/from/current.csv";
const std::string kTarget = "/b/to/archived.csv";

// A source on volume a and an existing target on volume b.
void PutFilesOnTwoVolumes(FakeFileSystem& files, const std::string& content) {
    for (const char* folder : {"/a", "/a/from", "/b", "/b/to"}) files.MakeFolder(folder);
    os::FileMetadata metadata;
    // No two times are alike, and their nanoseconds include both ends of the range, 0 and
    // 999999999, so swapped times or dropped fractions are noticed.
    metadata.attributes = 0640;
    metadata.created = {1464855532, 5};
    metadata.accessed = {1464859132, 0};
    metadata.modified = {1464862732, 999999999};
    files.WriteFile(kSource, content, metadata);
    files.WriteFile(kTarget, "old\n");
}

MoveResult MoveBetweenVolumes(FakeFileSystem& files) { return os::MoveFileOver(U16(kSource), U16(kTarget), files); }

// Compares field by field, nanoseconds included. A field added to FileMetadata has to be added
// here too, or its loss goes unseen.
bool SameMetadata(const os::FileMetadata& a, const os::FileMetadata& b) {
    auto same = [](const os::FileMetadata::Time& x, const os::FileMetadata::Time& y) {
        return x.seconds == y.seconds && x.nanoseconds == y.nanoseconds;
    };
    return a.attributes == b.attributes && same(a.created, b.created) && same(a.accessed, b.accessed) &&
           same(a.modified, b.modified);
}

bool IsReadOrWrite(const std::string& step) { return step.starts_with("read ") || step.starts_with("write "); }

TEST(FileMoveBetweenVolumes, TheSourceGoesOnlyAfterTheFlushedCopyIsInPlace) {
    const std::string content = LargeContent();
    FakeFileSystem files;
    PutFilesOnTwoVolumes(files, content);
    // Reads and writes that move less than they were asked to.
    files.maxRead = 100 * 1000;
    // A full read of 100000 bytes does not fit one write, so the rest has to be written from where
    // the short write ended.
    files.maxWrite = 70 * 1000;
    // Copied before the move, because the source and its metadata are gone afterwards.
    const os::FileMetadata kept = *files.MetadataOf(kSource);

    EXPECT_EQ(MoveBetweenVolumes(files), MoveResult::Moved);
    EXPECT_EQ(files.ReadFile(kTarget), content);
    EXPECT_TRUE(SameMetadata(*files.MetadataOf(kTarget), kept));
    EXPECT_EQ(files.List("/a/from"), Names{});
    EXPECT_EQ(files.List("/b/to"), Names{"archived.csv"});
    EXPECT_EQ(files.OpenFiles(), 0u);

    Names steps;
    size_t reads = 0, writes = 0;
    // Reads and writes are only counted, since their number depends on the sizes above; the other
    // steps are kept in order. So steps.back() is the last step that was neither a read nor a
    // write.
    for (const std::string& step : files.log) {
        if (!IsReadOrWrite(step)) steps.push_back(step);
        // Each read and write comes between the creation of the copy and its metadata.
        else if (steps.back() != "create <temporary>") ADD_FAILURE() << step << " after " << steps.back();
        reads += step.starts_with("read ");
        writes += step.starts_with("write ");
    }
    // The first rename fails because the volumes differ, and the copy begins. It is flushed and
    // closed before it takes the target's name, and the source is removed last, so at each point
    // the source or the target holds the whole content.
    EXPECT_EQ(steps, (Names{"identify current.csv", "identify archived.csv", "rename current.csv archived.csv",
                            "open current.csv", "create <temporary>", "keep metadata <temporary>",
                            "flush <temporary>", "close <temporary>", "close current.csv",
                            "rename <temporary> archived.csv", "keep metadata in place archived.csv",
                            "sync folder /b/to/", "remove current.csv"}));
    // Read to the end, which reads nothing, and written on after each short write.
    EXPECT_EQ(reads, content.size() / files.maxRead + 2);
    // The 600010 bytes take 8 reads: six of 100000, one of 10 and one of nothing. At no more than
    // 70000 bytes each, at least 9 writes are needed.
    EXPECT_GT(writes, reads);
    // The copy is made beside the target, hidden, under a name no log file search takes.
    ASSERT_EQ(files.created.size(), 1u);
    // Being in the target's folder keeps the last rename within one volume, where it can replace
    // the target in one step.
    EXPECT_TRUE(files.created[0].starts_with("/b/to/.archived.csv.4242-")) << files.created[0];
    EXPECT_TRUE(files.created[0].ends_with(".tmp")) << files.created[0];
}

// The steps a move may fail at and still have moved the file: the target's
// identity (nothing to compare with: the move replaces it), what a rename
// would keep and a crash would not undo, the source's close and its removal.
bool TheMoveSurvives(const std::string& step) {
    // These are prefixes: "keep metadata" covers both the step on the temporary copy and the one
    // in place. Where the file decides, its name is included, so a failed "close <temporary>" or
    // "identify current.csv" is not survived.
    for (const char* survived : {"identify archived.csv", "keep metadata", "close current.csv", "sync folder",
                                 "remove current.csv"})
        if (step.starts_with(survived)) return true;
    return false;
}

TEST(FileMoveBetweenVolumes, AFaultAtAnyStepLeavesTheFilesAsTheyWereOrTheFileMoved) {
    const std::string content = LargeContent();
    Names steps;
    {
        // A run without faults gives the list of steps, and the position of each in it is the
        // number of the step to fail below. Content and maxRead must be the same in both places,
        // or the numbers would point at other steps.
        FakeFileSystem files;
        PutFilesOnTwoVolumes(files, content);
        files.maxRead = 250 * 1000;
        ASSERT_EQ(MoveBetweenVolumes(files), MoveResult::Moved);
        steps = files.log;
    }
    for (size_t failing = 0; failing < steps.size(); ++failing) {
        const std::string& step = steps[failing];
        SCOPED_TRACE("fails: " + step + " (step " + std::to_string(failing) + ")");
        FakeFileSystem files;
        PutFilesOnTwoVolumes(files, content);
        files.maxRead = 250 * 1000;
        files.failStep = static_cast<int>(failing);
        const bool moved = TheMoveSurvives(step);

        EXPECT_EQ(MoveBetweenVolumes(files), moved ? MoveResult::Moved : MoveResult::NotMoved);
        EXPECT_EQ(files.ReadFile(kTarget), moved ? content : "old\n");
        // When only the removal fails, the file counts as moved and both names hold the content.
        const bool sourceStays = !moved || step == "remove current.csv";
        EXPECT_EQ(files.ReadFile(kSource), sourceStays ? std::optional(content) : std::nullopt);
        // No copy is left behind under its temporary name, and nothing is left open.
        EXPECT_EQ(files.List("/b/to"), Names{"archived.csv"});
        EXPECT_EQ(files.OpenFiles(), 0u);
    }
}

TEST(FileMoveBetweenVolumes, ATakenTemporaryNameIsPassedOver) {
    FakeFileSystem files;
    PutFilesOnTwoVolumes(files, "x\n");
    // Three refused names and the one that is accepted make the four entries expected in created,
    // which lists the attempts and not just the successes.
    files.takenNames = 3;
    EXPECT_EQ(MoveBetweenVolumes(files), MoveResult::Moved);
    EXPECT_EQ(files.ReadFile(kTarget), "x\n");
    ASSERT_EQ(files.created.size(), 4u);
    for (size_t i = 0; i < files.created.size(); ++i)
        for (size_t j = 0; j < i; ++j) EXPECT_NE(files.created[i], files.created[j]);

    // Not forever: a folder where every name seems taken is given up on.
    FakeFileSystem crowded;
    PutFilesOnTwoVolumes(crowded, "x\n");
    // More taken names than the move is willing to try: it stops after 100 attempts.
    crowded.takenNames = 1000;
    EXPECT_EQ(MoveBetweenVolumes(crowded), MoveResult::NotMoved);
    EXPECT_EQ(crowded.created.size(), 100u);
    EXPECT_EQ(crowded.ReadFile(kSource), "x\n");
    EXPECT_EQ(crowded.List("/b/to"), Names{"archived.csv"});
    EXPECT_EQ(crowded.OpenFiles(), 0u);
}

TEST(FileMoveBetweenVolumes, WhatOthersChangeMeanwhileIsNeitherLostNorOverwritten) {
    using Files = std::optional<std::string>;
    // The changes are plain function pointers, so their lambdas may capture nothing. In the last
    // case the target reads as nullopt because a folder has its name, which is also why the
    // listing still shows archived.csv.
    const struct {
        const char* what;
        const char* before;  // the step before which the change comes
        void (*change)(FakeFileSystem&);
        Files source, target;  // what they hold afterwards
    } cases[] = {
        {"the source vanishes before the rename", "rename current.csv archived.csv",
         [](FakeFileSystem& files) { files.Delete(kSource); }, std::nullopt, "old\n"},
        {"the source vanishes before the copy", "open current.csv",
         [](FakeFileSystem& files) { files.Delete(kSource); }, std::nullopt, "old\n"},
        {"a folder takes the target's name before the copy is renamed", "rename <temporary> archived.csv",
         [](FakeFileSystem& files) {
             files.Delete(kTarget);
             files.MakeFolder(kTarget);
         },
         "new\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFileSystem files;
        PutFilesOnTwoVolumes(files, "new\n");
        // Called with the text of each step before it is carried out, so the change falls between
        // two steps of a move under way. It is set after the files are put in place and refers to
        // files and c, which both outlive the move.
        files.beforeStep = [&](const std::string& step) {
            if (step == c.before) c.change(files);
        };
        // NotMoved also when the source has vanished: the move did not put it at the target, and
        // the old target must still be there.
        EXPECT_EQ(MoveBetweenVolumes(files), MoveResult::NotMoved);
        EXPECT_EQ(files.ReadFile(kSource), c.source);
        EXPECT_EQ(files.ReadFile(kTarget), c.target);
        EXPECT_EQ(files.List("/b/to"), Names{"archived.csv"});  // no copy left under its temporary name
        EXPECT_EQ(files.OpenFiles(), 0u);
    }
}

TEST(FileMoveBetweenVolumes, ASourceThatIsNoRegularFileIsNotTouched) {
    FakeFileSystem files;
    PutFilesOnTwoVolumes(files, "x\n");
    files.MakeOther("/a/from/pipe.csv");
    EXPECT_EQ(os::MoveFileOver(u"/a/from/pipe.csv", U16(kTarget), files), MoveResult::NotMoved);
    // The source's identity alone decides: no rename is tried and the pipe is never opened, which
    // on POSIX could block until a writer comes.
    EXPECT_EQ(files.log, Names{"identify pipe.csv"});
}

}  // namespace
}  // namespace skarvel
