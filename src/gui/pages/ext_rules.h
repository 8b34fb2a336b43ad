#pragma once
// The texts the size and the date filter leave on "Ext.Parameters": two summary lines each.
// Widget-free, so that tests reach them directly.

#include <string>
#include <utility>

namespace ferrant {
struct ExtPar;
}

namespace ferrant::gui {

// "ignored" / ""; "larger than 10 KB" / ""; "between     1 KB" / "and       500 MB".
std::pair<std::string, std::string> sizeSummary(const ExtPar& ext);
// "ignored" / ""; "after 05-Mar-24 22:30" / ""; "between 01-Jan-24 00:00" / "and     31-Jan-24 23:59"
// (days "dd-mmm-yy" with the locale's month names, times "hh:nn").
std::pair<std::string, std::string> dateSummary(const ExtPar& ext);

} // namespace ferrant::gui
