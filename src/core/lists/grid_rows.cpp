#include "core/lists/grid_rows.h"

#include <cstring>

namespace ferrant {

TCellAlign gridAlignment(int column) {
    if (column == kColSize) return TCellAlign::right;
    if (column == kColDate || column == kColAttrib) return TCellAlign::centre;
    return TCellAlign::left;
}

void headerRowTexts(TGridRowTexts& row) {
    row.textLine = false;
    for (int c = 0; c < kGridColumns; ++c)
        row.cells[c] = columnHeaderText(c);
}

void recordRowTexts(const std::uint8_t* record, std::uint16_t recordLength, bool shortSizes,
                    TGridRowTexts& row) {
    TTextRecord rec;
    const std::size_t have = recordLength < sizeof rec ? recordLength : sizeof rec;
    std::memcpy(&rec, record, have);
    if (have < sizeof rec) std::memset(reinterpret_cast<std::uint8_t*>(&rec) + have, 0, sizeof rec - have);
    row.cells[kColHidden].clear();
    row.cells[kColCheck].clear();
    row.textLine = rec.file.kind == kKindTextLine;
    if (row.textLine) {
        row.cells[kFirstShownColumn] = lineText(rec);
        for (int c = kFirstShownColumn + 1; c < kGridColumns; ++c)
            row.cells[c].clear();
        return;
    }
    for (int c = kFirstShownColumn; c < kGridColumns; ++c)
        row.cells[c] = cellText(rec.file, c, shortSizes);
}

} // namespace ferrant
