/*
 * Turns text between UTF-8 bytes and UTF-16 units, and makes text fit to show in a message. Both
 * message forms share one escaping loop, which differs by the quoted flag and by a limit on
 * characters. Bytes that are not valid UTF-8 are neither dropped nor an error: messages show them
 * as escapes, and UTF-16 carries each as one unit.
 */
#include "text_codec.h"

#include "base/unicode.h"

namespace skarvel::host {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendByteEscape(std::string& out, unsigned value) {
    out += "\\x";
    out.push_back(kHex[(value >> 4) & 0xF]);
    out.push_back(kHex[value & 0xF]);
}

// Appends the text with every control character (C0, DEL, C1) and every byte
// that is not UTF-8 escaped, at most limit characters of it; in quoted form
// also the double quote and the backslash. Returns whether all of it was shown.
bool AppendShown(std::string& out, std::string_view text, size_t limit, bool quoted) {
    // Counts characters of the input, not bytes written: the four bytes of \x1b count as one, and
    // so does a three-byte UTF-8 sequence.
    size_t shown = 0;
    for (size_t at = 0; at < text.size(); ++shown) {
        // Tested only while text is left, so a text of exactly limit characters still counts as
        // whole.
        if (shown == limit) return false;
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x80) {
            char32_t code = 0;
            const size_t length = unicode::DecodeUtf8Sequence(text, at, code);
            // Only this one byte is skipped, so a valid sequence right after it is still decoded.
            if (length == 0) {
                AppendByteEscape(out, byte);
                ++at;
            } else if (code <= 0x9F) {
                out += "\\u00";
                out.push_back(kHex[code >> 4]);
                out.push_back(kHex[code & 0xF]);
                at += length;
            } else {
                out.append(text.substr(at, length));
                at += length;
            }
            continue;
        }
        ++at;
        if (quoted && (byte == '"' || byte == '\\')) {
            out.push_back('\\');
            out.push_back(static_cast<char>(byte));
        } else if (quoted && byte == '\t') {
            out += "\\t";
        } else if (quoted && byte == '\n') {
            out += "\\n";
        } else if (quoted && byte == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            AppendByteEscape(out, byte);
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return true;
}

}  // namespace

std::string QuoteText(std::string_view text, size_t limit) {
    std::string out = "\"";
    const bool whole = AppendShown(out, text, limit, true);
    out.push_back('"');
    // The count is that of the whole text in bytes, while limit is in characters.
    if (!whole) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string ShowName(std::string_view text) {
    std::string out;
    AppendShown(out, text, std::string_view::npos, false);
    return out;
}

std::u16string ToUtf16(std::string_view bytes) {
    std::u16string out;
    // Enough for any input: a sequence of one to three bytes or a stray byte gives one unit, and
    // four bytes give two.
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        char32_t code = 0;
        const size_t length = byte < 0x80 ? 1 : unicode::DecodeUtf8Sequence(bytes, at, code);
        if (length == 1) {
            out.push_back(byte);
        } else if (length == 0) {
            // Byte 0xFF becomes the unit 0xDCFF, a lone low surrogate, which valid UTF-8 cannot
            // produce.
            out.push_back(static_cast<char16_t>(unicode::kEscapedByteBase + byte));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char16_t>(code));
        } else {
            out.push_back(unicode::HighSurrogateOf(code));
            out.push_back(unicode::LowSurrogateOf(code));
        }
        at += length == 0 ? 1 : length;
    }
    return out;
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    AppendUtf8(out, text);
    return out;
}

void AppendUtf8(std::string& out, std::u16string_view text) { unicode::AppendUtf8(out, text); }

}  // namespace skarvel::host
