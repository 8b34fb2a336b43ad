// The Qt host: work handed over from other threads runs on the user-interface thread, directly
// when asked there; freeing a threaded job at once, while its supervisor waits for this thread,
// ends without a deadlock; message boxes carry their texts and answers.
#include "gui_test_support.h"

#include "core/engine/jobs.h"
#include "core/search/search_params.h"
#include "core/settings/frn_ini.h"
#include "core/settings/options.h"
#include "gui/app/qt_host.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <thread>

using namespace ferrant;
using namespace ferrant::gui;
using ferrant::test::TModalWatcher;

// Checks that work passed to uiHost() runs on the test's own thread, which is the user-interface
// thread here, and that a threaded TFind can be freed early or left to finish. The waits for a
// worker's call and for a finished job use QTRY macros, which keep events flowing on this thread;
// a plain blocking wait would starve the work handed to it. The message box test answers windows
// from handlers, since an ask call returns only once its window has been answered.
class QtHostTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { readIniSettings(); }

    void runsHandedOverWorkOnTheUserInterfaceThread() {
        QThread* ui = QThread::currentThread();
        QThread* ranOn = nullptr;
        uiHost().runOnUiThreadAndWait([&] { ranOn = QThread::currentThread(); });
        QCOMPARE(ranOn, ui);

        std::atomic<bool> done{false};
        QThread* fromWorker = nullptr;
        std::thread worker([&] {
            uiHost().runOnUiThreadAndWait([&] { fromWorker = QThread::currentThread(); });
            done = true; // only after the call has run
        });
        // The worker stays blocked until this thread processes events, so the wait comes before
        // join(); joining first would leave both threads waiting for each other.
        QTRY_VERIFY(done.load());
        worker.join();
        QCOMPARE(fromWorker, ui);
    }

    void freeingAThreadedJobAtOnceEndsWithoutDeadlock() {
        const QString root = ferrant::test::testHome() + "many/";
        // Six folders of twenty subfolders with one file each make 6 * 20 = 120 files, the
        // foundCount expected of the full run below.
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 20; ++j)
                ferrant::test::writeFile(root + QString("d%1/e%2/f.txt").arg(i).arg(j), 1);
        defaultOptions();
        options().multiThreaded = 1;
        auto easy = std::make_unique<EasyPar>();
        auto ext = std::make_unique<ExtPar>();
        setFixedText(easy->filePattern, "*");
        for (int i = 0; i < 6; ++i) {
            setFixedText(easy->dirs[i], (root + QString("d%1/").arg(i)).toStdString());
            easy->dirSearch[i] = easy->dirSubdirs[i] = 1;
        }
        prepSearchDirs(true, *easy, *ext, true);
        for (int round = 0; round < 5; ++round) {
            auto job = std::make_unique<TFind>(true, *easy, *ext);
            job->Go();
            QThread::msleep(round); // from at once to a little later in the run
            QElapsedTimer clock;
            // The clock starts after the sleep, so it measures the freeing alone.
            clock.start();
            job.reset();
            QVERIFY2(clock.elapsed() < 5000, "freeing the job waited too long");
        }
        // A job left to run ends through its Finish on this thread.
        auto job = std::make_unique<TFind>(true, *easy, *ext);
        job->Go();
        QTRY_VERIFY_WITH_TIMEOUT(job->runEnded(), 10000);
        QCOMPARE(job->foundCount, 120);
    }

    void messageBoxesShowTheirTextAndAnswer() {
        TModalWatcher watcher;
        // The answers are used in order: Yes for the first question, No for the second.
        watcher.script({QMessageBox::Yes, QMessageBox::No});
        QStringList asked;
        QStringList buttons{"btnYesAll", "btnNoAll", "btnCancel"};
        // Joins the labels a window has, skipping absent ones, and presses the next button named
        // in the list. The third window, from askOverwrite, thus gives "a.txt|10 bytes|20 bytes"
        // and gets btnCancel; a fourth would find the list empty.
        auto answer = [&](QWidget* w) {
            QStringList texts;
            for (const char* name : {"lText1", "lText2", "lFile", "lSource", "lDest"})
                if (auto* l = w->findChild<QLabel*>(name)) texts << l->text();
            asked << texts.join("|");
            w->findChild<QPushButton*>(buttons.takeFirst())->click();
        };
        watcher.onDialog("frmYesNoAll", answer);
        watcher.onDialog("frmFileInfo", answer);
        QVERIFY(uiHost().askYesNo("first?"));
        QVERIFY(!uiHost().askYesNo("second?"));
        QCOMPARE(uiHost().askYesNoAll("Delete?", "/d/a.txt"), kAnswerYesToAll);
        QCOMPARE(uiHost().askYesNoAll("Delete?", "/d/b.txt"), kAnswerNoToAll);
        QCOMPARE(uiHost().askOverwrite("a.txt", "10 bytes", "20 bytes"), kAnswerCancel);
        uiHost().showError("broken");
        QCOMPARE(watcher.texts(), (QStringList{"first?", "second?", "broken"}));
        QCOMPARE(asked, (QStringList{"Delete?|/d/a.txt", "Delete?|/d/b.txt", "a.txt|10 bytes|20 bytes"}));
    }
};

FERRANT_GUI_TEST_MAIN(QtHostTest)
#include "qt_host_test.moc"
