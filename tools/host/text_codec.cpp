#include "text_codec.h"

namespace skarvel::host {
namespace {

constexpr bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at bytes[at] with its code point; 0 when
// none begins there.
size_t DecodeSequence(std::string_view bytes, size_t at, char32_t& code) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    size_t length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if (!IsContinuation(next)) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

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
    size_t shown = 0;
    for (size_t at = 0; at < text.size(); ++shown) {
        if (shown == limit) return false;
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x80) {
            char32_t code = 0;
            const size_t length = DecodeSequence(text, at, code);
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
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        char32_t code = 0;
        const size_t length = byte < 0x80 ? 1 : DecodeSequence(bytes, at, code);
        if (length == 1) {
            out.push_back(byte);
        } else if (length == 0) {
            out.push_back(static_cast<char16_t>(0xDC00 + byte));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char16_t>(code));
        } else {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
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

void AppendUtf8(std::string& out, std::u16string_view text) {
    auto put = [&](char32_t value) { out.push_back(static_cast<char>(value)); };
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (IsEscapedByte(text[i])) {
            put(code - 0xDC00);
            continue;
        }
        if (code < 0x80) {
            put(code);
        } else if (code < 0x800) {
            put(0xC0 | (code >> 6));
            put(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            put(0xE0 | (code >> 12));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        } else {
            put(0xF0 | (code >> 18));
            put(0x80 | ((code >> 12) & 0x3F));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        }
    }
}

}  // namespace skarvel::host
