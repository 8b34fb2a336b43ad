/*
 * Builds a zeroed file row from a found entry, then derives line rows from that row.
 */
#include "core/textsearch/text_records.h"

#include "core/textsearch/text_scan.h"

#include <cstring>

namespace ferrant {

void makeTextFileRecord(TTextRecord& rec, std::string_view folder, const FoundEntry& entry) {
    std::memset(&rec, 0, sizeof rec);
    makeFoundRecord(rec.file, folder, entry);
}

void makeTextLineRecord(TTextRecord& line, const TTextRecord& file, std::string_view text, bool hit,
                        const TTextOptions& options) {
    // The copy must come first: it overwrites the whole record, so kind, colour or text set
    // earlier would revert to the file row's values.
    line = file;
    line.file.reserved2 = 1;
    line.file.kind = kKindTextLine;
    line.file.reserved1 = -1;
    line.file.color = (hit && (options.before > 0 || options.after > 0)) ? kHitLineColor : kContextLineColor;
    setShortString(line.lineText, text);
}

} // namespace ferrant
