#include "core/settings/param_sets.h"

#include "core/platform/date_text.h"
#include "core/platform/file_ops.h"
#include "core/platform/oledate.h"
#include "core/platform/text.h"
#include "core/search/conversions.h"
#include "core/search/messages.h"
#include "core/search/search_params.h"
#include "core/settings/ini_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace ferrant {

// --- The name table ------------------------------------------------------------------------------

std::string TParamNames::fileOf(std::string_view name) const {
    const std::string* file = table_.Find(name);
    return file ? *file : std::string();
}

// False when AddUnique refuses the name with a negative index; the unique_ptr still owns the new
// string then and frees it on return.
bool TParamNames::add(std::string_view name, std::string_view fileName) {
    auto file = std::make_unique<std::string>(fileName);
    if (table_.AddUnique(name, file.get()) < 0) return false;
    file.release(); // the table owns it now
    return true;
}

void TParamNames::remove(std::string_view name) {
    const int i = table_.IndexOf(name);
    if (i < 0) return;
    // Fetched before Delete, while index i still refers to this entry; the string is freed when
    // file goes out of scope.
    std::unique_ptr<std::string> file(table_.Objects(i));
    table_.Delete(i);
}

std::vector<std::string> TParamNames::fileNames() const {
    std::vector<std::string> files;
    // An entry without a string gives an empty text, so the result keeps one element per table
    // entry, in table order.
    for (int i = 0; i < table_.Count(); ++i)
        files.push_back(table_.Objects(i) ? *table_.Objects(i) : std::string());
    return files;
}

TParamNames& paramNames() {
    static TParamNames table;
    return table;
}

// Adds to the table without emptying it first. The returned names follow the file order and
// include a name even when table.add refuses it.
std::vector<std::string> readParamNames(const std::string& indexPath, TParamNames& table) {
    TIniFile ini;
    if (!ini.load(indexPath)) return {};
    std::vector<std::string> names;
    for (const TIniEntry& e : ini.entries(kParamNamesSection)) {
        names.push_back(e.key);
        // The entry itself carries the raw value, so the file name is fetched through readString,
        // which drops surrounding blanks and enclosing quotes. For a repeated key this gives the
        // first entry's value each time.
        table.add(e.key, ini.readString(kParamNamesSection, e.key, "*******"));
    }
    return names;
}

// --- File numbers --------------------------------------------------------------------------------

namespace {

// An integer of the whole text: an optional sign and digits.
bool wholeInteger(std::string_view text, int& value) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // Catches an empty text and a sign alone. Past this point text[0] exists, which the sign test
    // at the end relies on.
    if (i == text.size()) return false;
    int v = 0;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return false;
        v = v * 10 + (text[j] - '0');
    }
    value = text[0] == '-' ? -v : v;
    return true;
}

} // namespace

int nextParamNumber(const TParamNames& table) {
    std::vector<std::string> texts;
    for (const std::string& file : table.fileNames()) {
        const std::size_t bar = file.find('_');
        if (bar == std::string::npos) continue;
        const std::string digits = file.substr(bar + 1, 3);
        int ignored = 0;
        if (digits.size() == 3 && wholeInteger(digits, ignored)) texts.push_back(digits);
    }
    // Sorted as texts: three-digit numbers then sort by value.
    std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        return platform::foldCase(a) < platform::foldCase(b);
    });
    int previous = -1;
    for (const std::string& t : texts) {
        int c = 0;
        wholeInteger(t, c);
        if (c > previous + 1) return previous + 1;
        previous = c;
    }
    return previous + 1;
}

// Pads to three digits because nextParamNumber reads exactly three: 7 gives "paramfile_007.ini".
// The number should therefore lie between 0 and 999.
std::string paramFileName(int number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return "paramfile_" + digits + ".ini";
}

// --- The index file ------------------------------------------------------------------------------

