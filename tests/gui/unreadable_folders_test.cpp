// Folders a search could not read are not skipped without a word: after the search the list
// page's status line says how many there were and its tooltip names them; a search that found
// nothing says it in the progress window's status line. Root reads every folder, so as root the
// test runs itself again as a second user.
#include "gui_test_support.h"

#include "core/host/ui_host.h"
#include "core/settings/options.h"
#include "gui/app/main_window.h"
#include "gui/app/progress_window.h"
#include "gui/app/qt_host.h"
#include "gui/listview/found_page.h"
#include "gui/pages/easy_page.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

using namespace ferrant;
using namespace ferrant::gui;
using ferrant::test::TModalWatcher;

namespace {

constexpr uid_t kSecondUser = 65534;

// Runs this test program as the second user on one test function, in a temporary folder of that
// user's; true when it passed. output takes what it wrote.
bool passesAsSecondUser(const QString& function, QString& output) {
    char base[] = "/tmp/ferrant-gui-second-XXXXXX";
    if (!::mkdtemp(base) || ::chown(base, kSecondUser, kSecondUser) != 0) return false;
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", base);
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                   QCoreApplication::applicationFilePath(), function});
    const bool ended = run.waitForFinished(90000);
    output = QString::fromLocal8Bit(run.readAll());
    QDir(base).removeRecursively();
    return ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

} // namespace

class UnreadableFoldersTest : public QObject {
    Q_OBJECT

    QString fixture_;

    // Whether this run is the one to test: false when the test went to the second user (its
    // outcome then checked here) or cannot run.
    bool here(const char* function) {
        if (::geteuid() != 0) return true;
        if (::access("/usr/bin/setpriv", X_OK) != 0) {
            QTest::qSkip("needs setpriv to run as a second user", __FILE__, __LINE__);
            return false;
        }
        QString output;
        const bool passed = passesAsSecondUser(function, output);
        if (!output.contains("Totals:")) {
            QTest::qSkip(qPrintable("the second user cannot run this program: " + output.left(300)), __FILE__,
                         __LINE__);
            return false;
        }
        if (!passed) QTest::qFail(qPrintable("as the second user:\n" + output), __FILE__, __LINE__);
        return false;
    }

    // The fixture: one readable file, a folder mode 000 with a file in it, and another one deeper.
    bool makeFixture() {
        fixture_ = ferrant::test::testHome() + "tree/";
        ferrant::test::writeFile(fixture_ + "open/seen.txt", 3);
        ferrant::test::writeFile(fixture_ + "locked/hidden.txt", 3);
        ferrant::test::writeFile(fixture_ + "open/deeper/closed/also.txt", 3);
        for (const char* rel : {"locked", "open/deeper/closed"})
            ::chmod(QFile::encodeName(fixture_ + rel).constData(), 0);
        return !QDir(fixture_ + "locked").isReadable();
    }

    void search(TfrmMain& main, const char* pattern) {
        TEasyPage* page = main.pgEasy;
        page->easyGrid->selectAll();
        QTest::mouseClick(page->btnRemove, Qt::LeftButton);
        page->pickFolders = [this] { return QStringList{fixture_}; };
        QTest::mouseClick(page->btnAdd, Qt::LeftButton);
        page->cbFileName->setEditText(pattern);
        QTest::mouseClick(page->btnSearch, Qt::LeftButton);
    }

private slots:
    void theStatusLineCountsTheFoldersThatCouldNotBeReadAndItsTooltipNamesThem() {
        if (!here("theStatusLineCountsTheFoldersThatCouldNotBeReadAndItsTooltipNamesThem")) return;
        if (!makeFixture()) QSKIP("a folder of mode 000 does not keep this user out");
        for (int threads : {0, 1}) {
            TModalWatcher watcher;
            auto main = ferrant::test::makeMainWindow(watcher);
            options().multiThreaded = static_cast<std::uint8_t>(threads);
            QTest::mouseClick(main->mainBtnSearch, Qt::LeftButton);
            search(*main, "*.txt");
            QTRY_COMPARE_WITH_TIMEOUT(main->pgMain->currentWidget(), static_cast<QWidget*>(main->pgList),
                                      20000);
            QCOMPARE(main->pgList->lFoundFiles->text(), QString("1"));
            const QLabel* status = main->pgList->statusText;
            QCOMPARE(status->text(), QString("Not searched, could not be read: 2 folders."));
            const QStringList named = status->toolTip().split('\n');
            QCOMPARE(named.value(0), QString("Folders that could not be read:"));
            QStringList folders = named.mid(1);
            folders.sort();
            QCOMPARE(folders, (QStringList{fixture_ + "locked/", fixture_ + "open/deeper/closed/"}));
            QCOMPARE(status->accessibleDescription(), status->toolTip());
        }
    }

    void aSearchThatFoundNothingSaysWhatItCouldNotRead() {
        if (!here("aSearchThatFoundNothingSaysWhatItCouldNotRead")) return;
        if (!makeFixture()) QSKIP("a folder of mode 000 does not keep this user out");
        TModalWatcher watcher;
        auto main = ferrant::test::makeMainWindow(watcher);
        options().multiThreaded = 0;
        QTest::mouseClick(main->mainBtnSearch, Qt::LeftButton);
        search(*main, "*.none");
        auto* host = dynamic_cast<TQtHost*>(&uiHost());
        QVERIFY(host);
        QTRY_VERIFY_WITH_TIMEOUT(host->progressWindow() &&
                                     host->progressWindow()->findChild<QPushButton*>("btnCont")->isVisible(),
                                 20000);
        const QString status = host->progressWindow()->findChild<QLabel*>("statusText")->text();
        QVERIFY2(status.endsWith(" Not searched, could not be read: 2 folders."), qPrintable(status));
    }
};

FERRANT_GUI_TEST_MAIN(UnreadableFoldersTest)
#include "unreadable_folders_test.moc"
