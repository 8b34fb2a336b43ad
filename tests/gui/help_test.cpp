// The user guide: it stands beside the program with an anchor for every help context, and F1
// opens it at the anchor of what is shown.
#include "gui_test_support.h"

#include "gui/app/main_window.h"
#include "gui/app/platform_services.h"
#include "gui/app/qt_host.h"
#include "gui/pages/easy_page.h"
#include "gui/pages/options_page.h"

#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>

using namespace ferrant;
using namespace ferrant::gui;
using ferrant::test::TModalWatcher;

namespace {

// 10043 is checked in the guide alone; the other seven are also the anchors that the F1 test below
// expects in the opened address.
const int kContexts[] = {1, 10040, 10041, 10042, 10043, 10045, 10046, 10047};

} // namespace

class HelpTest : public QObject {
    Q_OBJECT

private slots:
    void theBuiltGuideHasAnAnchorForEveryContext() {
        QFile file(FERRANT_HELP_FILE);
        QVERIFY2(file.open(QIODevice::ReadOnly), FERRANT_HELP_FILE);
        const QString html = QString::fromUtf8(file.readAll());
        // The quotes around the number are part of the match, so context 1 needs its own id="1"
        // and is not satisfied by id="10040".
        for (int context : kContexts)
            QVERIFY2(html.contains(QRegularExpression(QString("id=\"%1\"").arg(context))),
                     qPrintable(QString::number(context)));
        // Every link inside the guide leads to an anchor it has.
        QRegularExpression link("href=\"#([^\"]+)\"");
        // The pattern takes only links that start with "#", so links to other places are not
        // checked. Capture 1 is the target without the "#".
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            QVERIFY2(html.contains("id=\"" + target + "\""), qPrintable(target));
        }
    }

    void f1OpensTheGuideAtThePageShown() {
        TModalWatcher watcher;
        auto main = ferrant::test::makeMainWindow(watcher);
        main->helpFile = FERRANT_HELP_FILE;
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get())); // shortcuts act in the active window
        QString asked;
        setShellRecorder(&asked);
        const QString url = QUrl::fromLocalFile(FERRANT_HELP_FILE).toString();
        // The record is emptied before each key press, so a comparison sees that press alone and a
        // second request would make it fail.
        auto pressF1 = [&] {
            asked.clear();
            QTest::keyClick(main.get(), Qt::Key_F1);
            return asked;
        };
        QCOMPARE(pressF1(), "open " + url + "#1\n");
        main->chooseMode(TMode::Find);
        main->pgMain->setCurrentWidget(main->pgEasy);
        QCOMPARE(pressF1(), "open " + url + "#10041\n");
        main->pgMain->setCurrentWidget(main->pgExtended);
        QCOMPARE(pressF1(), "open " + url + "#10042\n");
        // The extended page was current before this call, yet F1 now gives 10041, the simple
        // page's anchor, instead of 10042.
        main->chooseMode(TMode::DupSet);
        QCOMPARE(pressF1(), "open " + url + "#10041\n");
        main->enterOptions();
        QCOMPARE(pressF1(), "open " + url + "#10045\n");
        main->optionsPage->pgOptionsInner->setCurrentIndex(1);
        QCOMPARE(pressF1(), "open " + url + "#10046\n");
        main->optionsPage->pgOptionsInner->setCurrentIndex(2);
        QCOMPARE(pressF1(), "open " + url + "#10047\n");
        // The Help button is clicked while the tab at index 2 is open: it gives 10045, the anchor
        // of the first tab, where F1 has just given 10047.
        asked.clear();
        QTest::mouseClick(main->optionsPage->btnHelp, Qt::LeftButton);
        QCOMPARE(asked, "open " + url + "#10045\n");
        main->chooseMode(TMode::Disk);
        QCOMPARE(pressF1(), "open " + url + "#10040\n");
        // No message has been shown up to here, so the single one counted below can only come from
        // the missing guide.
        QVERIFY(watcher.texts().isEmpty());

        main->helpFile = ferrant::test::testHome() + "no-such-guide.html";
        pressF1();
        QTRY_COMPARE(watcher.texts().size(), 1);
        QCOMPARE(watcher.texts()[0], "The help file is not installed: " + main->helpFile);
        setShellRecorder(nullptr);
    }
};

FERRANT_GUI_TEST_MAIN(HelpTest)
#include "help_test.moc"
