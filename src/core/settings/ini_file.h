#pragma once
// TIniFile: an INI file held in memory line by line, in file order. Reading keeps everything the
// file holds (comments, blank lines, duplicate keys and sections, the raw text behind "="), so a
// file written back differs from the one read only where values were set or removed.
//
// Section and key lookup ignores case, as the platform INI reader of the original design did.
// When a section name occurs more than once its entries are read as one section, in file order;
// writes go to its first occurrence.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrant {

struct TIniEntry {
    std::string key;   // without surrounding blanks
    std::string value; // the raw text behind the first "=" (a trailing CR removed)
};

class TIniFile {
public:
    TIniFile() = default;

    // Replaces the content with the text of the file at path. A missing file reads as empty and
    // answers true; false when the file exists but cannot be read (the content is then empty).
    bool load(const std::string& path);
    // Replaces the content with text (lines separated by LF or CR LF).
    void parse(std::string_view text);
    // The content as file text, each line ended by LF.
    std::string text() const;
    // Writes text() to path through a temporary file in the same folder, renamed over path, so
    // that a reader never sees half a file. False when any step fails (path is then unchanged).
    bool writeToFile(const std::string& path) const;
    void clear() { sections_.clear(); }

    // The section names in file order, each once (the first spelling).
    std::vector<std::string> sectionNames() const;
    bool hasSection(std::string_view section) const;
    // The entries of a section in file order, duplicates included.
    std::vector<TIniEntry> entries(std::string_view section) const;
    // The keys of a section in file order, duplicates included.
    std::vector<std::string> keys(std::string_view section) const;

    // The raw value of the first entry with that key; nothing when there is none.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The value without surrounding blanks and without one pair of enclosing quotes ("..." or
    // '...'), as the platform INI reader gives it; def when the key is missing.
    std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
    // The value as a decimal integer (optional sign, surrounding blanks allowed); def when the key
    // is missing or its value is not an integer of the result's range.
    std::int64_t readInt64(std::string_view section, std::string_view key, std::int64_t def) const;
    int readInteger(std::string_view section, std::string_view key, int def) const;
    // An integer value: 0 is false, any other integer true; def when not an integer.
    bool readBool(std::string_view section, std::string_view key, bool def) const;

    // Sets the first entry with that key to value, or appends key=value to the section (creating
    // the section at the end of the file when it does not exist).
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, std::int64_t value);
    // Removes every entry with that key from the section; false when there was none.
    bool deleteKey(std::string_view section, std::string_view key);
    // Removes every occurrence of the section with all its lines.
    void eraseSection(std::string_view section);

private:
    struct TLine {
        std::string raw;      // the line as read (unused once `edited` is set)
        bool isEntry = false; // a key=value line
        bool edited = false;  // written as key=value instead of raw
        std::string key;
        std::string value;
    };
    struct TSection {
        std::string name;   // empty for the lines before the first section header
        std::string header; // the header line as read ("" for a new or nameless section)
        std::vector<TLine> lines;
    };

    TSection* findSection(std::string_view section);
    std::vector<const TSection*> sectionsNamed(std::string_view section) const;

    std::vector<TSection> sections_;
};

// True when text (surrounding blanks allowed) is a decimal integer in the range of int64; the
// number in result.
bool parseIniInteger(std::string_view text, std::int64_t& result);

} // namespace ferrant
