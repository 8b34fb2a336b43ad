#pragma once
// The forms of a list record for scripts besides the tab-separated line: a JSON object, and the
// bare path for xargs -0; and the escaped text of a value for a terminal.

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrant::cli {

// Appends text as a JSON string (with its quotes). Valid UTF-8 goes out as it is, apart from the
// quote, the backslash and the control characters, which are escaped; each byte that is not part
// of valid UTF-8 is written as the escape of the code point 0xDC00 + byte (a lone low surrogate,
// as Python's "surrogateescape" decodes such bytes), so that the exact bytes of a name can be had
// back (os.fsencode in Python). A NUL byte ends the text, as in a record's name field.
void appendJsonString(std::string& out, std::string_view text);

// Appends one list record as a JSON object on one line (without the line end): kind, group, size,
// date ("YYYY-MM-DD HH:MM:SS", local, or null), attributes, folder, name, path (folder and name),
// member (archive members), line (text search line rows) and cut (true when a name or folder of
// the row was cut short, so that path does not name the file exactly).
void appendJsonRow(std::string& out, const std::uint8_t* row, std::uint16_t recordLength);

// Appends the full path of a record and a NUL byte, for files and folders only: text lines,
// deleted rows and archive members name no file of their own and are passed over (false), as is a
// row whose name or folder was cut (cut then set), whose path could name another file.
bool appendPathNul(std::string& out, const std::uint8_t* row, bool& cut);

// A value as a terminal shows it: the escapes of the tab-separated form (appendEscaped), and each
// byte that is not part of valid UTF-8 as \xHH, so that the terminal shows what the bytes are.
// columns gets the terminal columns the result takes.
std::string displayText(std::string_view text, int& columns);

// text cut to at most maxColumns columns by taking out its middle (replaced by "…"); text as it is
// when it fits. For a folder the beginning and the end say the most.
std::string shortenMiddle(const std::string& text, int columns, int maxColumns);
// text cut at its end to at most maxColumns columns, "…" at the end when it was cut.
std::string shortenEnd(const std::string& text, int columns, int maxColumns);

// The columns of display text (UTF-8, as displayText makes it).
int textColumns(std::string_view text);

} // namespace ferrant::cli
