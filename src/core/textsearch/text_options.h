#pragma once
// The entry of the text search options and the text block built from it, as the text options
// dialog checks and stores it on "O&K". Shared by the dialog and the command line.

#include <cstddef>
#include <string>
#include <string_view>

namespace ferrant {

struct TextPar;

// What the dialog's controls hold.
struct TTextEntry {
    std::string text; // the entry as typed (UTF-8)
    bool hex = false;
    bool caseSensitive = false;
    bool fast = false;
    bool wholeWords = false;
    bool firstOnly = false;
    bool showLine = false;
    bool showLineNumber = false;
    bool before = false;
    int linesBefore = 1; // the number fields, 0 to 9
    bool after = false;
    int linesAfter = 1;
};

// The outcome of the checks on "O&K": message is 0 when the entry passed, else the first failing
// check's message (26 no text, 30 a ticked line count below 1, 27 a character that is no
// hexadecimal digit, 28 an odd number of digits). focus says where the dialog puts the input
// focus; badChar is the position in the entry of the character message 27 selects.
// tooLong: the entry passed those checks but holds more than 60 bytes (60 digits in hexadecimal
// mode), which the block cannot keep.
struct TTextEntryCheck {
    enum class TFocus { Text, Before, After };
    int message = 0;
    TFocus focus = TFocus::Text;
    std::size_t badChar = 0;
    bool tooLong = false;
    bool ok() const { return message == 0 && !tooLong; }
};
TTextEntryCheck checkTextEntry(const TTextEntry& entry);

// The hexadecimal digits of an entry: upper-cased and trimmed of blanks and control characters.
std::string hexDigitsOf(std::string_view entry);

// Builds the block from an entry that passed checkTextEntry: the text (in hexadecimal mode the
// decoded bytes, with the digits at offset 61), its length and the eleven option bytes.
void buildTextPar(const TTextEntry& entry, TextPar& out);

} // namespace ferrant
