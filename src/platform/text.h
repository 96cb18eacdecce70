// The library's text type and the few text operations the other parts rely on.
// Texts are UTF-16 (char16_t). Hot paths work on std::u16string_view with the
// free functions; CString owns a text that must outlive the line it came from.
#pragma once

#include <string>
#include <string_view>

namespace skarvel {

using TextView = std::u16string_view;

// White space as Trim understands it: the ASCII blanks and control blanks.
constexpr bool IsWhiteSpace(char16_t ch) {
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

// The view without white space at either end.
TextView TrimView(TextView text);

// Skips a run of delimiters at pos and returns the run of other characters that
// follows. pos moves one past the delimiter that ended the run, or to
// length + 1 when the run reached the end. When only delimiters remain (or pos
// lies outside the text) the result is empty and pos becomes -1.
TextView TokenizeView(TextView text, TextView delimiters, int& pos);

// The character at index, with NUL at (and past) the length.
constexpr char16_t CharAt(TextView text, int index) {
    return index >= 0 && static_cast<size_t>(index) < text.size() ? text[static_cast<size_t>(index)]
                                                                   : u'\0';
}

// The view of a NUL-terminated text; a null pointer reads as the empty text.
TextView ViewOf(const char16_t* sz);

class CString {
public:
    CString() = default;
    CString(const char16_t* sz) : m_str(ViewOf(sz)) {}  // NOLINT: texts convert like literals
    explicit CString(TextView text) : m_str(text) {}
    explicit CString(std::u16string&& text) : m_str(std::move(text)) {}

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    char16_t GetAt(int index) const { return CharAt(m_str, index); }
    const char16_t* GetString() const { return m_str.c_str(); }
    TextView View() const { return m_str; }
    const std::u16string& Str() const { return m_str; }

    void Empty() { m_str.clear(); }
    void Assign(TextView text) { m_str.assign(text); }
    CString& Trim();
    CString Tokenize(TextView delimiters, int& pos) const {
        return CString(TokenizeView(m_str, delimiters, pos));
    }
    // 0 when equal, else the sign of the first differing code unit (shorter first).
    int Compare(TextView other) const { return TextView(m_str).compare(other); }
    // Index of the first occurrence, or -1.
    int Find(TextView what) const;

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }

private:
    std::u16string m_str;
};

}  // namespace skarvel
