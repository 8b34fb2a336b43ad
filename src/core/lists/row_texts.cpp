/*
 * Turns found records into the strings and colours of a list row, and maps columns to sort codes.
 * Cell texts start from length-prefixed record fields, which are cut at the first NUL and copied,
 * so results don't point into the record. Nothing here keeps state, so calls may come in any
 * order. Columns without a text give an empty string.
 */
#include "core/lists/row_texts.h"

#include "core/platform/date_text.h"
#include "core/search/conversions.h"
#include "core/search/search_params.h"

namespace ferrant {

std::string columnHeaderText(int column) {
    switch (column) {
    case kColName: return " File";
    case kColFolder: return " Folder";
    case kColSize: return "Size";
    case kColDate: return "Modified";
    case kColAttrib: return "Attrib.";
    default: return {};
    }
}

// Each flag has a fixed position, so the text is four characters long for any input: archive plus
// read-only gives "a-r-".
std::string attributeText(std::uint32_t attributes) {
    std::string text = "----";
    if (attributes & kAttrArchive) text[0] = 'a';
    if (attributes & kAttrSystem) text[1] = 's';
    if (attributes & kAttrReadOnly) text[2] = 'r';
    if (attributes & kAttrHidden) text[3] = 'h';
    return text;
}

namespace {

// The text of a name or folder field as shown: a field whose last byte was cleared keeps its
// length byte, so the text ends at the first NUL (no file name or path holds one).
std::string shownText(std::string_view field) {
    return std::string(field.substr(0, field.find('\0')));
}

// Trailing separators go first, so "a/b/" gives "b"; a path of separators alone gives an empty
// view. The result points into path's own bytes.
std::string_view lastPathComponent(std::string_view path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.remove_suffix(1);
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

} // namespace

std::string cellText(const TFoundRecord& rec, int column, bool shortSizes) {
    switch (column) {
    case kColName:
        if (rec.kind == kKindFolder) return "*Folder*";
        if (rec.kind == kKindArchiveMember) {
            // The view refers to a temporary string that dies at the end of this statement, so it
            // must be copied here. Member "docs/a.txt" of "x.zip" becomes "a.txt*(x.zip)".
            std::string text(lastPathComponent(shownText(shortString(rec.member.memberPath))));
            return text + "*(" + shownText(shortString(rec.name)) + ")";
        }
        return shownText(shortString(rec.name));
    case kColFolder: return shownText(shortString(rec.folder));
    case kColSize: return shortSizes ? getSizeText(rec.size) : getCountText(rec.size);
    case kColDate: return platform::shownDateTimeText(rec.date);
    case kColAttrib: return attributeText(rec.attributes);
    default: return {};
    }
}

std::string lineText(const TTextRecord& rec) {
    return shownText(shortString(rec.lineText));
}

std::optional<std::uint32_t> rowBackground(const TFoundRecord& rec, TMode mode, std::uint32_t groupColor1,
                                           std::uint32_t groupColor2) {
    // Tested first, so a deleted row is grey even inside a group.
    if (rec.kind == kKindDeleted) return 0xC0C0C0u;
    if ((mode == TMode::Same || mode == TMode::DupSet) && rec.group >= 0)
        return rec.group % 2 == 0 ? groupColor1 : groupColor2;
    return std::nullopt;
}

bool isSelectableKind(std::uint8_t kind) {
    return kind == kKindFile || kind == kKindFolder || kind == kKindArchiveMember;
}

bool sortOffered(TMode mode, const TextPar& text) {
    if (mode == TMode::Find || mode == TMode::Large) return true;
    // Any one of these line options rules sorting out in a text search.
    if (mode == TMode::Text)
        return !text.showLinesBefore && !text.showLinesAfter && !text.showFoundLine && !text.showLineNumber;
    return false;
}

int sortKindForColumn(int column, bool ascending) {
    static constexpr int kAscending[] = {2, 4, 0, 6, 8};
    // Indexed by sortFlagIndex; descending is the ascending code plus one, so index 1 gives 4 or
    // 5.
    int flag = sortFlagIndex(column);
    // Must precede the array access, as -1 marks a column outside the shown range.
    if (flag < 0) return -1;
    return kAscending[flag] + (ascending ? 0 : 1);
}

int sortFlagIndex(int column) {
    return column >= kFirstShownColumn && column <= kLastShownColumn ? column - kFirstShownColumn : -1;
}

} // namespace ferrant
