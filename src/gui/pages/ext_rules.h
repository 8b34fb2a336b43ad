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
// "ignored" / ""; "after 03/05/2024 22:30" / ""; "between 01/01/2024 00:00" /
// "and     01/31/2024 23:59" (days in the shown date form, as the grid and the date pickers show
// them, times "hh:nn"; the examples are the C locale's).
std::pair<std::string, std::string> dateSummary(const ExtPar& ext);

} // namespace ferrant::gui
