// The folders of a move test: a source folder and a target folder in a fresh
// temporary folder, and the paths of a source file and its target.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace skarvel::test {

class MoveFolders : public testing::Test {
protected:
    MoveFolders() {
        MakeDir(from);
        MakeDir(to);
    }

    TempDir dir;
    const std::string from = dir / "from";
    const std::string to = dir / "to";
    const std::string source = Join(from, "current.csv");
    const std::string target = Join(to, "archived.csv");
};

}  // namespace skarvel::test
