// The tag name table of one log folder: a release date and a map from tag ID
// to tag name, read from the folder's "TagNameIDTable.csv" on first use or
// from a file the host names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/text.h"

namespace skarvel {

extern const char16_t IDFIELD_TOKEN_CHAR[];
extern const char16_t DEFAULT_TAGTABLE_FILENAME[];

// The ID and name a table line yields; either may be empty (the line is dropped).
struct TagTableLine {
    TextView id;
    TextView name;
};

TagTableLine SplitTagTableLine(TextView line);

class CDeviceTagIDParser {
public:
    explicit CDeviceTagIDParser(CString szFolderPath) : m_strFolderPath(std::move(szFolderPath)) {}

    // Loads the table file at path, a file (not a folder): 0, or 0x80004005 when
    // it cannot be opened, which keeps the release date and map held before.
    int32_t UpdateIDTableMap(TextView path);

    // The release date, after loading the folder's own table file while no load
    // has succeeded. The text stays put until the next successful load.
    const CString& GetConfigReleaseDate();

    // The name stored for exactly this ID, or the empty text.
    TextView GetTagNameByID(TextView szID) const;

    int32_t IsIDTableParserReady() const { return m_bIDTableReady; }

private:
    int32_t m_bIDTableReady = 0;  // 1 only after a load that read its whole file
    CString m_strReleaseDate{u"0"};
    CString m_strFolderPath;
    // Hashed with lookup by view, so that a record's tag ID is found without a copy.
    struct IDHash {
        using is_transparent = void;
        size_t operator()(TextView id) const { return std::hash<TextView>{}(id); }
    };
    std::unordered_map<std::u16string, std::u16string, IDHash, std::equal_to<>> m_mapIDTable;
};

}  // namespace skarvel
