#pragma once
// The plain text of an RTF document: control words, groups, \'hh escapes (Windows-1252),
// \uN with its fallback characters (\ucN), \binN data, and destinations without text (font and
// colour tables, style sheet, document information, pictures, objects, field instructions and
// every \* destination) left out. Paragraph and line breaks become line feeds, \tab a tab.

#include <string>

namespace ferrant::filters {

// False when the document does not begin with "{\rtf".
bool rtfToText(const std::string& rtf, std::string& text);

} // namespace ferrant::filters
