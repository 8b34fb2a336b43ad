// ferrant: the desktop program.
#include "core/engine/archive_reader_hook.h"
#include "core/platform/locale.h"
#include "core/platform/process.h"
#include "core/settings/frn_ini.h"
#include "core/settings/settings_store.h"
#include "core/version.h"
#include "gui/app/app_style.h"
#include "gui/app/main_window.h"
#include "gui/app/program_icon.h"
#include "gui/app/qt_host.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace {

// The splash window: a borderless white window with the program's name, its version and the line
// that the drives are being read.
std::unique_ptr<QWidget> makeSplash() {
    auto splash = std::make_unique<QWidget>(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    splash->setObjectName("frmSplash");
    splash->setStyleSheet("background: white; color: black;");
    auto* layout = new QVBoxLayout(splash.get());
    auto* title = new QLabel("<b style='font-size:22pt'>Ferrant</b>", splash.get());
    title->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel("4.6", splash.get());
    version->setAlignment(Qt::AlignCenter);
    auto* note = new QLabel("Reading disk details, please wait....", splash.get());
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addWidget(note);
    splash->setFixedSize(379, 188);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        splash->move(screen->availableGeometry().center() - splash->rect().center());
    return splash;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("ferrant %s\n", ferrant::versionText());
        return 0;
    }
    ferrant::platform::ensureStandardDescriptors(); // before any file is opened: no data file on 0, 1 or 2
    ferrant::platform::initLocale();
    // A save beyond the file-size limit then fails as a full disk would ("File not saved.").
    ferrant::platform::ignoreFileSizeSignal();
    ferrant::platform::raiseOpenFileLimit();
    ferrant::platform::reserveDescriptorTable();
    ferrant::installArchiveReader();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Ferrant");
    QApplication::setApplicationDisplayName("Ferrant");
    // The desktop entry's name ties the windows to the launcher and its icon.
    QGuiApplication::setDesktopFileName("io.github.ferrant.Ferrant");
    QApplication::setWindowIcon(ferrant::gui::programIcon());
    QApplication::setStyle(new ferrant::gui::TFerrantStyle); // the desktop's style, with its hint timing
    int result = 0;
    {
        ferrant::gui::TQtHost host;
        auto splash = makeSplash();
        splash->show();
        QCoreApplication::processEvents();
        ferrant::gui::TfrmMain main;
        splash->hide();
        splash.reset();
        main.showNormal();
        result = QApplication::exec();
        // The jobs (and their threads) go before the host that hands their work to this thread.
        main.freeJobs();
    }
    ferrant::releaseSettingsStore();
    ferrant::releaseTempFolders();
    return result;
}
