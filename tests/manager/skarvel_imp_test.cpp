/*
 * Checks the manager that hands out one parser per folder text, both through the exported create
 * and destroy functions and as a local object. The manager owns its parsers, and they own the
 * files they open: removing a parser or destroying the manager closes those files. The tests
 * observe this through a recorder of closed handles and the number of open descriptors.
 */
#include "manager/skarvel_imp.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

TEST(Exports, OneManagerUntilDestroyed) {
    CSkarvelMgr* first = CreateSkarvelMgr();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CreateSkarvelMgr(), first);
    first->AddFileParser(u"a");
    DestroySkarvelMgr();
    DestroySkarvelMgr();  // nothing left: does nothing

    // The empty parser list shows that this is a fresh manager. Comparing its address with the
    // first would prove nothing, since freed memory may be handed out again.
    auto* again = static_cast<CSkarvelImp*>(CreateSkarvelMgr());
    EXPECT_EQ(again->ParserCount(), 0u);
    DestroySkarvelMgr();
}

// The folder text is compared as it stands, so another letter case or a trailing backslash makes
// another parser. With the empty text that gives four. Looking up an unknown folder returns null
// and adds nothing.
TEST(CSkarvelImp, OneParserPerExactFolderText) {
    CSkarvelImp manager;
    CSkarvel* parser = manager.AddFileParser(u"D:\\Logs\\Unit1");
    EXPECT_EQ(manager.AddFileParser(u"D:\\Logs\\Unit1"), parser);
    EXPECT_EQ(manager.ParserCount(), 1u);
    EXPECT_NE(manager.AddFileParser(u"d:\\logs\\unit1"), parser);
    EXPECT_NE(manager.AddFileParser(u"D:\\Logs\\Unit1\\"), parser);
    CSkarvel* empty = manager.AddFileParser(u"");
    EXPECT_EQ(manager.AddFileParser(nullptr), empty);  // a null text reads as the empty text
    EXPECT_EQ(manager.ParserCount(), 4u);
    EXPECT_EQ(manager.GetFileParser(u"D:\\Logs\\Unit1"), parser);
    EXPECT_EQ(manager.GetFileParser(u"D:\\Logs"), nullptr);
}

TEST(CSkarvelImp, RemovingKeepsTheOrderOfTheOthers) {
    CSkarvelImp manager;
    CSkarvel* p = manager.AddFileParser(u"p");
    CSkarvel* q = manager.AddFileParser(u"q");
    CSkarvel* r = manager.AddFileParser(u"r");
    EXPECT_EQ(manager.RemoveFileParser(q), 0);
    // A parser that was already removed is refused with the same code as null.
    EXPECT_EQ(manager.RemoveFileParser(q), SKARVEL_E_PARSER_NOT_REGISTERED);
    EXPECT_EQ(manager.RemoveFileParser(nullptr), SKARVEL_E_PARSER_NOT_REGISTERED);
    EXPECT_EQ(manager.ParserCount(), 2u);
    EXPECT_EQ(manager.GetFileParser(u"p"), p);
    EXPECT_EQ(manager.GetFileParser(u"q"), nullptr);
    EXPECT_EQ(manager.GetFileParser(u"r"), r);
    // A removed folder gets a new parser.
    EXPECT_NE(manager.AddFileParser(u"q"), nullptr);
    EXPECT_EQ(manager.ParserCount(), 3u);
}

TEST(CSkarvelImp, DestructionDestroysParsersOldestFirst) {
    TempDir dir;
    std::vector<void*> handles;
    // Lives outside the manager's block so that it still records the closings made by the
    // manager's destructor.
    test::CloseRecorder recorder;
    {
        CSkarvelImp manager;
        for (const char* name : {"p", "q", "r", "s"}) {
            CSkarvel* parser = manager.AddFileParser(U16(dir / name).c_str());
            handles.push_back(parser->OpenFile(U16(dir / name).c_str()));
        }
        manager.RemoveFileParser(manager.GetFileParser(U16(dir / "q")));
        EXPECT_EQ(recorder.Closed(), std::vector<void*>{handles[1]});
    }
    // q's file was closed by its removal; the destructor then closes those of p, r and s in the
    // order they were added, giving handles 1, 0, 2, 3.
    EXPECT_EQ(recorder.Closed(), (std::vector<void*>{handles[1], handles[0], handles[2], handles[3]}));
}

TEST(Exports, DestroyingTheManagerClosesEveryFileItsParsersOpened) {
    TempDir dir;
    const int before = test::OpenDescriptorCount();
    CSkarvelMgr* manager = CreateSkarvelMgr();
    for (int i = 0; i < 5; ++i) {
        CSkarvel* parser = manager->AddFileParser(U16(dir / std::to_string(i)).c_str());
        for (int j = 0; j < 4; ++j) ASSERT_NE(parser->OpenFile(U16(dir / "log.csv").c_str()), nullptr);
    }
    // Five parsers with four openings of the same path make 20 descriptors, because repeated
    // openings are not shared.
    EXPECT_EQ(test::OpenDescriptorCount(), before + 20);
    DestroySkarvelMgr();
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace skarvel
