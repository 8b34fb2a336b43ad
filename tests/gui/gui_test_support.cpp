/*
 * Gives a GUI test run its own temporary folders and answers the modal windows it opens.
 * setUpTestEnvironment makes the root folder, points HOME and the other folder variables into it
 * and registers its removal at exit; it has to run before the application object is made. A
 * TModalWatcher then polls on a timer, so it also works while a dialog's own event loop holds up
 * the test. The remaining helpers make the main window, write files and check menu captions.
 */
#include "gui_test_support.h"

#include "core/engine/thread_handler.h"
#include "core/platform/locale.h"
#include "gui/app/main_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ferrant::test {

namespace {

std::string gRoot;

void removeRoot() {
    if (gRoot.empty()) return;
    // The error code keeps a failed removal from throwing out of the exit handler.
    std::error_code ec;
    std::filesystem::remove_all(gRoot, ec);
}

} // namespace

QString testHome() {
    return QString::fromStdString(gRoot) + "home/";
}

void setUpTestEnvironment() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ferrant-gui-XXXXXX";
    // mkdtemp writes the new name over the X's in place, so the string then holds the real path.
    // An unset or empty TMPDIR means /tmp.
    if (!::mkdtemp(pattern.data())) std::abort();
    gRoot = pattern + "/";
    std::atexit(removeRoot);
    const std::pair<const char*, const char*> dirs[] = {
        {"HOME", "home"},          {"XDG_CONFIG_HOME", "config"},  {"XDG_CACHE_HOME", "cache"},
        {"XDG_DATA_HOME", "data"}, {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"}};
    for (auto [var, dir] : dirs) {
        std::string path = gRoot + dir;
        std::filesystem::create_directories(path);
        // XDG_RUNTIME_DIR must be accessible to its owner alone.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        ::setenv(var, path.c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); // no desktop services of the machine
    ferrant::platform::initLocale();
    // A semaphore of this run's own, so that scans of a running Ferrant and of other tests do not
    // take turns with these.
    setScanSemaphoreName("frnGuiTest_" + std::to_string(::getpid()));
}

TModalWatcher::TModalWatcher() {
    connect(&timer_, &QTimer::timeout, this, &TModalWatcher::poll);
    timer_.start(20);
}

TModalWatcher::~TModalWatcher() = default;

void TModalWatcher::script(std::initializer_list<QMessageBox::StandardButton> answers) {
    for (auto a : answers)
        answers_ << a;
}

void TModalWatcher::onDialog(const QString& objectName, std::function<void(QWidget*)> handler) {
    handlers_[objectName] = std::move(handler);
}

void TModalWatcher::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == handled_ || !modal->isVisible()) return;
    // Marked before answering, since a click or a handler can run an event loop in which poll
    // fires again. The QPointer turns null when the widget dies, so a new one at the same address
    // is not skipped.
    handled_ = modal;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        texts_ << box->text();
        QAbstractButton* button = nullptr;
        // Null if the box lacks the scripted button. That answer is used up all the same, and the
        // default button, then the escape button, takes over.
        if (!answers_.isEmpty()) button = box->button(answers_.takeFirst());
        if (!button) button = box->defaultButton();
        if (!button) button = box->escapeButton();
        if (button)
            button->click();
        else
            box->close();
        return;
    }
    auto it = handlers_.find(modal->objectName());
    if (it != handlers_.end()) {
        it.value()(modal);
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
}

std::unique_ptr<ferrant::gui::TfrmMain> makeMainWindow(TModalWatcher& watcher) {
    // Registered before the window is made, so the note is never met without its handler.
    watcher.onDialog("frmDupWarning", [](QWidget* w) {
        w->findChild<QCheckBox*>("cbDontShow")->setChecked(true);
        static_cast<QDialog*>(w)->accept();
    });
    auto main = std::make_unique<ferrant::gui::TfrmMain>();
    main->show();
    return main;
}

QString menuAcceleratorFault(const QMenu& menu) {
    QSet<QChar> keys;
    for (const QAction* a : menu.actions()) {
        if (a->isSeparator()) continue;
        const QString text = a->text();
        if (text.contains("Explorer")) return text + ": a Windows word";
        const int amp = text.indexOf(QRegularExpression("&[^&]"));
        if (amp < 0) return text + ": no accelerator";
        // Compared in lower case, so "&Open" and "&options" clash.
        const QChar letter = text.at(amp + 1).toLower();
        if (keys.contains(letter)) return text + ": an accelerator of an item before it";
        keys.insert(letter);
    }
    return {};
}

void writeFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(QByteArray(size, 'x'));
}

} // namespace ferrant::test
