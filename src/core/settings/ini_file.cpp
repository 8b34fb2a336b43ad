/*
 * Keeps an ini file in memory as sections of lines, each with its raw text, so that text() gives
 * untouched lines back as they were read and rebuilds only edited ones. parse puts the lines
 * before the first header into slot 0 of sections_, which lookups and edits skip by starting at
 * index 1. Sections whose names match without regard to case act as one, and the first matching
 * entry supplies the value. The typed readers all go through value() and return the caller's
 * default when the key is missing. Edits stay in memory until writeToFile.
 */
#include "core/settings/ini_file.h"

#include "core/platform/files.h"
#include "core/platform/text.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace ferrant {
namespace {

std::string_view trimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

bool sameName(std::string_view a, std::string_view b) {
    return platform::equalNoCase(a, b);
}

} // namespace

// The whole trimmed text must be one decimal number in range: "12a" and "0x10" fail, and result is
// then left unchanged. from_chars takes a minus but no plus, so the plus is removed by hand, and
// "+-5" is refused because the rest would otherwise read as -5.
bool parseIniInteger(std::string_view text, std::int64_t& result) {
    std::string_view s = trimBlanks(text);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '-') return false;
    }
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    result = v;
    return true;
}

bool TIniFile::load(const std::string& path) {
    clear();
    std::error_code ec;
    // A missing file counts as a successful load of nothing; only an error while looking for it
    // gives false.
    if (!std::filesystem::exists(path, ec)) return !ec;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return false;
    parse(buf.str());
    return true;
}

void TIniFile::parse(std::string_view text) {
    clear();
    sections_.push_back(TSection{}); // the lines before the first header
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // The carriage return is dropped from raw and header alike, so a file with CRLF line ends
        // is written back with plain LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view t = trimBlanks(line);
        // The closing bracket may stand anywhere in the line: "[ Main ] ; x" opens the section
        // "Main", and the full line survives in header.
        if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string_view::npos) {
            TSection s;
            s.name = std::string(trimBlanks(t.substr(1, t.find(']') - 1)));
            s.header = std::string(line);
            sections_.push_back(std::move(s));
            continue;
        }
        TLine l;
        l.raw = std::string(line);
        // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c". The value keeps
        // its blanks here; the typed readers trim them.
        const auto eq = line.find('=');
        if (!t.empty() && t.front() != ';' && t.front() != '#' && eq != std::string_view::npos) {
            l.isEntry = true;
            l.key = std::string(trimBlanks(line.substr(0, eq)));
            l.value = std::string(line.substr(eq + 1));
        }
        sections_.back().lines.push_back(std::move(l));
    }
}

std::string TIniFile::text() const {
    std::string out;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const TSection& s = sections_[i];
        // Slot 0 has neither name nor header and gets no header line. A section read as "[]" still
        // has its header, and one added by writeString has only its name.
        if (!s.name.empty() || !s.header.empty())
            out += (s.header.empty() ? "[" + s.name + "]" : s.header) + "\n";
        for (const TLine& l : s.lines)
            out += (l.edited ? l.key + "=" + l.value : l.raw) + "\n";
    }
    return out;
}

bool TIniFile::writeToFile(const std::string& path) const {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // The temporary file is made in the target's own folder, so the rename stays within one folder
    // and the old file is not replaced until the new content is complete.
    const std::string temp = platform::makeUniqueTempFile(folder, "FRN");
    if (temp.empty()) return false;
    bool ok = false;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        const std::string content = text();
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Closing flushes the buffer, so a write error that shows up only then, such as a full
        // disk, is still seen by the check below.
        out.close();
        ok = !out.fail();
    }
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, path, ec);
    if (!ok || ec) {
        platform::deleteFile(temp);
        return false;
    }
    return true;
}

// The pointers lead into sections_, so they hold only until a section is added or erased.
std::vector<const TIniFile::TSection*> TIniFile::sectionsNamed(std::string_view section) const {
    std::vector<const TSection*> found;
    // Slot 0 holds the lines before the first header; they belong to no section.
    for (std::size_t i = 1; i < sections_.size(); ++i)
        if (sameName(sections_[i].name, section)) found.push_back(&sections_[i]);
    return found;
}

TIniFile::TSection* TIniFile::findSection(std::string_view section) {
    for (std::size_t i = 1; i < sections_.size(); ++i)
        if (sameName(sections_[i].name, section)) return &sections_[i];
    return nullptr;
}