std::string paramNameProblem(std::string_view name) {
    if (name.empty()) return MessageText(8);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    bool bad = blank(name.front()) || blank(name.back()) || name.front() == '[' || name.front() == ';' ||
               name.front() == '#';
    for (unsigned char c : name)
        bad = bad || c == '=' || c < 0x20 || c == 0x7f;
    return bad ? kParamNameRefusedText : std::string();
}

bool addParamName(const std::string& indexPath, std::string_view name, std::string_view fileName) {
    if (!paramNameProblem(name).empty()) return false;
    TIniFile ini;
    if (!ini.load(indexPath)) return false;
    ini.writeString(kParamNamesSection, name, fileName);
    return ini.writeToFile(indexPath);
}

bool removeParamName(const std::string& indexPath, std::string_view name) {
    TIniFile ini;
    if (!ini.load(indexPath)) return false;
    // The result is ignored: a name that is not in the index still leads to a rewrite, and the
    // answer tells only whether the file could be written.
    ini.deleteKey(kParamNamesSection, name);
    return ini.writeToFile(indexPath);
}

bool deleteParamFile(const std::string& path) {
    return platform::plainDelete(path);
}

// --- Writing a set -------------------------------------------------------------------------------

namespace {

const char* flag(std::uint8_t f) {
    return f ? "1" : "0";
}

template <typename Table> void writeTexts(TIniFile& ini, const char* section, const Table& table) {
    for (int k = 0; k < kParSlots; ++k) {
        const std::string_view text = fixedText(table[k]);
        if (!text.empty()) ini.writeString(section, std::to_string(k), text);
    }
}

// Writes three lines for each used slot, for example "0", "0_ParPathSearch" and "0_ParPathSub".
// readFolders takes them in groups of three by position, so all three have to be written, in this
// order, even when a flag is off.
void writeFolders(TIniFile& ini, const char* section, const TPathTable& paths, const TFlagTable& search,
                  const TFlagTable& subdirs, const char* searchKey, const char* subKey) {
    for (int k = 0; k < kParSlots; ++k) {
        const std::string_view path = fixedText(paths[k]);
        if (path.empty()) continue;
        const std::string key = std::to_string(k);
        ini.writeString(section, key, path);
        ini.writeString(section, key + "_" + searchKey, flag(search[k]));
        ini.writeString(section, key + "_" + subKey, flag(subdirs[k]));
    }
}

// Writes only the fields that the size kind uses; for a kind other than 1 or 2 the type line
// stands alone. Narrowing keeps the low 32 bits, so 4294967301 is written as 5, and every number
// written fits the int that readSize asks for. Kinds 1 and 2 share the keys ParSizeFrom and
// ParSizeMeasureFrom, so a reader needs ParSizeType to know which fields they belong to.
void writeSize(TIniFile& ini, const ExtPar& ext) {
    ini.writeString("ParSize", "ParSizeType", getFilterText(ext.sizeKind));
    // The set file keeps sizes as 32-bit numbers.
    auto int32 = [](std::int64_t v) { return static_cast<std::int64_t>(static_cast<std::int32_t>(v)); };
    if (ext.sizeKind == 1) {
        ini.writeInteger("ParSize", "ParSizeFrom", int32(ext.sizeValue));
        ini.writeString("ParSize", "ParSizeMeasureFrom", getMeasureText(ext.sizeMeasure));
        ini.writeString("ParSize", "ParSizeCompare", getCompareText(ext.sizeCompare));
    } else if (ext.sizeKind == 2) {
        ini.writeInteger("ParSize", "ParSizeFrom", int32(ext.sizeFrom));
        ini.writeString("ParSize", "ParSizeMeasureFrom", getMeasureText(ext.fromMeasure));
        ini.writeInteger("ParSize", "ParSizeTo", int32(ext.sizeTo));
        ini.writeString("ParSize", "ParSizeMeasureTo", getMeasureText(ext.toMeasure));
    }
}

// As with sizes, the two kinds share ParDateFrom and ParTimeFrom, and ParDateType tells them
// apart.
void writeDate(TIniFile& ini, const ExtPar& ext) {
    ini.writeString("ParDate", "ParDateType", getFilterText(ext.dateKind));
    if (ext.dateKind == 1) {
        ini.writeString("ParDate", "ParDateFrom", platform::localDateText(ext.date));
        ini.writeString("ParDate", "ParTimeFrom", platform::localTimeText(ext.time));
        ini.writeString("ParDate", "ParDateCompare", getCompareText2(ext.dateCompare));
    } else if (ext.dateKind == 2) {
        ini.writeString("ParDate", "ParDateFrom", platform::localDateText(ext.dateFrom));
        ini.writeString("ParDate", "ParTimeFrom", platform::localTimeText(ext.timeFrom));
        ini.writeString("ParDate", "ParDateTo", platform::localDateText(ext.dateTo));
        ini.writeString("ParDate", "ParTimeTo", platform::localTimeText(ext.timeTo));
    }
}

} // namespace

