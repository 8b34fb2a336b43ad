/*
 * Turns the page's name patterns into two lists and tests raw entry names against them. prepare
 * must run first: it fills the lists through compile, and passes then asks the include list before
 * the exclude list. The compiled patterns keep views of the page record's text, so that record
 * must stay alive and unchanged until the next prepare.
 */
#include "core/engine/name_gate.h"

#include "core/search/search_params.h"

namespace ferrant {
namespace {

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Wildcards count as not plain because the suffix test compares literally: "*.t?t" stays with
// matchesMask.
bool isPlainAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '*' || c == '?') return false;
    return true;
}

} // namespace

TNameGate::TPattern TNameGate::compile(std::string_view text) {
    TPattern p;
    p.text = text;
    // substr(1) throws on an empty view, hence the check.
    const std::string_view literal = text.empty() ? text : text.substr(1);
    // With a dot in the pattern the trailing-dot rule of matchesMask never applies.
    if (text.size() > 1 && text[0] == '*' && isPlainAscii(literal) &&
        literal.find('.') != std::string_view::npos) {
        p.suffixOnly = true;
        p.suffix.reserve(literal.size());
        for (char c : literal)
            p.suffix += foldAscii(c);
    }
    return p;
}

bool TNameGate::TPattern::matches(std::string_view name) const {
    if (!suffixOnly) return matchesMask(text, name);
    if (name.size() < suffix.size()) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80)
            return matchesMask(text, name); // folding of other scripts: the full test
    // For "*.h" and "Notes.H" the tail starts at 7 - 2 = 5; ".H" folds to ".h" and matches.
    const std::string_view tail = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (foldAscii(tail[i]) != suffix[i]) return false;
    return true;
}

void TNameGate::prepare(bool simple, const EasyPar* easy, const ExtPar* ext) {
    include_.clear();
    exclude_.clear();
    if (simple) {
        if (easy != nullptr) include_.push_back(compile(fixedText(easy->filePattern)));
        return;
    }
    // Both lists are empty here, so passes rejects every name.
    if (ext == nullptr) return;
    for (int i = 0; i < kParSlots && ext->filePatterns[i][0] != '\0'; ++i)
        include_.push_back(compile(fixedText(ext->filePatterns[i])));
    for (int i = 0; i < kParSlots && ext->exclPatterns[i][0] != '\0'; ++i)
        exclude_.push_back(compile(fixedText(ext->exclPatterns[i])));
}

bool TNameGate::passes(std::string_view name) const {
    bool any = false;
    for (const TPattern& p : include_)
        if (p.matches(name)) {
            any = true;
            break;
        }
    if (!any) return false;
    for (const TPattern& p : exclude_)
        if (p.matches(name)) return false;
    return true;
}

} // namespace ferrant