// Names that differ only in case are listed once, in the spelling and at the place of their first
// appearance.
std::vector<std::string> TIniFile::sectionNames() const {
    std::vector<std::string> names;
    for (std::size_t i = 1; i < sections_.size(); ++i) {
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || sameName(n, sections_[i].name);
        if (!seen) names.push_back(sections_[i].name);
    }
    return names;
}

bool TIniFile::hasSection(std::string_view section) const {
    return !sectionsNamed(section).empty();
}

// Values come back as stored, with blanks and quotes that readString would strip, and a repeated
// key appears once for each of its lines.
std::vector<TIniEntry> TIniFile::entries(std::string_view section) const {
    std::vector<TIniEntry> out;
    for (const TSection* s : sectionsNamed(section))
        for (const TLine& l : s->lines)
            if (l.isEntry) out.push_back({l.key, l.value});
    return out;
}

std::vector<std::string> TIniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    for (const TIniEntry& e : entries(section))
        out.push_back(e.key);
    return out;
}

std::optional<std::string> TIniFile::value(std::string_view section, std::string_view key) const {
    for (const TSection* s : sectionsNamed(section))
        for (const TLine& l : s->lines)
            if (l.isEntry && sameName(l.key, key)) return l.value;
    return std::nullopt;
}

std::string TIniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    const auto v = value(section, key);
    if (!v) return std::string(def);
    std::string_view t = trimBlanks(*v);
    // One pair of matching quotes is removed after trimming, so blanks inside the quotes survive.
    // The size test keeps a lone quote from counting as both ends.
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
        t = t.substr(1, t.size() - 2);
    return std::string(t);
}

std::int64_t TIniFile::readInt64(std::string_view section, std::string_view key, std::int64_t def) const {
    const auto v = value(section, key);
    std::int64_t n = 0;
    return v && parseIniInteger(*v, n) ? n : def;
}

int TIniFile::readInteger(std::string_view section, std::string_view key, int def) const {
    const std::int64_t n = readInt64(section, key, def);
    // Checked before narrowing: 3000000000 fits in 64 bits but not in a 32-bit int, so it yields
    // def instead of a wrapped number.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return def;
    return static_cast<int>(n);
}

// Any number but 0 is true. Words such as "yes" are not integers and give def.
bool TIniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    return readInt64(section, key, def ? 1 : 0) != 0;
}

void TIniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // All sections of this name are searched before anything is added, so the entry changed is the
    // one value() finds. Later duplicates stay as they are.
    for (std::size_t i = 1; i < sections_.size(); ++i) {
        if (!sameName(sections_[i].name, section)) continue;
        for (TLine& l : sections_[i].lines)
            if (l.isEntry && sameName(l.key, key)) {
                l.value = std::string(value);
                l.edited = true;
                return;
            }
    }
    TSection* s = findSection(section);
    if (!s) {
        // Slot 0 must exist first; a new section placed there would be skipped by every lookup.
        // The pointer s is taken after both insertions because each may move the vector's
        // elements.
        if (sections_.empty()) sections_.push_back(TSection{});
        sections_.push_back(TSection{std::string(section), {}, {}});
        s = &sections_.back();
    }
    TLine l;
    l.isEntry = true;
    l.edited = true;
    l.key = std::string(key);
    l.value = std::string(value);
    // A new entry goes behind the section's last entry, ahead of trailing blank lines.
    auto pos = s->lines.end();
    // An entry added earlier has an empty raw text, so isEntry is what keeps it from being taken
    // for a blank line.
    while (pos != s->lines.begin() && trimBlanks(std::prev(pos)->raw).empty() && !std::prev(pos)->isEntry)
        --pos;
    s->lines.insert(pos, std::move(l));
}

void TIniFile::writeInteger(std::string_view section, std::string_view key, std::int64_t value) {
    writeString(section, key, std::to_string(value));
}

bool TIniFile::deleteKey(std::string_view section, std::string_view key) {
    bool removed = false;
    for (std::size_t i = 1; i < sections_.size(); ++i) {
        if (!sameName(sections_[i].name, section)) continue;
        auto& lines = sections_[i].lines;
        const auto before = lines.size();
        // Every duplicate goes, in all sections of the name; otherwise a later one would become
        // the key's value.
        std::erase_if(lines, [&](const TLine& l) { return l.isEntry && sameName(l.key, key); });
        removed = removed || lines.size() != before;
    }
    return removed;
}

void TIniFile::eraseSection(std::string_view section) {
    // Running backwards keeps the indexes still to be visited valid after an erase. The loop ends
    // at index 1, so slot 0 is kept, and an empty vector is not entered.
    for (std::size_t i = sections_.size(); i-- > 1;)
        if (sameName(sections_[i].name, section))
            sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace ferrant
