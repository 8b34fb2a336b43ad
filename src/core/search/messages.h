#pragma once
// The message catalogue: every text that Ferrant's own logic shows to the user, by number, and
// the six ways of showing one. The boxes go through uiHost(); call them on the user-interface
// thread only.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace ferrant {

// The text of message n (0 .. 69, with gaps); empty for a number the catalogue has no text for.
std::string MessageText(int n);

// The resource number of the catalogue's last text, "Other language"; message n is resource
// 10000 + n. resourceText(id) is the text of a resource number, empty when there is none.
inline constexpr int kOtherLanguageResource = 20000;
std::string resourceText(int id);

// Message n in an error box (error icon, OK).
void ShowErrorByNumber(int n);
// Message n in a plain message box with OK.
void ShowPlainByNumber(int n);
// The text in an error box (error icon, OK).
void ShowError(const std::string& text);
// The text in an information box (information icon, OK).
void ShowInformation(const std::string& text);
// The text in a Yes/No box: true only when the user chose Yes; closing the box is No.
bool AskYesNo(const std::string& text);

// One argument of formatText: a whole number (for %d) or a text (for %s).
class TFormatArg {
public:
    template <std::integral I> TFormatArg(I value) : value_(static_cast<std::int64_t>(value)) {}
    TFormatArg(std::string_view text) : value_(std::string(text)) {}
    TFormatArg(const std::string& text) : value_(text) {}
    TFormatArg(const char* text) : value_(std::string(text ? text : "")) {}

    // The argument as %d or %s shows it: a number as decimal text, a text as it is.
    std::string text() const;

private:
    std::variant<std::int64_t, std::string> value_;
};

// Fills the %s and %d placeholders of pattern from left to right with the arguments; "%%" is one
// "%". A placeholder without an argument left stays as it is; arguments left over are ignored.
std::string formatText(std::string_view pattern, std::initializer_list<TFormatArg> args);

// Message n with its placeholders filled: formatMessage(0, 100) is
// "Max. number of Drives/folders reached (100)".
template <typename... A> std::string formatMessage(int n, const A&... args) {
    return formatText(MessageText(n), {TFormatArg(args)...});
}

} // namespace ferrant
