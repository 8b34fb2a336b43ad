#pragma once
// The rules of the simple page that need no widget: the pattern history and the grid's sorted
// folder rows. Kept apart from the page so that tests can reach them directly.

#include <cstdint>
#include <string>
#include <vector>

namespace ferrant::gui {

inline constexpr int kMaxHistory = 100;

// Adds pattern to the history unless an item equals it without regard to case: appended while
// the list holds fewer than 100 items; otherwise the item at pos is replaced (pos wraps from 100
// to 0 first) and pos moves on by one.
void addToHistory(std::vector<std::string>& items, std::uint16_t& pos, const std::string& pattern);

} // namespace ferrant::gui
