#pragma once
// The program's icon, for its windows and the tray.

#include <QIcon>

namespace ferrant::gui {

// The icon of the installed icon theme; where the theme has none (a staged or a build tree), the
// PNG sizes found from the program's folder, which lie in the install layout below the data
// folder and in a build tree beside bin/.
QIcon programIcon();

} // namespace ferrant::gui
