/*
 * Turns file system paths into percent-encoded file URLs and hands them to the desktop, either by
 * a D-Bus call to the file manager or through QDesktopServices. Each request to the desktop goes
 * through record first, so a recorder that is set ends it before the desktop is reached. The
 * QString forms only encode to bytes and pass on to the QByteArray forms, and the OrSay forms turn
 * a false result into an error box. The recorder and its answer are state shared by the whole
 * file, so they must be set before the calls they are meant to catch.
 */
#include "gui/app/platform_services.h"

#include "core/platform/date_text.h"
#include "core/platform/file_ops.h"
#include "core/platform/oledate.h"
#include "core/search/messages.h"
#include "gui/app/value_label.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QUrl>
#include <QVBoxLayout>

namespace ferrant::gui {

namespace {

// Not owned: the string must outlive its use here, until setShellRecorder is given another pointer
// or null. Null means requests go to the desktop.
QString* gRecorder = nullptr;
bool gRecordedOpens = true;

QString encodedText(const QUrl& url) {
    return QString::fromLatin1(url.toEncoded());
}

// True when a recorder took the request; opened then holds its answer.
bool record(const QString& what, const QString& text, bool* opened = nullptr) {
    // Without a recorder, opened is left as it was, so callers set it beforehand.
    if (!gRecorder) return false;
    *gRecorder += what + " " + text + "\n";
    if (opened) *opened = gRecordedOpens;
    return true;
}

bool record(const QString& what, const QByteArray& path, bool* opened = nullptr) {
    return record(what, encodedText(fileUrlOf(path)), opened);
}

// Calls a method of the freedesktop file manager interface with one URI; false when no file
// manager is registered or the call fails.
bool callFileManager(const char* method, const QByteArray& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnectionInterface* registry = bus.interface();
    if (!registry) return false;
    // Only a name that has an owner on the bus now counts. A file manager that the bus could start
    // on demand gives false here, and the caller takes its fallback.
    auto registered = registry->isServiceRegistered(service);
    if (!registered.isValid() || !registered.value()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/FileManager1"), service, QString::fromLatin1(method));
    call << QStringList{encodedText(fileUrlOf(path))} << QString();
    // Blocks the calling thread for up to 3000 ms. A timeout comes back as an error message, not a
    // reply, and so gives false.
    QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// "rwxr-x---" of the permission bits of st_mode.
QString permissionText(std::uint32_t mode) {
    QString t;
    const char letters[] = "rwxrwxrwx";
    // The mask moves from the owner's read bit (0400) down to the others' execute bit (0001), in
    // step with letters: 0640 gives "rw-r-----".
    for (int i = 0; i < 9; ++i)
        t += (mode & (0400u >> i)) ? QChar(letters[i]) : QChar('-');
    return t;
}

} // namespace

void setShellRecorder(QString* recorder, bool opened) {
    gRecorder = recorder;
    gRecordedOpens = opened;
}

QString notOpenedText(const QByteArray& path) {
    return QString("No program is registered to open \"%1\".").arg(QString::fromUtf8(path));
}

void openPathOrSay(const QByteArray& path) {
    if (!openPath(path)) ShowError(notOpenedText(path).toStdString());
}

void exploreFolderOrSay(const QByteArray& folder) {
    if (!exploreFolder(folder)) ShowError(notOpenedText(folder).toStdString());
}

void openUrlOrSay(const QUrl& url) {
    // toLocalFile drops an anchor, so the message names just the file.
    if (!openUrl(url)) ShowError(notOpenedText(QFile::encodeName(url.toLocalFile())).toStdString());
}

QUrl fileUrlOf(const QByteArray& path) {
    // The cut comes before the encoding, so it counts raw bytes and cannot split an escape; the
    // URL itself may be longer. "/" stays as the separator, while "#" becomes "%23" and cannot
    // start a fragment.
    return QUrl::fromEncoded("file://" + path.left(kMaxShellPath).toPercentEncoding("/"));
}

bool openPath(const QByteArray& path) {
    bool opened = false;
    if (record("open", path, &opened)) return opened;
    return QDesktopServices::openUrl(fileUrlOf(path));
}

bool openPath(const QString& path) {
    return openPath(QFile::encodeName(path));
}

bool openUrl(const QUrl& url) {
    bool opened = false;
    if (record("open", url.toString(), &opened)) return opened;
    return QDesktopServices::openUrl(url);
}

bool exploreFolder(const QByteArray& folder) {
    bool opened = false;
    if (record("explore", folder, &opened)) return opened;
    if (callFileManager("ShowFolders", folder)) return true;
    return QDesktopServices::openUrl(fileUrlOf(folder));
}

bool exploreFolder(const QString& folder) {
    return exploreFolder(QFile::encodeName(folder));
}

bool fileManagerProperties(const QByteArray& path) {
    // With a recorder set this is true whatever answer was chosen, so showProperties then shows no
    // dialog.
    return record("properties", path) || callFileManager("ShowItemProperties", path);
}

bool fileManagerProperties(const QString& path) {
    return fileManagerProperties(QFile::encodeName(path));
}

void showProperties(const QByteArray& path, QWidget* parent) {
    if (fileManagerProperties(path)) return;
    showOwnProperties(path, parent);
}

void showOwnProperties(const QByteArray& path, QWidget* parent) {
    const platform::TFileStatus st = platform::fileStatus(path.toStdString());
    QDialog dialog(parent);
    dialog.setObjectName("frmProperties");
    dialog.setWindowTitle(QStringLiteral("Properties"));
    auto* form = new QFormLayout;
    // Adds one row and names its label after the caption without spaces: "Size" gives the label
    // "lSize" and the row text "Size:".
    auto add = [&](const QString& caption, const QString& value) {
        auto* l = new QLabel(value, &dialog);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        nameValueLabel(l, qPrintable("l" + QString(caption).remove(' ')), caption);
        form->addRow(caption + ":", l);
    };
    add("Path", QString::fromUtf8(path));
    using platform::TEntryType;
    if (!st.exists()) {
        add("Type", "does not exist");
    } else {
        add("Type", st.type == TEntryType::Symlink  ? "symbolic link"
                    : st.type == TEntryType::Folder ? "folder"
                    : st.type == TEntryType::File   ? "file"
                                                    : "other");
        if (st.type == TEntryType::File) add("Size", QLocale().toString(qlonglong(st.size)) + " bytes");
        // The day as the grid shows it, and always the time.
        const double date = platform::oleDateFromFileTime(st.mtimeSeconds, st.mtimeNanoseconds);
        add("Modified",
            QString::fromStdString(platform::shownDateText(date) + " " + platform::localTimeText(date)));
        add("Owner",
            QString::fromStdString(platform::userName(st.owner) + ":" + platform::groupName(st.group)));
        add("Permissions", permissionText(st.mode));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    // The form had no parent until now; this gives it to the dialog's layout, which frees it with
    // the dialog.
    layout->addLayout(form);
    layout->addWidget(buttons);
    dialog.exec();
}

} // namespace ferrant::gui