bool saveParams(TMode mode, const std::string& path, const ExtPar& ext) {
    // A fresh content written over the old file in one rename: deleting the old set first
    // would lose it to a full disk.
    TIniFile ini;
    writeTexts(ini, "ParFiles", ext.filePatterns);
    writeFolders(ini, "ParPaths", ext.dirs, ext.dirSearch, ext.dirSubdirs, "ParPathSearch", "ParPathSub");
    writeTexts(ini, "ParFilesExcl", ext.exclPatterns);
    writeFolders(ini, "ParPathsExcl", ext.exclDirs, ext.exclDirSearch, ext.exclDirSubdirs,
                 "cParPathExclSearch", "cParPathExclSub");
    writeSize(ini, ext);
    writeDate(ini, ext);
    ini.writeString("ParAttr", "ParArchive", flag(ext.attrArchive));
    ini.writeString("ParAttr", "ParRdOnly", flag(ext.attrReadOnly));
    ini.writeString("ParAttr", "ParHidden", flag(ext.attrHidden));
    ini.writeString("ParAttr", "ParSystem", flag(ext.attrSystem));
    if (mode == TMode::Same) {
        ini.writeString("ParSame", "ParSameCont", flag(ext.sameContent));
        ini.writeString("ParSame", "ParSameName", flag(ext.sameName));
        ini.writeString("ParSame", "ParSameIgnore", flag(ext.ignoreExt));
    }
    return ini.writeToFile(path);
}

// --- Reading a set -------------------------------------------------------------------------------

