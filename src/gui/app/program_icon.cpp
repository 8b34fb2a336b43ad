/*
 * Looks the program's icon up in the icon theme and falls back to PNG files below two folders
 * relative to the program, stopping at the first folder that yields a file.
 */
#include "gui/app/program_icon.h"

#include "core/platform/folders.h"

#include <QFileInfo>

namespace ferrant::gui {

QIcon programIcon() {
    static const QString kName = "io.github.ferrant.Ferrant";
    QIcon icon = QIcon::fromTheme(kName);
    if (!icon.isNull()) return icon;
    const QString folder = QString::fromStdString(platform::programFolder());
    const QString roots[] = {folder + FERRANT_ICON_ROOT_FROM_PROGRAM, folder + "../misc/icons/"};
    for (const QString& root : roots) {
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            // Size 16 gives "16x16/apps/" and the name; below misc/icons/ the "apps/" level is
            // left out.
            const QString file = root + QString("%1x%1/").arg(size) +
                                 (root.endsWith("misc/icons/") ? "" : "apps/") + kName + ".png";
            if (QFileInfo::exists(file)) icon.addFile(file, QSize(size, size));
        }
        if (!icon.isNull()) return icon;
    }
    return icon;
}

} // namespace ferrant::gui
