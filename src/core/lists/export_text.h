#pragma once
// Text conversions of the list exports. File names are bytes and need not be valid UTF-8: each
// byte that is not part of a valid UTF-8 sequence stands for one character, written as U+FFFD
// (the replacement character), so no conversion here ever fails.

#include <cstddef>
#include <string>
#include <string_view>

namespace ferrant {

// Appends text as UTF-16 little-endian code units (two bytes each; characters above U+FFFF as
// surrogate pairs).
void appendUtf16(std::string& out, std::string_view text);
// Appends n blanks as UTF-16 little-endian.
void appendUtf16Blanks(std::string& out, std::size_t n);
// The UTF-16 little-endian byte-order mark.
inline constexpr std::string_view kUtf16Bom{"\xFF\xFE", 2};

// The number of characters of text: valid UTF-8 sequences and invalid bytes count one each.
std::size_t characterCount(std::string_view text);

// Appends text as a field of a comma-separated line: a text beginning with "=", "+", "-" or "@"
// gets a leading apostrophe, so that a spreadsheet shows it as text rather than evaluating it as
// a formula; every double quote is doubled; a text that then holds a comma, a double quote, a
// carriage return or a line feed is enclosed in double quotes; an empty text is written as two
// double quotes. The result is UTF-8 text still (invalid bytes kept).
void appendCsvField(std::string& out, std::string_view text);

// Appends text as HTML character data that is valid UTF-8: "&", "<", ">", '"' and carriage
// return as character references, invalid bytes as U+FFFD.
void appendHtmlText(std::string& out, std::string_view text);

} // namespace ferrant
