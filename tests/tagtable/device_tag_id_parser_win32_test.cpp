// The tag table on Windows: a table that another program holds open without
// sharing cannot be read (read permission is not the usual obstacle here).
#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"
#include "skarvel.h"
#include "support/test_support.h"
#include "tagtable/device_tag_id_parser.h"

namespace skarvel {
namespace {

using test::TempDir;
using test::U16;

constexpr int32_t kFail = SKARVEL_E_FAIL;

TEST(CDeviceTagIDParser, TableHeldWithoutSharingFails) {
    TempDir dir;
    test::WriteFile(dir / "t.csv", "d\n1,One\n");
    const std::u16string path = U16(dir / "t.csv");
    const HANDLE holder = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    CDeviceTagIDParser table(CString(U16(dir.path())));
    EXPECT_EQ(table.UpdateIDTableMap(path), kFail);
    EXPECT_EQ(table.IsIDTableParserReady(), 0);
    CloseHandle(holder);
    EXPECT_EQ(table.UpdateIDTableMap(path), 0);
    EXPECT_EQ(table.GetTagNameByID(u"1"), u"One");
}

}  // namespace
}  // namespace skarvel