namespace {

// Bounds the used entries per list; further entries in the file are ignored.
constexpr int kReadSlots = 100; // the pages never fill the last slot

template <typename Table> void readTexts(const TIniFile& ini, const char* section, Table& table) {
    int i = 0;
    for (const TIniEntry& e : ini.entries(section)) {
        if (i >= kReadSlots) break;
        setFixedText(table[i++], e.value);
    }
}

// Entries in groups of three: path, search flag, subfolder flag; the keys are not looked at.
void readFolders(const TIniFile& ini, const char* section, TPathTable& paths, TFlagTable& search,
                 TFlagTable& subdirs) {
    const std::vector<TIniEntry> entries = ini.entries(section);
    // Entries 0 to 2 fill slot 0, entries 3 to 5 slot 1, and so on. A last group cut short still
    // gives its path, with the missing flags off.
    for (std::size_t j = 0; j < std::size_t(kReadSlots) && 3 * j < entries.size(); ++j) {
        setFixedText(paths[j], entries[3 * j].value);
        search[j] = 3 * j + 1 < entries.size() && entries[3 * j + 1].value == "1";
        subdirs[j] = 3 * j + 2 < entries.size() && entries[3 * j + 2].value == "1";
    }
}

// Compares the raw value, so only a plain "1" is true; a missing key, " 1" or a quoted 1 gives
// false.
bool readFlag(const TIniFile& ini, const char* section, const char* key) {
    const auto v = ini.value(section, key);
    return v && *v == "1";
}

void readSize(const TIniFile& ini, ExtPar& r) {
    r.sizeKind = static_cast<std::uint8_t>(getFilterType(ini.readString("ParSize", "ParSizeType", "")));
    auto size = [&](const char* key) { return std::int64_t{ini.readInteger("ParSize", key, 0)}; };
    auto measure = [&](const char* key) {
        return static_cast<std::uint8_t>(getMeasureType(ini.readString("ParSize", key, "")));
    };
    if (r.sizeKind == 1) {
        r.sizeValue = size("ParSizeFrom");
        r.sizeMeasure = measure("ParSizeMeasureFrom");
        r.sizeCompare =
            static_cast<std::uint8_t>(getCompareType(ini.readString("ParSize", "ParSizeCompare", "")));
    } else if (r.sizeKind == 2) {
        r.sizeFrom = size("ParSizeFrom");
        r.fromMeasure = measure("ParSizeMeasureFrom");
        r.sizeTo = size("ParSizeTo");
        r.toMeasure = measure("ParSizeMeasureTo");
    }
}

void readDate(const TIniFile& ini, ExtPar& r) {
    r.dateKind = static_cast<std::uint8_t>(getFilterType(ini.readString("ParDate", "ParDateType", "")));
    // Taken once, so all dates that fall back to the present get the same moment.
    const double now = platform::oleDateNow();
    auto day = [&](const char* key) {
        // The parser's answer is not checked: the preset is what comes back when it stores
        // nothing, the present for a date and 0 for a time.
        double d = now;
        platform::parseLocalDate(ini.readString("ParDate", key, ""), d);
        return d;
    };
    auto time = [&](const char* key) {
        double t = 0;
        platform::parseLocalTime(ini.readString("ParDate", key, ""), t);
        return t;
    };
    if (r.dateKind == 1) {
        r.date = day("ParDateFrom");
        r.time = time("ParTimeFrom");
        r.dateCompare =
            static_cast<std::uint8_t>(getCompareType2(ini.readString("ParDate", "ParDateCompare", "")));
        // The date fields of the kind not in use get the present and a zero time instead of
        // staying at zero, which as an OLE date would be 30 December 1899. Kind 2 does the same
        // for the single date below.
        r.dateFrom = r.dateTo = now;
        r.timeFrom = r.timeTo = 0;
    } else if (r.dateKind == 2) {
        r.dateFrom = day("ParDateFrom");
        r.timeFrom = time("ParTimeFrom");
        r.dateTo = day("ParDateTo");
        r.timeTo = time("ParTimeTo");
        r.date = now;
        r.time = 0;
    }
}

} // namespace

bool readParams(TMode mode, const std::string& path, ExtPar& record) {
    TIniFile ini;
    if (!ini.load(path)) return false;
    std::memset(&record, 0, sizeof record);
    readTexts(ini, "ParFiles", record.filePatterns);
    readFolders(ini, "ParPaths", record.dirs, record.dirSearch, record.dirSubdirs);
    readTexts(ini, "ParFilesExcl", record.exclPatterns);
    readFolders(ini, "ParPathsExcl", record.exclDirs, record.exclDirSearch, record.exclDirSubdirs);
    readSize(ini, record);
    readDate(ini, record);
    record.attrArchive = readFlag(ini, "ParAttr", "ParArchive");
    record.attrReadOnly = readFlag(ini, "ParAttr", "ParRdOnly");
    record.attrHidden = readFlag(ini, "ParAttr", "ParHidden");
    record.attrSystem = readFlag(ini, "ParAttr", "ParSystem");
    if (mode == TMode::Same) {
        record.sameContent = readFlag(ini, "ParSame", "ParSameCont");
        record.sameName = readFlag(ini, "ParSame", "ParSameName");
        record.ignoreExt = readFlag(ini, "ParSame", "ParSameIgnore");
    }
    return true;
}

} // namespace ferrant
