#include "parser/record_line.h"

#include <algorithm>

#include "platform/stdio_file.h"

namespace skarvel {
namespace {

constexpr char kSeparator = FIELD_TOKEN_CHAR[0];

// A token of a line and what follows it.
struct Token {
    ByteView text;          // trimmed
    bool endsLine = false;  // no separator follows: the token runs to the line's end
    bool doubled = false;   // two or more separators follow it
};

// The rule of SplitRecordLine over the tokens of one line, each taken by
// tokens.Next(token), which is false when only separators (or nothing) remain.
template <class Tokens>
RecordFields SplitByTokens(Tokens& tokens) {
    RecordFields fields;
    ByteView* const stored[] = {&fields.time, &fields.tagID, &fields.value};
    Token token;
    if (!tokens.Next(token)) return fields;
    // The time, then the tag ID: each decides how the fields after it are found.
    for (int at = 0; at < 2; ++at) {
        *stored[at] = token.text;
        fields.count = at + 1;
        if (token.endsLine) {
            // "A" => A | A | A; "A,B" => A | B | B; "A, " ends short.
            if (token.text.empty()) return fields;
            for (int next = at + 1; next < 3; ++next) *stored[next] = token.text;
            fields.count = 3;
            return fields;
        }
        if (token.doubled) {
            // "A,,B" => A | | B; "A,B,,C" => A | B | (empty), C counted and ignored.
            fields.count = at + 2;
            if (at == 0 && tokens.Next(token)) {
                fields.value = token.text;
                fields.count = 3;
            }
            return fields;
        }
        // "A," and "A,B," end short.
        if (!tokens.Next(token)) return fields;
    }
    fields.value = token.text;
    fields.count = 3;
    return fields;
}

// The tokens of a line held whole.
class LineTokens {
public:
    explicit LineTokens(ByteView line) : m_line(line) {}

    bool Next(Token& token) {
        while (m_pos < m_line.size() && m_line[m_pos] == kSeparator) ++m_pos;
        if (m_pos == m_line.size()) return false;
        const size_t end = text_detail::FindDelimiter(m_line, m_pos, kSeparator);
        token.text = TrimView(m_line.substr(m_pos, end - m_pos));
        token.endsLine = end == m_line.size();
        token.doubled = end + 1 < m_line.size() && m_line[end + 1] == kSeparator;
        m_pos = end + (end < m_line.size());
        return true;
    }

private:
    ByteView m_line;
    size_t m_pos = 0;
};

// The tokens of a line read in parts, each trimmed over its whole length and
// kept up to CPartedLineSplitter::kKeptBytes; the line is scanned, not stored.
class PartedLineTokens {
public:
    PartedLineTokens(ByteView first, CStdioFile& file, std::string (&kept)[3]) : m_part(first), m_file(file), m_kept(kept) {}

    bool Next(Token& token) {
        if (!SkipSeparators() || m_taken == 3) return false;
        std::string& kept = m_kept[m_taken++];
        kept.clear();
        size_t length = 0;   // of the token from its first byte that is no white space
        size_t trimmed = 0;  // of the same up to its last byte that is no white space
        token.endsLine = false;
        for (;;) {
            const size_t end = text_detail::FindDelimiter(m_part, m_pos, kSeparator);
            ByteView piece = m_part.substr(m_pos, end - m_pos);
            if (length == 0) piece = TrimLeft(piece);
            size_t last = piece.size();
            while (last > 0 && IsWhiteSpace(static_cast<unsigned char>(piece[last - 1]))) --last;
            if (last > 0) trimmed = length + last;
            constexpr size_t kKept = CPartedLineSplitter::kKeptBytes;
            if (kept.size() < kKept) kept.append(piece.substr(0, kKept - kept.size()));
            length += piece.size();
            m_pos = end;
            if (end < m_part.size()) break;
            if (!NextPart()) {
                token.endsLine = true;
                break;
            }
        }
        m_cut[m_taken - 1] = trimmed > kept.size();
        kept.resize(std::min(kept.size(), trimmed));
        token.text = kept;
        token.doubled = false;
        if (!token.endsLine) {
            ++m_pos;  // the separator
            token.doubled = (m_pos < m_part.size() || NextPart()) && m_pos < m_part.size() && m_part[m_pos] == kSeparator;
        }
        return true;
    }

    // Whether the token taken at index was longer than what is kept of it.
    bool Cut(int index) const { return m_cut[index]; }

    // Reads the line to its end.
    void SkipRest() {
        while (NextPart()) {
        }
    }

private:
    static ByteView TrimLeft(ByteView bytes) {
        size_t begin = 0;
        while (begin < bytes.size() && IsWhiteSpace(static_cast<unsigned char>(bytes[begin]))) ++begin;
        return bytes.substr(begin);
    }

    // Skips separators, across parts; false at the line's end.
    bool SkipSeparators() {
        for (;;) {
            while (m_pos < m_part.size() && m_part[m_pos] == kSeparator) ++m_pos;
            if (m_pos < m_part.size()) return true;
            if (!NextPart()) return false;
        }
    }

    // The next part of the line; false once its last part was taken.
    bool NextPart() {
        if (m_lastPart) return false;
        m_lastPart = m_file.ReadLinePart(m_part) != CStdioFile::LinePart::More;
        m_pos = 0;
        return true;
    }

    ByteView m_part;
    size_t m_pos = 0;
    bool m_lastPart = false;
    CStdioFile& m_file;
    std::string (&m_kept)[3];
    int m_taken = 0;
    bool m_cut[3] = {false, false, false};
};

}  // namespace

RecordFields SplitRecordLine(ByteView line) {
    LineTokens tokens(line);
    return SplitByTokens(tokens);
}

RecordFields CPartedLineSplitter::Split(ByteView firstPart, CStdioFile& file) {
    PartedLineTokens tokens(firstPart, file, m_kept);
    RecordFields fields = SplitByTokens(tokens);
    // The tag ID is the second token, or the first standing for it.
    fields.tagIDCut = fields.count >= 2 && !fields.tagID.empty() &&
                      (fields.tagID.data() == m_kept[0].data() ? tokens.Cut(0) : tokens.Cut(1));
    tokens.SkipRest();
    return fields;
}

}  // namespace skarvel
