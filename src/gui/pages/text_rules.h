#pragma once
// The checks and the block of the text options dialog, without widgets: what "O&K" refuses and
// the 134-byte text block it builds from the dialog's entries.

#include "core/search/search_params.h"

#include <string>

namespace ferrant::gui {

// The dialog's controls as values.
struct TTextEntry {
    std::string text; // the entry as UTF-8
    bool hex = false, word = false, before = false, after = false;
    int linesBefore = 1, linesAfter = 1; // 0 to 9
    bool firstOnly = false, foundLine = false, lineNumber = false, caseSensitive = false, fast = false;
};

// Which control a refused entry sends the focus to.
enum class TTextField { None, Text, Before, After };

struct TTextCheck {
    int message = -1;            // the catalogue message (26, 27, 28, 30); -1 when accepted
    std::string text;            // a fixed text instead of a message (an entry beyond the block's room)
    TTextField field = TTextField::None;
    int selectFrom = -1;         // message 27: the character (in the entry) to select
    bool ok() const { return message < 0 && text.empty(); }
};

// The checks of "O&K" in their order: an empty entry (26), a ticked line count below 1 (30, before
// then after), and in hexadecimal mode the digits (27 at the first other character, 28 for an odd
// count). An entry beyond 60 bytes (60 hexadecimal digits) is refused with a fixed text.
TTextCheck checkTextEntry(const TTextEntry& e);

// The block of an accepted entry: the text and its length, the flags, and in hexadecimal mode the
// upper-cased digits in the hex field and their bytes in the text field.
TextPar buildTextBlock(const TTextEntry& e);

// The hexadecimal form of an entry: upper case, without leading and trailing blanks and control
// characters.
std::string hexDigitsOf(const std::string& text);

} // namespace ferrant::gui
