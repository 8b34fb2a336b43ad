#pragma once
// The desktop's shell services: open a file with its application, show a folder in the file
// manager, show an item's properties. The file manager is asked over D-Bus
// (org.freedesktop.FileManager1); where none answers, a folder is opened with the desktop's
// default handler and the properties are shown in Ferrant's own small dialog.

#include <QString>
#include <QUrl>

class QWidget;

namespace ferrant::gui {

// Paths handed to the desktop are cut to this many characters.
inline constexpr int kMaxShellPath = 2048;

// "open": the file with the application the desktop gives its type. False when nothing opened it.
bool openPath(const QString& path);
// Opens a URL (the help file at an anchor) with the desktop's handler.
bool openUrl(const QUrl& url);
// "explore": the folder in the file manager.
bool exploreFolder(const QString& folder);
// "properties": the file manager's properties of the item, or Ferrant's own dialog.
void showProperties(const QString& path, QWidget* parent);
// The file manager's properties of the item; false when no file manager answered (a recorder
// set for tests takes it as "properties <path>").
bool fileManagerProperties(const QString& path);
// Ferrant's own properties dialog: path, type, size, modification time, owner and permissions.
void showOwnProperties(const QString& path, QWidget* parent);

// For tests: when set, the services only record what they were asked ("open <path>",
// "explore <folder>", "properties <path>") into this text and touch nothing.
void setShellRecorder(QString* recorder);

} // namespace ferrant::gui
