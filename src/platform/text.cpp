#include "platform/text.h"

namespace skarvel {

TextView TrimView(TextView text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsWhiteSpace(text[begin])) ++begin;
    while (end > begin && IsWhiteSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

TextView TokenizeView(TextView text, TextView delimiters, int& pos) {
    if (pos < 0 || static_cast<size_t>(pos) >= text.size()) {
        pos = -1;
        return {};
    }
    const size_t begin = text.find_first_not_of(delimiters, static_cast<size_t>(pos));
    if (begin == TextView::npos) {
        pos = -1;
        return {};
    }
    size_t end = text.find_first_of(delimiters, begin);
    if (end == TextView::npos) end = text.size();
    // One past the delimiter that ended the run; length + 1 when the run ran to the end.
    pos = static_cast<int>(end + 1);
    return text.substr(begin, end - begin);
}

TextView ViewOf(const char16_t* sz) {
    return sz == nullptr ? TextView() : TextView(sz);
}

CString& CString::Trim() {
    const TextView trimmed = TrimView(m_str);
    if (trimmed.size() != m_str.size()) m_str = std::u16string(trimmed);
    return *this;
}

int CString::Find(TextView what) const {
    const size_t at = m_str.find(what);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

}  // namespace skarvel
