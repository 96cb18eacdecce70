// The program's conversions between UTF-8 bytes (arguments, output, names on
// the file system) and the UTF-16 texts of the library's interface. A byte of
// a name that is not valid UTF-8 travels as the unit 0xDC00 + byte, the form
// the library uses for such names, and becomes that byte again on the way out.
#pragma once

#include <string>
#include <string_view>

namespace skarvel::host {

std::u16string ToUtf16(std::string_view bytes);

// The UTF-8 bytes of a text; an escaped byte becomes its byte again and any
// other lone surrogate is written in the three-byte form.
std::string ToUtf8(std::u16string_view text);
void AppendUtf8(std::string& out, std::u16string_view text);

// A text that comes from a file, as a message shows it: in double quotes, so
// that blanks at either end show; the double quote, the backslash and every
// control character escaped (\", \\, \t, \n, \r, \x1b, \u0085), a byte that is
// not UTF-8 as \xff; longer than limit characters, cut and followed by
// "... (N bytes)".
std::string QuoteText(std::string_view text, size_t limit = 80);

// A name or path for a message: unquoted, only its control characters and
// bytes that are not UTF-8 escaped as \xNN (\u00NN for C1), so that no escape
// sequence reaches a terminal.
std::string ShowName(std::string_view text);

}  // namespace skarvel::host
