#include "core/search/mask.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrant {
namespace {

struct TMaskCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(MatchesMask, Cases) {
    const TMaskCase cases[] = {
        {"*.TXT", "readme.txt", true},
        {"T???.*", "Tabc.txt", true},
        {"T???.*", "Tab.txt", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"**", "", true},
        {"*", "trailing.", true},
        {"***", "\xff\xfe not UTF-8", true},
        {"a?", "a", false}, // "?" never matches the end of the name
        {"?", "", false},
        {"README", "readme.", true}, // the name's trailing dot is added to a dot-less pattern
        {"README", "readme", true},
        {"READ*", "readme.", true},
        {"README.", "readme", false},
        {"*.", "readme.", true},
        {"readme.txt", "readme.", false},
        {"*.doc", "letter.doc", true},
        {"*.doc", "letter.docx", false},
        {"*.doc*", "letter.docx", true},
        {"*a*b*c", "xaybzc", true},
        {"*a*b*c", "xaybzcq", false},
        {"a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"*abc", "ababc", true},
        {"[ab]", "a", false}, // no character classes
        {"[ab]", "[AB]", true},
        {"a\\*", "a\\xyz", true}, // no escapes: "\" is a plain character
        {"*X*", "a*x*b", true},   // wildcards in the name are plain characters there
        // non-ASCII names: case folds beyond ASCII, "?" is one code point
        {"ÄRGER.TXT", "ärger.txt", true},
        {"caf?", "café", true},
        {"caf??", "café", false},
        {"caf?", "cafe\xcc\x81", false}, // "e" + combining accent is two code points
        {"caf??", "cafe\xcc\x81", true},
        {"?", "日", true},
        {"??", "日", false},
        {"*本", "日本", true},
        {"ΣΊΣΥΦΟΣ*", "σίσυφος.jpg", true},
        {"straße", "STRASSE", false}, // simple folding: "ß" is not "ss"
        // invalid UTF-8 in names: each bad byte is one character, folding leaves it alone
        {"a?b",
         "a\xff"
         "b",
         true},
        {"a??b",
         "a\xff\xfe"
         "b",
         true},
        {"a?b",
         "a\xff\xfe"
         "b",
         false},
        {"A*", "a\xc3", true},
        {"*\xff*", "x\xffY", true},
        {"\xc3", "\xc3", true},
        {"?", "\xc3\xa9", true}, // a valid two-byte sequence is one character
        {"??", "\xc3\xa9", false},
        {"??", "\xc3\x28", true}, // a broken sequence is two
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesMask(c.pattern, c.name), c.matches)
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
}

TEST(MatchesMask, LongNamesStayFast) {
    std::string name(4000, 'a');
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += "*a";
    pattern += "*b";
    EXPECT_FALSE(matchesMask(pattern, name));
    EXPECT_TRUE(matchesMask(pattern, name + "b"));
    EXPECT_FALSE(matchesMask("*ä*ä*ä*ä*ä*ä*ä*ä*x", std::string(600, 'a') + "ä"));
    // Texts longer than the matcher's inline buffer.
    std::string upper, lower;
    for (int i = 0; i < 300; ++i)
        upper += "Ä", lower += "ä";
    EXPECT_TRUE(matchesMask("*ä?X", "ä" + upper + "x"));
    EXPECT_TRUE(matchesMask(upper + "*", lower + ".txt"));
    EXPECT_FALSE(matchesMask(upper + "?", lower));
}

struct TSubFolderCase {
    const char* parent;
    const char* child;
    bool result;
};

TEST(IsSubFolder, Cases) {
    const TSubFolderCase cases[] = {
        {"/tmp", "/tmp/", false},                                    // the same folder
        {"/tmp/", "/tmp/", false},       {"/tmp", "/tmp2/x", false}, // a longer name is no subfolder
        {"/temp/", "/TEMP/x/", false}, // folders differ by case: /temp and /TEMP are two
        {"/temp", "/TEMP/x", false},     {"/Data/", "/data/sub/", false}, {"/data/", "/data/sub/", true},
        {"/a/", "/a/b/c/", true},        {"/a/b/", "/a/", false}, // the parent must be the shorter one
        {"/Ä/", "/ä/b/", false},         {"/ä/", "/ä/b/", true},          {"/", "/home/", true},
        {"/a\xff/", "/A\xff/b/", false}, {"/a\xff/", "/a\xff/b/", true},  {"/a\xff/", "/a\xfe/b/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSubFolder(c.parent, c.child), c.result) << c.parent << " / " << c.child;
}

} // namespace
} // namespace ferrant
