#pragma once
// The desktop's shell services: open a file with its application, show a folder in the file
// manager, show an item's properties. The file manager is asked over D-Bus
// (org.freedesktop.FileManager1); where none answers, a folder is opened with the desktop's
// default handler and the properties are shown in Ferrant's own small dialog.

#include <QByteArray>
#include <QString>
#include <QUrl>

class QWidget;

namespace ferrant::gui {

// Paths handed to the desktop are cut to this many characters.
inline constexpr int kMaxShellPath = 2048;

// Paths are the file system's bytes (a name need not be valid UTF-8); the desktop is handed a
// file URL that encodes every byte. The QString forms are for paths that are text.

// "open": the file with the application the desktop gives its type. False when nothing opened it.
bool openPath(const QByteArray& path);
bool openPath(const QString& path);
// Opens a URL (the help file at an anchor) with the desktop's handler.
bool openUrl(const QUrl& url);
// "explore": the folder in the file manager.
bool exploreFolder(const QByteArray& folder);
bool exploreFolder(const QString& folder);
// "properties": the file manager's properties of the item, or Ferrant's own dialog.
void showProperties(const QByteArray& path, QWidget* parent);
// The file manager's properties of the item; false when no file manager answered (a recorder
// set for tests takes it as "properties <url>").
bool fileManagerProperties(const QByteArray& path);
bool fileManagerProperties(const QString& path);
// Ferrant's own properties dialog: path, type, size, modification time, owner and permissions.
void showOwnProperties(const QByteArray& path, QWidget* parent);
// The file URL of a path, every byte that is not plain ASCII percent-encoded.
QUrl fileUrlOf(const QByteArray& path);

// The message when the desktop could not open a path (no program is registered for it).
QString notOpenedText(const QByteArray& path);
// openPath, exploreFolder and openUrl, each followed by notOpenedText in an error box when
// nothing opened the path.
void openPathOrSay(const QByteArray& path);
void exploreFolderOrSay(const QByteArray& folder);
void openUrlOrSay(const QUrl& url);

// For tests: when set, the services only record what they were asked ("open <url>",
// "explore <url>", "properties <url>", each URL encoded) into this text, touch nothing, and
// answer opened (or, with opened false, that nothing could open it).
void setShellRecorder(QString* recorder, bool opened = true);

} // namespace ferrant::gui
