// The progress windows on their own: the lines of each mode, Stop (at once, or after 100 ms for a
// threaded run, and only once), Esc as Stop and then as "Main Window", no close while running.
#include "gui_test_support.h"

#include "gui/app/progress_window.h"
#include "gui/app/qt_host.h"

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using ferrant::TMode;
using namespace ferrant::gui;

// Checks the two progress windows without a search behind them: the tests play the search by
// calling the setters and read the result from child widgets found by object name. TfrmProgress
// reports back through its callbacks onStop and onMainWindow, and asks threadedRun whether a stop
// has to be delayed. It has two states, running and finished; setFinished switches between them,
// and with it the buttons and the meaning of Esc. TfrmSmallProgress has only a counter and a
// cancel button with a callback.
class ProgressTest : public QObject {
    Q_OBJECT

    static bool shown(TfrmProgress& w, const char* name) {
        // isVisibleTo tells whether the child would show with the window, so the answer does not
        // depend on the window itself being on screen.
        return w.findChild<QWidget*>(name)->isVisibleTo(&w);
    }

private slots:
    void valueLabelsTellTheirCaptionAndCurrentValue() {
        TfrmProgress w(TMode::Text, true);
        w.show();
        // Returns what a screen reader gets as the label's name. The visible label holds just the
        // number, so the caption has to be part of the accessible name.
        auto heard = [&](const char* name) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w.findChild<QLabel*>(name));
            return a ? a->text(QAccessible::Name) : QString();
        };
        w.setFoundFiles(378);
        w.setSearchedFolders(87000);
        w.setFoundText(12);
        w.setStatus("Searching /srv");
        QCOMPARE(heard("lFoundFiles"), QString("Found Files: 378"));
        QCOMPARE(heard("lSearchedDir"), QString("Searched Directories: 87000"));
        QCOMPARE(heard("lFoundText"), QString("Found Text: 12"));
        QCOMPARE(heard("statusText"), QString("Status: Searching /srv"));
        // A second value shows that the name follows the counter and is not fixed at the first
        // one.
        w.setFoundFiles(720149);
        QCOMPARE(heard("lFoundFiles"), QString("Found Files: 720149"));
    }

    // The table says which lines each mode shows: "text" stands for the found text line and its
    // caption, "found" for the found files counter. The searched folders are shown in every mode,
    // and btnCont in none while the run lasts.
    void linesOfEachMode() {
        struct {
            TMode mode;
            bool text, found;
        } cases[] = {{TMode::Find, false, true},
                     {TMode::Same, false, true},
                     {TMode::Text, true, true},
                     {TMode::Large, false, false}};
        for (const auto& c : cases) {
            TfrmProgress w(c.mode, true);
            w.show();
            QCOMPARE(shown(w, "ltText"), c.text);
            QCOMPARE(shown(w, "lFoundText"), c.text);
            QCOMPARE(shown(w, "lFoundFiles"), c.found);
            QVERIFY(shown(w, "lSearchedDir"));
            QVERIFY(!shown(w, "lShowProgress"));
            QVERIFY(!shown(w, "btnCont"));
            QCOMPARE(w.windowTitle(), QString("Ferrant"));
            QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
        }
        // The second argument turns the progress display off; lShowProgress then carries the text
        // that says so.
        TfrmProgress quiet(TMode::Find, false);
        QCOMPARE(quiet.findChild<QLabel*>("lShowProgress")->text(),
                 QString("Option to show progress is disabled."));
    }

    void countersAndProgress() {
        TfrmProgress w(TMode::Find, true);
        w.setFoundFiles(12);
        QCOMPARE(w.findChild<QLabel*>("lFoundFiles")->text(), QString("12"));
        QVERIFY(w.foundAnything());
        auto* bar = w.findChild<QProgressBar*>("statusProgress");
        w.setProgress(40);
        QVERIFY(bar->isTextVisible());
        QCOMPARE(bar->value(), 40);
        // At 0 the bar also hides its percentage, so an idle bar shows no text.
        w.setProgress(0);
        QVERIFY(!bar->isTextVisible());
        QCOMPARE(bar->value(), 0);
        w.setCompareSize("1.0 MB");
        QVERIFY(w.findChild<QLabel*>("ltCompare")->text().endsWith(" 1.0 MB"));
    }

    // The duplicate search shows the compare line and the file bar on their own; the text search
    // shows both with one label for a large file and hides them after it.
    void compareLineAndFileBar() {
        TfrmProgress w(TMode::Text, true);
        w.show();
        QVERIFY(!shown(w, "ltCompare") && !shown(w, "progressFile"));
        w.showFileBar(true);
        QVERIFY(shown(w, "progressFile") && !shown(w, "ltCompare"));
        // Showing the compare line must leave the file bar alone, and the other way round;
        // showFileProgress is the call that moves both together.
        w.showCompare(true);
        QVERIFY(shown(w, "ltCompare"));
        w.showCompare(false);
        w.showFileBar(false);
        QVERIFY(!shown(w, "ltCompare") && !shown(w, "progressFile"));
        w.showFileProgress("Searching 6.0 MB");
        QVERIFY(shown(w, "ltCompare") && shown(w, "progressFile"));
        QCOMPARE(w.findChild<QLabel*>("ltCompare")->text(), QString("Searching 6.0 MB"));
        w.showFileProgress({});
        QVERIFY(!shown(w, "ltCompare") && !shown(w, "progressFile"));
    }

    void stopOnceThenMainWindow() {
        // The counters are declared before the window, so they outlive the callbacks that refer to
        // them.
        int stops = 0, mains = 0;
        TfrmProgress w(TMode::Find, true);
        w.onStop = [&] { ++stops; };
        w.onMainWindow = [&] { ++mains; };
        w.show();
        w.close(); // running: the window stays
        QVERIFY(w.isVisible());
        // threadedRun is not set, so onStop is called within the key press and can be checked
        // straight away.
        QTest::keyClick(&w, Qt::Key_Escape); // Esc is Stop
        QCOMPARE(stops, 1);
        QCOMPARE(w.findChild<QLabel*>("lInfo")->text(), QString("Please wait..."));
        // The stop is already under way, so a further press must not call onStop again.
        QTest::mouseClick(w.findChild<QPushButton*>("btnStop"), Qt::LeftButton);
        QCOMPARE(stops, 1); // a second press does nothing
        // From here btnCont replaces btnStop, and Esc calls onMainWindow and closes the window,
        // which it refused to do while running.
        w.setFinished();
        QVERIFY(shown(w, "btnCont") && !shown(w, "btnStop"));
        QTest::keyClick(&w, Qt::Key_Escape); // now Esc is "Main Window"
        QCOMPARE(mains, 1);
        QVERIFY(!w.isVisible());
    }

    void threadedStopWaitsForItsTimer() {
        int stops = 0;
        TfrmProgress w(TMode::Find, true);
        w.onStop = [&] { ++stops; };
        // With a threaded run the click only starts a timer, so the count is still 0 right after
        // it. QTRY_COMPARE_WITH_TIMEOUT keeps the event loop going, without which the timer could
        // not fire.
        w.threadedRun = [] { return true; };
        w.btnStopClick();
        QCOMPARE(stops, 0);
        QTRY_COMPARE_WITH_TIMEOUT(stops, 1, 2000);
    }

    void smallWindowCancelCallsBack() {
        TfrmSmallProgress small(nullptr);
        int cancelled = 0;
        // The callback is a plain function pointer, so the lambda captures nothing and reaches the
        // counter through the context pointer handed over with it.
        small.setCancelCallback([](void* c) { ++*static_cast<int*>(c); }, &cancelled);
        small.setCounter(1500);
        QCOMPARE(small.findChild<QLabel*>("lCounter")->text(), QString("1500"));
        QTest::mouseClick(small.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
        QCOMPARE(cancelled, 1);
    }
};

FERRANT_GUI_TEST_MAIN(ProgressTest)
#include "progress_test.moc"
