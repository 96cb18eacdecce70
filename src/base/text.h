// The library's text type and the few text operations the other parts rely on.
// Texts are UTF-16 (char16_t). Hot paths work on views with the free
// functions, on UTF-16 text or on the bytes of a line before it is decoded;
// CString owns a text that must outlive the line it came from.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace skarvel {

using TextView = std::u16string_view;

// The bytes of a line as read from a file, before decoding. Splitting and
// trimming them gives the same fields as splitting the decoded text: the
// separators and white space are ASCII, and no byte of a multi-byte UTF-8
// sequence (nor any byte that decodes to a unit of its own value) is ASCII.
using ByteView = std::string_view;

// White space as Trim understands it: the ASCII blanks and control blanks.
constexpr bool IsWhiteSpace(char16_t ch) {
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

namespace text_detail {

template <class Char>
constexpr std::basic_string_view<Char> Trim(std::basic_string_view<Char> text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsWhiteSpace(static_cast<char16_t>(text[begin]))) ++begin;
    while (end > begin && IsWhiteSpace(static_cast<char16_t>(text[end - 1]))) --end;
    return std::basic_string_view<Char>(text.data() + begin, end - begin);
}

// The index of the first delimiter at or after begin, or the text's size.
template <class Char>
constexpr size_t FindDelimiter(std::basic_string_view<Char> text, size_t begin, Char delimiter) {
    if constexpr (std::is_same_v<Char, char>) {
        if (!std::is_constant_evaluated()) {
            const void* found = std::memchr(text.data() + begin, delimiter, text.size() - begin);
            return found == nullptr ? text.size() : static_cast<size_t>(static_cast<const char*>(found) - text.data());
        }
    }
    while (begin < text.size() && text[begin] != delimiter) ++begin;
    return begin;
}

template <class Char>
constexpr std::basic_string_view<Char> Tokenize(std::basic_string_view<Char> text,
                                                std::basic_string_view<Char> delimiters, int& pos) {
    if (pos < 0 || static_cast<size_t>(pos) >= text.size()) {
        pos = -1;
        return {};
    }
    size_t begin = static_cast<size_t>(pos);
    size_t end;
    if (delimiters.size() == 1) {
        // The usual single separator, scanned directly rather than as a set.
        const Char delimiter = delimiters[0];
        while (begin < text.size() && text[begin] == delimiter) ++begin;
        end = FindDelimiter(text, begin, delimiter);
    } else {
        begin = std::min(text.find_first_not_of(delimiters, begin), text.size());
        end = std::min(text.find_first_of(delimiters, begin), text.size());
    }
    if (begin == text.size()) {
        pos = -1;
        return {};
    }
    // One past the delimiter that ended the run; length + 1 when the run ran to the end.
    pos = static_cast<int>(end + 1);
    return std::basic_string_view<Char>(text.data() + begin, end - begin);
}

}  // namespace text_detail

// The view without white space (IsWhiteSpace) at either end; inside it stays:
//   " \t23.5\r " => "23.5"    " a b " => "a b"    "   " => ""    "\u00A0x" => "\u00A0x"
inline TextView TrimView(TextView text) { return text_detail::Trim(text); }
inline ByteView TrimView(ByteView bytes) { return text_detail::Trim(bytes); }

// Skips a run of delimiters at pos and returns the run of other characters that
// follows. pos moves one past the delimiter that ended the run, or to
// length + 1 when the run reached the end. When only delimiters remain (or pos
// lies outside the text) the result is empty and pos becomes -1.
inline TextView TokenizeView(TextView text, TextView delimiters, int& pos) {
    return text_detail::Tokenize(text, delimiters, pos);
}
inline ByteView TokenizeView(ByteView bytes, ByteView delimiters, int& pos) {
    return text_detail::Tokenize(bytes, delimiters, pos);
}

// The character at index, with NUL at (and past) the length.
constexpr char16_t CharAt(TextView text, int index) {
    return index >= 0 && static_cast<size_t>(index) < text.size() ? text[static_cast<size_t>(index)]
                                                                   : u'\0';
}
constexpr char CharAt(ByteView bytes, int index) {
    return index >= 0 && static_cast<size_t>(index) < bytes.size() ? bytes[static_cast<size_t>(index)] : '\0';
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
