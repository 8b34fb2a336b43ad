#pragma once
// The command-line forms of the extended page's filters: size and date specifications, attribute
// letters and sort kind names. Each parser fills the filter fields of an ExtPar; on a malformed
// text it answers false with the reason in error and leaves the record as it was.

#include <string>
#include <string_view>

namespace ferrant {
struct ExtPar;
}

namespace ferrant::cli {

// "+10M" larger than, "-1K" smaller than, "=5" or "5" equals, "1K..2M" a closed range. A number
// is decimal digits, with an optional unit B, K, M, G (also KB, MB, GB; any case; 1024-based).
bool parseSizeSpec(std::string_view spec, ExtPar& ext, std::string& error);

// ">DATE" after, "<DATE" before, "=DATE" or "DATE" on, "DATE..DATE" a closed range. DATE is
// YYYY-MM-DD with an optional time "HH:MM" after a blank or a "T". Without a time the days are
// compared; with one, the minutes. In a range the first date's time decides; when it has one and
// the second has none, the second is taken at 23:59.
bool parseDateSpec(std::string_view spec, ExtPar& ext, std::string& error);

// Letters a (archive), r (read-only), h (hidden), s (system), any case, each at most once.
bool parseAttrLetters(std::string_view letters, ExtPar& ext, std::string& error);

// The sort kind of a name: size 0, size-desc 1, name 2, name-desc 3, folder 4, folder-desc 5,
// date 6, date-desc 7, attr 8, attr-desc 9; -1 for any other name.
int sortKindOf(std::string_view name);

} // namespace ferrant::cli
