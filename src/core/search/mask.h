#pragma once
// The wildcard test of file names and the folder containment test. Both are pure functions,
// safe on any thread.

#include <string_view>

namespace ferrant {

// True when name matches pattern, without regard to case (platform case folding). "*" matches
// any run of characters, including none; "?" matches exactly one character (one code point, or
// one byte that is not valid UTF-8) and never the end of the name; every other character matches
// itself. There are no character classes and no escapes. When the name ends with "." and the
// pattern has no "." at all, the pattern is taken with a "." appended, so "README" matches
// "readme.".
bool matchesMask(std::string_view pattern, std::string_view name);

// The selection patterns of a found-files list: "*" and "?" as in matchesMask, without its rule
// for names that end in ".". ignoreCase folds as matchesMask does (file names); without it every
// character compares as it is (folder paths: Linux folders are case-sensitive).
bool matchesPattern(std::string_view pattern, std::string_view text, bool ignoreCase);

// True when child lies below parent: parent is shorter than child (as given), and with a
// trailing "/" added to each where missing, the two differ and child begins with parent, compared
// byte for byte (Linux folders are case-sensitive: /Data is no parent of /data/x). "/tmp" is no
// parent of "/tmp/" (the same folder) nor of "/tmp2/x".
bool isSubFolder(std::string_view parent, std::string_view child);

} // namespace ferrant
