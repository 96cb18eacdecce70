#include "platform/file_move.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_move_test.h"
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

class FileMove : public test::MoveFolders {};

TEST_F(FileMove, RenamesWithinOneFileSystemOverAnyTarget) {
    for (const bool targetExists : {false, true}) {
        SCOPED_TRACE(targetExists ? "over an existing target" : "to a new name");
        WriteFile(source, "new\n");
        if (targetExists) WriteFile(target, "old, longer\n");
        EXPECT_EQ(MoveFileOver(U16(source), U16(target)), MoveResult::Moved);
        EXPECT_EQ(ReadFile(target), "new\n");
        EXPECT_EQ(ListFolder(from), Names{});
        EXPECT_EQ(ListFolder(to), Names{"archived.csv"});
    }
}

TEST_F(FileMove, WhatCannotBeMovedStaysAsItWas) {
    WriteFile(source, "kept\n");
    WriteFile(target, "old\n");
    test::MakeDir(from + "/folder");
    WriteFile(from + "/folder/inside.csv", "inside\n");
    test::MakeDir(to + "/folder");
    const struct {
        const char* what;
        std::string source, target;
    } cases[] = {
        {"missing source", from + "/missing.csv", target},
        {"empty source", "", target},
        {"source is a folder", from + "/folder", to + "/new.csv"},
        {"save folder missing", source, dir / "missing/archived.csv"},
        {"folder at the target", source, to + "/folder"},
        {"empty target", source, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MoveFileOver(U16(c.source), U16(c.target)), MoveResult::NotMoved);
        EXPECT_EQ(ReadFile(source), "kept\n");
        EXPECT_EQ(ReadFile(from + "/folder/inside.csv"), "inside\n");
        EXPECT_EQ(ReadFile(target), "old\n");
        EXPECT_EQ(ListFolder(to), (Names{"archived.csv", "folder"}));
        EXPECT_EQ(ListFolder(to + "/folder"), Names{});
    }
}

}  // namespace
}  // namespace skarvel
