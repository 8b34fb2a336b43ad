#include "gui/app/platform_services.h"

#include "core/platform/file_ops.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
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

QString* gRecorder = nullptr;

QString encodedText(const QUrl& url) {
    return QString::fromLatin1(url.toEncoded());
}

bool record(const QString& what, const QString& text) {
    if (!gRecorder) return false;
    *gRecorder += what + " " + text + "\n";
    return true;
}

bool record(const QString& what, const QByteArray& path) {
    return record(what, encodedText(fileUrlOf(path)));
}

// Calls a method of the freedesktop file manager interface with one URI; false when no file
// manager is registered or the call fails.
bool callFileManager(const char* method, const QByteArray& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnectionInterface* registry = bus.interface();
    if (!registry) return false;
    auto registered = registry->isServiceRegistered(service);
    if (!registered.isValid() || !registered.value()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/FileManager1"), service, QString::fromLatin1(method));
    call << QStringList{encodedText(fileUrlOf(path))} << QString();
    QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// "rwxr-x---" of the permission bits of st_mode.
QString permissionText(std::uint32_t mode) {
    QString t;
    const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        t += (mode & (0400u >> i)) ? QChar(letters[i]) : QChar('-');
    return t;
}

} // namespace

void setShellRecorder(QString* recorder) {
    gRecorder = recorder;
}

QUrl fileUrlOf(const QByteArray& path) {
    return QUrl::fromEncoded("file://" + path.left(kMaxShellPath).toPercentEncoding("/"));
}

bool openPath(const QByteArray& path) {
    if (record("open", path)) return true;
    return QDesktopServices::openUrl(fileUrlOf(path));
}

bool openPath(const QString& path) {
    return openPath(QFile::encodeName(path));
}

bool openUrl(const QUrl& url) {
    if (record("open", url.toString())) return true;
    return QDesktopServices::openUrl(url);
}

bool exploreFolder(const QByteArray& folder) {
    if (record("explore", folder)) return true;
    if (callFileManager("ShowFolders", folder)) return true;
    return QDesktopServices::openUrl(fileUrlOf(folder));
}

bool exploreFolder(const QString& folder) {
    return exploreFolder(QFile::encodeName(folder));
}

bool fileManagerProperties(const QByteArray& path) {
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
    auto add = [&](const QString& caption, const QString& value) {
        auto* l = new QLabel(value, &dialog);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setAccessibleName(caption);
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
        add("Modified",
            QLocale().toString(QDateTime::fromSecsSinceEpoch(st.mtimeSeconds), QLocale::LongFormat));
        add("Owner",
            QString::fromStdString(platform::userName(st.owner) + ":" + platform::groupName(st.group)));
        add("Permissions", permissionText(st.mode));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    dialog.exec();
}

} // namespace ferrant::gui
