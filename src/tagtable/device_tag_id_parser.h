// The tag name table of one log folder: a release date and a map from tag ID
// to tag name, read from the folder's "TagNameIDTable.csv" on first use or
// from a file the host names.
#pragma once

#include <cstdint>
#include <string>

#include "base/text.h"
#include "tagtable/tag_name_map.h"

namespace skarvel {

extern const char16_t IDFIELD_TOKEN_CHAR[];
extern const char16_t DEFAULT_TAGTABLE_FILENAME[];

// The ID and name a table line yields; either may be empty (the line is dropped).
template <class View>
struct BasicTagTableLine {
    View id;
    View name;
};
using TagTableLine = BasicTagTableLine<TextView>;

// Splits a table line into its ID and its name. Separators at the start are
// skipped and the first run of other characters is the ID; when the ID runs
// to the end of the line, the name is the ID's own text; when a second
// separator follows the one after the ID at once, the name is empty;
// otherwise the name is the next run, and what follows it plays no part.
// Both are trimmed; white space inside them stays.
//   "101,Boiler temperature"   => {"101", "Boiler temperature"}
//   ",106 , Drain valve ,x,y"  => {"106", "Drain valve"}
//   " 104"                     => {"104", "104"}
//   "105,,Spare"               => {"105", ""}       (dropped)
//   "107, "                    => {"107", ""}       (dropped)
TagTableLine SplitTagTableLine(TextView line);
// The same on the bytes of a line, giving the fields that its decoded text gives.
BasicTagTableLine<ByteView> SplitTagTableLine(ByteView line);

class CDeviceTagIDParser {
public:
    explicit CDeviceTagIDParser(CString szFolderPath) : m_strFolderPath(std::move(szFolderPath)) {}

    // Loads the table file at path, a file (not a folder): SKARVEL_OK, or
    // SKARVEL_E_FAIL when it cannot be opened. A load that fails, by that or
    // by an exception (out of memory, a read error), keeps the release date
    // and the names of the last table loaded whole.
    int32_t UpdateIDTableMap(TextView path);

    // The release date, after loading the folder's own table file while no load
    // has succeeded. The text stays put until the next successful load.
    const CString& GetConfigReleaseDate();
    // The release date of the last table loaded whole ("0" before any), loading nothing.
    const CString& ReleaseDate() const { return m_strReleaseDate; }

    // The name stored for exactly this ID, or the empty text; valid until the
    // next successful load.
    TextView GetTagNameByID(TextView szID) { return m_mapIDTable.Find(szID); }
    // The same for an ID given as the bytes of a log file's field, as they decode.
    TextView GetTagNameByID(ByteView id) {
        TextView name;
        return m_mapIDTable.FindAscii(id, name) ? name : GetTagNameByDecodedID(id);
    }

    // For a reader that looks up IDs ahead, in two steps: the key of an ID
    // of one to eight ASCII bytes (0 for any other), and its name when the
    // lookup changes nothing and cannot fail (the name is absent or was
    // looked up before): true and the name; false otherwise.
    // (The eight bytes at the ID's start must be readable.)
    static uint64_t AsciiKeyOf(ByteView id) { return CTagNameMap::AsciiKeyInWindow(id); }
#if defined(__x86_64__) || defined(_M_X64)
    // The same for an ID of one to eight bytes, in a caller compiled for
    // BMI2: true and the key, or false for an ID that is no key.
    __attribute__((target("bmi,bmi2"))) static bool AsciiKeyOfShortIDBmi2(ByteView id, uint64_t& key) {
        return CTagNameMap::AsciiKeyOfShortIDBmi2(id.data(), id.size(), key);
    }
#endif
    // The lookups ahead of such keys, while the table is not changed.
    CTagNameMap::CWindowFinder WindowFinder() const { return CTagNameMap::CWindowFinder(m_mapIDTable); }

    int32_t IsIDTableParserReady() const { return m_bIDTableReady; }

    // Changes whenever a load starts, so that a reader can tell that the
    // release date it compared is still the one held.
    uint64_t LoadCount() const { return m_uLoadCount; }

private:
    TextView GetTagNameByDecodedID(ByteView id);

    int32_t m_bIDTableReady = 0;  // 1 only after a load that read its whole file
    CString m_strReleaseDate{u"0"};
    CString m_strFolderPath;
    CTagNameMap m_mapIDTable;
    uint64_t m_uLoadCount = 0;
    std::u16string m_strDecodedID;  // a non-ASCII ID being looked up; kept for its capacity
};

}  // namespace skarvel
