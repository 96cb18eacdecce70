// A search of one folder for the names that end in an extension. The folder is
// read as a stream, one entry at a time: nothing is listed, and the memory a
// search takes does not grow with the folder.
#pragma once

#include <memory>
#include <string>

#include "base/text.h"

namespace skarvel {

class CFileFind {
public:
    CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;
    ~CFileFind();

    // Starts a search of folder (the text as given) for the names that end in
    // extension, its ASCII letters in any case; any search that was open ends.
    // False when the folder cannot be read (missing, no folder, no permission):
    // then no search is open.
    bool FindFile(TextView folder, TextView extension);

    // Makes the next matching entry current, in the order the file system yields
    // them; "." and ".." never match. False when no entry is left or no search
    // is open: the search has then ended and no entry is current.
    bool FindNextFile();

    // The current entry's name; valid until the search moves or ends.
    TextView GetFileName() const { return m_strFileName; }

    // The folder text, the platform separator and the current entry's name.
    CString GetFilePath() const;

    // Ends the search, releasing what the platform holds for it.
    void Close();

private:
    // The platform's part (posix/ or win32/): the open directory stream, its
    // end, the opening of a search and the next name it takes.
    struct Search;
    struct SearchEnd {
        void operator()(Search* search) const;  // ends the search and frees it
    };
    using SearchPtr = std::unique_ptr<Search, SearchEnd>;

    // Opens a search of folder for extension: null when the folder cannot be read.
    static SearchPtr OpenSearch(TextView folder, TextView extension);
    // Puts the next entry's name that IsSearchedName takes into name; false
    // when no entry is left or the folder cannot be read further.
    static bool NextSearchedName(Search& search, std::u16string& name);

    SearchPtr m_pSearch;  // null while no search is open
    CString m_strFolder;
    std::u16string m_strFileName;  // reused from entry to entry
};

}  // namespace skarvel
