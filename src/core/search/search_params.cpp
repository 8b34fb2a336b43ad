/*
 * Reads and writes the fixed text fields of the parameter records and builds the two folder lists
 * from them. prepSearchDirs picks the page's record and has prepDirList copy the checked rows into
 * a list, which thinDirList may then shorten. The lists are shared by the whole process, so each
 * preparation replaces what the previous one left.
 */
#include "core/search/search_params.h"

#include "core/platform/text.h"

#include <algorithm>
#include <cstring>

namespace ferrant {
namespace {

TDirList gSearchDirList{};
TDirList gExclDirList{};

// The bound is tested before the slot is read, so a table with no empty slot stops at Slots.
template <std::size_t Slots, std::size_t Bytes> int countSlots(const char (&table)[Slots][Bytes]) {
    int n = 0;
    while (n < static_cast<int>(Slots) && table[n][0] != '\0')
        ++n;
    return n;
}

// Drops every later folder that a kept folder with its subfolder flag covers, keeping the order.
void thinDirList(TDirList& list, int count) {
    bool dropped[kParSlots] = {};
    for (int p = 0; p < count; ++p) {
        // A dropped folder need not be tried as a parent: whatever lies below it also lies below
        // the kept folder that dropped it.
        if (dropped[p] || list.subdirs[p] != 1) continue;
        std::string_view parent = fixedText(list.paths[p]);
        for (int q = p + 1; q < count; ++q)
            if (!dropped[q] && isSubFolder(parent, fixedText(list.paths[q]))) dropped[q] = true;
    }
    // Closes the gaps in place. next never passes k, so no unread slot is overwritten. With "/a/"
    // (flag 1), "/a/b/" and "/c/", slot 1 is dropped and "/c/" moves into it.
    int next = 0;
    for (int k = 0; k < count; ++k) {
        if (dropped[k]) continue;
        if (next != k) {
            std::memcpy(list.paths[next], list.paths[k], kPathBytes);
            list.subdirs[next] = list.subdirs[k];
        }
        ++next;
    }
    // Slots behind the last kept one still hold old paths, which dirListCount would count as used.
    for (int k = next; k < count; ++k) {
        std::memset(list.paths[k], 0, kPathBytes);
        list.subdirs[k] = 0;
    }
}

} // namespace

// The result points into the field, so it is valid only while the field exists and stays
// unchanged.
std::string_view fixedText(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, '\0', size);
    return {field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size};
}

void setFixedText(char* field, std::size_t size, std::string_view text) {
    if (size == 0) return;
    std::string_view cut = platform::utf8Cut(text, size - 1);
    // memmove: the text may come from the field itself.
    std::memmove(field, cut.data(), cut.size());
    // Clearing comes after the move because the text may lie in this field. The cut leaves at
    // least one byte, which becomes the NUL.
    std::memset(field + cut.size(), 0, size - cut.size());
}

int tableCount(const TPatternTable& table) {
    return countSlots(table);
}
int tableCount(const TPathTable& table) {
    return countSlots(table);
}

std::string easyFilePattern(std::string_view pageText) {
    if (pageText.empty()) return "*";
    if (pageText.find_first_of("*?") == std::string_view::npos) return "*" + std::string(pageText) + "*";
    return std::string(pageText);
}

TDirList& searchDirList() {
    return gSearchDirList;
}
TDirList& exclDirList() {
    return gExclDirList;
}

int dirListCount(const TDirList& list) {
    return countSlots(list.paths);
}

void prepDirList(TDirList& list, const TPathTable& paths, const TFlagTable& search, const TFlagTable& subdirs,
                 bool optimize) {
    // Emptying first means the tables passed in must not belong to list itself.
    list = TDirList{};
    int count = 0;
    for (int k = 0; k < kParSlots && paths[k][0] != '\0'; ++k) {
        // count does not advance for an unchecked row, so the list has no gaps and count never
        // exceeds k.
        if (search[k] == 0) continue;
        setFixedText(list.paths[count], fixedText(paths[k]));
        list.subdirs[count] = subdirs[k];
        ++count;
    }
    if (optimize) thinDirList(list, count);
}

void prepSearchDirs(bool isEasy, const EasyPar& easy, const ExtPar& ext, bool optimizeSearchList) {
    if (isEasy)
        prepDirList(searchDirList(), easy.dirs, easy.dirSearch, easy.dirSubdirs, optimizeSearchList);
    else
        prepDirList(searchDirList(), ext.dirs, ext.dirSearch, ext.dirSubdirs, optimizeSearchList);
    // Emptied for the simple page too, so that exclusions from an earlier extended search do not
    // stay in force.
    exclDirList() = TDirList{};
    if (!isEasy)
        prepDirList(exclDirList(), ext.exclDirs, ext.exclDirSearch, ext.exclDirSubdirs, optimizeSearchList);
}

} // namespace ferrant
