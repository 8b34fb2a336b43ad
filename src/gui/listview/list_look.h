#pragma once
// The found-files grid's look from the list options: its font (name, size and style) and the
// colour of selected rows, and the desktop's own look that stands in where the store has none.

#include "core/settings/options.h"

#include <QColor>
#include <QFont>

#include <cstdint>

class QTableView;

namespace ferrant::gui {

// The desktop's general font and selection colour, as the grid's design.
TGridDesign desktopGridDesign();

// The list options' font: name, size (0 as 8) and the style bits (bold, italic, underline,
// strike-out).
QFont listFontOf(const TListOptions& options);
// The list options' style bits of a font.
std::uint8_t fontStyleBits(const QFont& font);

QColor colorOfBgr(std::uint32_t value);
std::uint32_t bgrOfColor(const QColor& color);

// Selected rows in colour, with text that stays readable on it (black on a light colour, white
// on a dark one), whatever the theme's own text colour for selections.
void applySelectionColour(QTableView* grid, std::uint32_t bgr);

} // namespace ferrant::gui
