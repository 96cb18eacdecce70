/*
 * Gives the text type its null-tolerant view, in-place trim and substring search.
 */
#include "base/text.h"

#include <algorithm>

namespace skarvel {

TextView ViewOf(const char16_t* sz) {
    return sz == nullptr ? TextView() : TextView(sz);
}

CString& CString::Trim() {
    const TextView trimmed = TrimView(m_str);
    // The view points into m_str, so it is copied to a new string before the assignment.
    if (trimmed.size() != m_str.size()) m_str = std::u16string(trimmed);
    return *this;
}

int CString::Find(TextView what) const {
    const size_t at = m_str.find(what);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

}  // namespace skarvel
