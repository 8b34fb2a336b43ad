// Every dialog is a window of its own with its own taskbar button: the window system does not tie
// it to the main window (no transient parent, a normal window), it is still centred on the main
// window, and while one is open modally the main window hands the activation on to it.
#include "gui_test_support.h"

#include "core/disks/drives.h"
#include "core/lists/found_record.h"
#include "core/search/search_params.h"
#include "core/settings/frn_ini.h"
#include "core/settings/options.h"
#include "gui/app/main_window.h"
#include "gui/app/qt_host.h"
#include "gui/fileops/file_info.h"
#include "gui/fileops/rename_dialog.h"
#include "gui/fileops/yes_no_all.h"
#include "gui/listview/list_options_dialog.h"
#include "gui/pages/drive_properties.h"
#include "gui/pages/dup_notice.h"
#include "gui/pages/sel_dir.h"
#include "gui/pages/text_options.h"

#include <QDialog>
#include <QScreen>
#include <QWindow>

#include <algorithm>

using namespace ferrant;
using namespace ferrant::gui;
using namespace ferrant::test;

class OwnWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { readIniSettings(); }

    void everyDialogIsAWindowOfItsOwnCentredOnTheMainWindow() {
        TModalWatcher watcher;
        auto main = makeMainWindow(watcher);
        const TFoundRecord rec{};
        const TmyDrive drive{};
        const TextPar text{};
        const TListOptions listOptions{};
        const std::vector<std::pair<const char*, std::function<QDialog*(QWidget*)>>> dialogs = {
            {"TfrmYesNoAll", [](QWidget* p) { return new TfrmYesNoAll(p); }},
            {"TfrmFileInfo", [](QWidget* p) { return new TfrmFileInfo(p); }},
            {"TfrmDupWarning", [](QWidget* p) { return new TfrmDupWarning(p); }},
            {"TfrmSelDir", [](QWidget* p) { return new TfrmSelDir(p); }},
            {"TfrmText", [&](QWidget* p) { return new TfrmText(text, p); }},
            {"TDriveProperties", [&](QWidget* p) { return new TDriveProperties(drive, p); }},
            {"TfrmRename", [&](QWidget* p) { return new TfrmRename(rec, p); }},
            {"TfrmListOpt", [&](QWidget* p) { return new TfrmListOpt(main->font(), listOptions, p); }},
        };
        for (const auto& [name, make] : dialogs) {
            std::unique_ptr<QDialog> dialog(make(main.get()));
            dialog->show();
            QVERIFY2(QTest::qWaitForWindowExposed(dialog.get()), name);
            QCOMPARE(dialog->windowType(), Qt::Window);
            QVERIFY2(dialog->windowHandle()->transientParent() == nullptr, name);
            QCOMPARE(dialog->parentWidget(), main.get());
            // Centred on the main window, then moved inside the screen as far as it must be.
            const QRect screen = dialog->screen()->availableGeometry();
            const QRect frame = dialog->frameGeometry();
            QRect expected(QPoint(0, 0), frame.size());
            expected.moveCenter(main->frameGeometry().center());
            expected.moveLeft(
                std::max(screen.left(), std::min(expected.left(), screen.right() - frame.width())));
            expected.moveTop(
                std::max(screen.top(), std::min(expected.top(), screen.bottom() - frame.height())));
            const QPoint offset = frame.topLeft() - expected.topLeft();
            QVERIFY2(offset.manhattanLength() <= 4,
                     qPrintable(QString("%1 off by %2,%3").arg(name).arg(offset.x()).arg(offset.y())));
        }
    }

    void theBlockedMainWindowHandsItsActivationToTheOpenDialog() {
        TModalWatcher watcher;
        auto main = makeMainWindow(watcher);
        watcher.onDialog("frmYesNoAll", [](QWidget*) {}); // the test answers it itself
        TfrmYesNoAll question(main.get());
        bool handedOn = false;
        QTimer::singleShot(0, &question, [&] {
            QTest::qWait(50);
            // A click on the blocked main window activates it; the question must come back.
            const auto watch =
                connect(qApp, &QGuiApplication::focusWindowChanged, &question,
                        [&](QWindow* w) { handedOn = handedOn || w == question.windowHandle(); });
            main->activateWindow();
            static_cast<void>(QTest::qWaitFor([&] { return handedOn; }, 1000)); // judged below
            disconnect(watch);
            question.reject();
        });
        question.exec();
        QVERIFY(handedOn);
    }
};

FERRANT_GUI_TEST_MAIN(OwnWindowTest)
#include "own_window_test.moc"
