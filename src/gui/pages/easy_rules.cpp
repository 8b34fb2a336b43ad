/*
 * Keeps a pattern history that works as a ring once it is full, so pos must be kept along with the
 * items.
 */
#include "gui/pages/easy_rules.h"

#include "core/platform/text.h"

#include <algorithm>

namespace ferrant::gui {

void addToHistory(std::vector<std::string>& items, std::uint16_t& pos, const std::string& pattern) {
    bool known = std::any_of(items.begin(), items.end(),
                             [&](const std::string& item) { return platform::equalNoCase(item, pattern); });
    if (known) return;
    if (static_cast<int>(items.size()) >= kMaxHistory) {
        // With pos 99, slot 99 is replaced and pos becomes 100.
        if (pos >= kMaxHistory) pos = 0;
        items[pos] = pattern;
        ++pos;
    } else {
        items.push_back(pattern);
    }
}

} // namespace ferrant::gui
