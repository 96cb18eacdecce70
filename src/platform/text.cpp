/*
 * Trims, splits and searches UTF-16 texts; the views returned point into the text passed in, which
 * must outlive them.
 */
#include "platform/text.h"

#include <algorithm>

namespace skarvel {

TextView TrimView(TextView text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsWhiteSpace(text[begin])) ++begin;
    while (end > begin && IsWhiteSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Called repeatedly from pos 0 on u"a,,b" with u",": gives "a" and pos 2, then "b" and pos 5, then
// an empty view and pos -1.
TextView TokenizeView(TextView text, TextView delimiters, int& pos) {
    if (pos < 0 || static_cast<size_t>(pos) >= text.size()) {
        pos = -1;
        return {};
    }
    size_t begin = static_cast<size_t>(pos);
    size_t end;
    if (delimiters.size() == 1) {
        // The usual single separator, scanned directly rather than as a set.
        const char16_t delimiter = delimiters[0];
        while (begin < text.size() && text[begin] == delimiter) ++begin;
        end = begin;
        while (end < text.size() && text[end] != delimiter) ++end;
    } else {
        // npos becomes the text's length, so both branches leave the same values. An empty
        // delimiter set matches nothing, and the rest of the text is one token.
        begin = std::min(text.find_first_not_of(delimiters, begin), text.size());
        end = std::min(text.find_first_of(delimiters, begin), text.size());
    }
    if (begin == text.size()) {
        pos = -1;
        return {};
    }
    // One past the delimiter that ended the run; length + 1 when the run ran to the end.
    pos = static_cast<int>(end + 1);
    return text.substr(begin, end - begin);
}

TextView ViewOf(const char16_t* sz) {
    return sz == nullptr ? TextView() : TextView(sz);
}

CString& CString::Trim() {
    const TextView trimmed = TrimView(m_str);
    // The new string is built before the assignment, because trimmed points into m_str. Equal
    // sizes mean nothing was cut, which saves the copy.
    if (trimmed.size() != m_str.size()) m_str = std::u16string(trimmed);
    return *this;
}

int CString::Find(TextView what) const {
    const size_t at = m_str.find(what);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

}  // namespace skarvel
