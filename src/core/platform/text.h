#pragma once
// UTF-8 text services: cutting at character boundaries and Unicode case folding. File names are
// bytes and may be invalid UTF-8; every function here accepts any bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace ferrant::platform {

// The longest prefix of text that is at most maxBytes bytes and does not end inside a UTF-8
// sequence. Invalid bytes count as one character each.
std::string_view utf8Cut(std::string_view text, std::size_t maxBytes);

// Unicode simple case folding (utf8proc) of every valid UTF-8 sequence; bytes that are not valid
// UTF-8 are folded as ASCII, byte by byte. Equal results mean "equal without regard to case".
std::string foldCase(std::string_view text);

// Upper-casing for wildcard matching: the same folding, so that matching agrees with comparing.
inline std::string upperForMatch(std::string_view text) {
    return foldCase(text);
}

// Compares a and b without regard to case: < 0, 0 or > 0. Orders by the folded text, bytewise.
int compareNoCase(std::string_view a, std::string_view b);
inline bool equalNoCase(std::string_view a, std::string_view b) {
    return compareNoCase(a, b) == 0;
}

// Locale collation of the folded keys (strcoll), for sorting names for display: < 0, 0, > 0.
// Folded keys that collate equal but differ in their bytes are ordered bytewise, so 0 means equal
// folded keys.
int collateNoCase(std::string_view a, std::string_view b);

// Decodes one code point at text[pos]; sets length to the bytes used (1 for an invalid byte,
// whose code point is returned as 0xDC00 + byte so that it differs from every valid character).
char32_t decodeUtf8(std::string_view text, std::size_t pos, std::size_t& length);

// The terminal columns a code point takes: 0 for combining marks, 2 for wide (East Asian)
// characters, 1 otherwise (also for the invalid bytes of decodeUtf8).
int charColumns(char32_t cp);

// ASCII-only folding of one byte, for searching inside file contents.
inline unsigned char foldAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

} // namespace ferrant::platform
