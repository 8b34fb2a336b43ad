#include "gui/app/platform_services.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QUrl>
#include <QVBoxLayout>

namespace ferrant::gui {

namespace {

QString* gRecorder = nullptr;

bool record(const QString& what, const QString& path) {
    if (!gRecorder) return false;
    *gRecorder += what + " " + path + "\n";
    return true;
}

QUrl urlOf(const QString& path) {
    return QUrl::fromLocalFile(path.left(kMaxShellPath));
}

// Calls a method of the freedesktop file manager interface with one URI; false when no file
// manager is registered or the call fails.
bool callFileManager(const char* method, const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnectionInterface* registry = bus.interface();
    if (!registry) return false;
    auto registered = registry->isServiceRegistered(service);
    if (!registered.isValid() || !registered.value()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/FileManager1"), service, QString::fromLatin1(method));
    call << QStringList{urlOf(path).toString()} << QString();
    QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString permissionText(QFileDevice::Permissions p) {
    QString t;
    const std::pair<QFileDevice::Permission, char> bits[] = {
        {QFileDevice::ReadOwner, 'r'}, {QFileDevice::WriteOwner, 'w'}, {QFileDevice::ExeOwner, 'x'},
        {QFileDevice::ReadGroup, 'r'}, {QFileDevice::WriteGroup, 'w'}, {QFileDevice::ExeGroup, 'x'},
        {QFileDevice::ReadOther, 'r'}, {QFileDevice::WriteOther, 'w'}, {QFileDevice::ExeOther, 'x'}};
    for (auto [bit, letter] : bits)
        t += (p & bit) ? QChar(letter) : QChar('-');
    return t;
}

} // namespace

void setShellRecorder(QString* recorder) {
    gRecorder = recorder;
}

bool openPath(const QString& path) {
    if (record("open", path)) return true;
    return QDesktopServices::openUrl(urlOf(path));
}

bool openUrl(const QUrl& url) {
    if (record("open", url.toString())) return true;
    return QDesktopServices::openUrl(url);
}

bool exploreFolder(const QString& folder) {
    if (record("explore", folder)) return true;
    if (callFileManager("ShowFolders", folder)) return true;
    return QDesktopServices::openUrl(urlOf(folder));
}

bool fileManagerProperties(const QString& path) {
    return record("properties", path) || callFileManager("ShowItemProperties", path);
}

void showProperties(const QString& path, QWidget* parent) {
    if (fileManagerProperties(path)) return;
    showOwnProperties(path, parent);
}

void showOwnProperties(const QString& path, QWidget* parent) {
    QFileInfo info(path);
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
    add("Path", path);
    if (!info.exists(path)) {
        add("Type", "does not exist");
    } else {
        add("Type", info.isSymLink() ? "symbolic link"
                    : info.isDir()   ? "folder"
                    : info.isFile()  ? "file"
                                     : "other");
        if (info.isFile()) add("Size", QLocale().toString(info.size()) + " bytes");
        add("Modified", QLocale().toString(info.lastModified(), QLocale::LongFormat));
        add("Owner", info.owner() + ":" + info.group());
        add("Permissions", permissionText(info.permissions()));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    dialog.exec();
}

} // namespace ferrant::gui
