// The file size and file date dialogs: what they show, their checks, and that only "&OK" hands
// the filter back.
#include "gui_test_support.h"

#include "core/platform/oledate.h"
#include "core/search/messages.h"
#include "core/search/search_params.h"
#include "gui/app/qt_host.h"
#include "gui/pages/file_date.h"
#include "gui/pages/file_size.h"

#include <QLineEdit>

#include <cstring>
#include <memory>

using namespace ferrant;
using namespace ferrant::gui;
using ferrant::test::TModalWatcher;

namespace {

// The keys reach the field as a person's would, so its length limit and input rules apply.
// Selecting all first makes the first key replace the old text. The field must be enabled by then,
// as a disabled widget ignores key events.
void typeInto(QLineEdit* e, const QString& text) {
    e->selectAll();
    QTest::keyClicks(e, text);
}

// A click on a radio button's indicator (its caption may end well before the widget does).
void clickRadio(QRadioButton* r) {
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
}

// The length is explicit, so zero bytes inside the range do not cut a comparison short, and the
// result is a copy that later changes to the record leave alone.
QByteArray bytesOf(const ExtPar& ext, std::size_t offset, std::size_t n) {
    return QByteArray(reinterpret_cast<const char*>(&ext) + offset, qsizetype(n));
}

// A record whose bytes around the filters are not zero, so that a copy reaching past its
// field shows.
std::unique_ptr<ExtPar> markedRecord() {
    auto ext = std::make_unique<ExtPar>();
    // The filler also lands in the sizes, dates and times, which mean nothing until a test sets
    // them. Kinds, compare codes and units get small codes again, since 0x5A (90) is none of the
    // codes used here.
    std::memset(ext.get(), 0x5A, sizeof(ExtPar));
    ext->sizeKind = 0;
    ext->sizeCompare = 1;
    ext->sizeMeasure = 0;
    ext->fromMeasure = ext->toMeasure = 0;
    ext->dateKind = 0;
    ext->dateCompare = 0;
    return ext;
}

} // namespace

// QTest runs each private slot as a test of its own. The slots share no state: each makes its own
// record, passes it to a dialog's constructor and works the widgets. Where the outcome matters it
// then asks copyBack, expected to return true only after an accepted OK.
class FilterDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Kind 0 is Ignore and 1 is Specific; clicking Range chooses the third. Bold marks the chosen
    // radio, and only the fields that belong to it are enabled. The record is filled before each
    // dialog is made, so the second state needs a second dialog.
    void sizeDialogShowsTheFilterWithOnlyTheChosenControlsEnabled() {
        auto ext = markedRecord();
        {
            TfrmFileSize dialog(*ext);
            QVERIFY(dialog.rbIgnore->isChecked());
            QVERIFY(dialog.rbIgnore->font().bold());
            QVERIFY(!dialog.rbSpecific->font().bold());
            for (QWidget* w :
                 std::initializer_list<QWidget*>{dialog.edSize, dialog.cbSizeUnit, dialog.rbLarger,
                                                 dialog.edFrom, dialog.cbToUnit, dialog.edTo})
                QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
            QVERIFY(dialog.rbLarger->isChecked()); // compare code 1
        }
        // Unit code 2 has to show as "MB" and compare code 0 as Equal, so together these fields
        // read "equal to 750 MB".
        ext->sizeKind = 1;
        ext->sizeValue = 750;
        ext->sizeMeasure = 2;
        ext->sizeCompare = 0;
        TfrmFileSize dialog(*ext);
        QVERIFY(dialog.rbSpecific->isChecked() && dialog.rbSpecific->font().bold());
        QVERIFY(dialog.rbEqual->isChecked() && dialog.rbEqual->font().bold());
        QCOMPARE(dialog.edSize->text(), QString("750"));
        QCOMPARE(dialog.cbSizeUnit->currentText(), QString("MB"));
        QVERIFY(dialog.edSize->isEnabled() && dialog.rbSmaller->isEnabled());
        QVERIFY(!dialog.edFrom->isEnabled() && !dialog.cbFromUnit->isEnabled());
        clickRadio(dialog.rbRange);
        QVERIFY(dialog.rbRange->font().bold() && !dialog.rbSpecific->font().bold());
        QVERIFY(dialog.edFrom->isEnabled() && dialog.edTo->isEnabled() && !dialog.edSize->isEnabled());
        QCOMPARE(dialog.edSize->maxLength(), 6);
    }

    // A QLineEdit cuts its text to maxLength, so the limit of 6 seen in the test before would turn
    // 5000000 into 500000. Longer stored numbers must be shown whole and survive OK, including the
    // range ends, which kind 1 does not use.
    void sizeDialogShowsAndKeepsLongStoredValues() {
        TModalWatcher watcher;
        auto ext = markedRecord();
        ext->sizeKind = 1;
        ext->sizeValue = 5000000;
        ext->sizeFrom = 12345678;
        ext->sizeTo = 99999999;
        TfrmFileSize dialog(*ext);
        dialog.show();
        QCOMPARE(dialog.edSize->text(), QString("5000000"));
        QCOMPARE(dialog.edFrom->text(), QString("12345678"));
        QCOMPARE(dialog.edTo->text(), QString("99999999"));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        QVERIFY(watcher.texts().isEmpty());
        QVERIFY(dialog.copyBack(*ext));
        // The record is packed: its fields are copied out before QCOMPARE binds them to references.
        const std::int64_t value = ext->sizeValue, from = ext->sizeFrom, to = ext->sizeTo;
        QCOMPARE(value, std::int64_t(5000000));
        QCOMPARE(from, std::int64_t(12345678));
        QCOMPARE(to, std::int64_t(99999999));
    }

    // Ranges are judged by size, not by the typed numbers: 1 MB to 500 KB is refused with message
    // 3 although 1 is below 500, while 1 KB to 1024 bytes has equal ends and passes. Smaller than
    // 0 is refused with message 2 in bytes and in KB alike, since no size is below 0. Equal to 0
    // is accepted, as an empty file has that size.
    void sizeDialogChecks() {
        struct Case {
            const char* name;
            bool range;
            const char* value;
            int unit;
            const char* compare; // specific: the compare radio's caption
            const char* to;
            int toUnit;
            int message; // -1: accepted
        } cases[] = {
            {"range 1 MB to 500 KB", true, "1", 2, nullptr, "500", 1, 3},
            {"range 1 KB to 1024 bytes", true, "1", 1, nullptr, "1024", 0, -1},
            {"smaller than 0 bytes", false, "0", 0, "smaller", nullptr, 0, 2},
            {"smaller than 0 KB", false, "0", 1, "smaller", nullptr, 0, 2},
            {"equal to 0 bytes", false, "0", 0, "equal", nullptr, 0, -1},
            {"smaller than 5 GB", false, "5", 3, "smaller", nullptr, 0, -1},
        };
        for (const Case& c : cases) {
            TModalWatcher watcher;
            auto ext = markedRecord();
            const auto before = std::make_unique<ExtPar>(*ext);
            TfrmFileSize dialog(*ext);
            dialog.show();
            // The radio comes first, because a record of kind 0 opens with both groups disabled
            // and the typed keys would be lost.
            clickRadio(c.range ? dialog.rbRange : dialog.rbSpecific);
            if (c.range) {
                typeInto(dialog.edFrom, c.value);
                dialog.cbFromUnit->setCurrentIndex(c.unit);
                typeInto(dialog.edTo, c.to);
                dialog.cbToUnit->setCurrentIndex(c.toUnit);
            } else {
                typeInto(dialog.edSize, c.value);
                dialog.cbSizeUnit->setCurrentIndex(c.unit);
                QRadioButton* r = QString(c.compare) == "smaller" ? dialog.rbSmaller : dialog.rbEqual;
                clickRadio(r);
            }
            QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
            if (c.message >= 0) {
                // The texts are checked straight after the click, so the box must open and be
                // answered by the watcher within it. A refused OK leaves the dialog open with the
                // focus on the size or the range's end, and copyBack returns false without
                // touching a byte.
                QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(MessageText(c.message))});
                QVERIFY2(dialog.isVisible(), c.name);
                QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(c.range ? dialog.edTo : dialog.edSize));
                QVERIFY(!dialog.copyBack(*ext));
                QVERIFY(std::memcmp(ext.get(), before.get(), sizeof(ExtPar)) == 0);
                continue;
            }
            QVERIFY2(watcher.texts().isEmpty(), c.name);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(dialog.copyBack(*ext));
            // Only the 29 bytes of the size filter changed, and they hold what was chosen.
            QCOMPARE(bytesOf(*ext, 0, kSizeFilterOffset), bytesOf(*before, 0, kSizeFilterOffset));
            const std::size_t end = kSizeFilterOffset + kSizeFilterBytes;
            QCOMPARE(bytesOf(*ext, end, sizeof(ExtPar) - end), bytesOf(*before, end, sizeof(ExtPar) - end));
            QCOMPARE(int(ext->sizeKind), c.range ? 2 : 1);
            if (c.range) {
                // Unary plus makes a temporary value, as a packed field cannot be bound to the
                // reference parameters of QCOMPARE.
                QCOMPARE(+ext->sizeFrom, QByteArray(c.value).toLongLong());
                QCOMPARE(int(ext->fromMeasure), c.unit);
                QCOMPARE(+ext->sizeTo, QByteArray(c.to).toLongLong());
                QCOMPARE(int(ext->toMeasure), c.toUnit);
            } else {
                QCOMPARE(+ext->sizeValue, QByteArray(c.value).toLongLong());
                QCOMPARE(int(ext->sizeMeasure), c.unit);
                // The code is 2 for Smaller and 0 for Equal. The record starts with 1, Larger, so
                // either choice shows up as a change.
                QCOMPARE(int(ext->sizeCompare), QString(c.compare) == "smaller" ? 2 : 0);
            }
        }
    }

    // Both dialogs get the same record in turn, so the one comparison at the end covers both ways
    // of leaving.
    void cancelAndClosingHandNothingBack() {
        TModalWatcher watcher;
        auto ext = markedRecord();
        const auto before = std::make_unique<ExtPar>(*ext);
        {
            TfrmFileSize dialog(*ext);
            dialog.show();
            clickRadio(dialog.rbSpecific);
            typeInto(dialog.edSize, "12");
            QVERIFY(!dialog.copyBack(*ext)); // still open
            QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
            QVERIFY(!dialog.copyBack(*ext));
        }
        {
            TfrmFileDate dialog(*ext);
            dialog.show();
            clickRadio(dialog.rbSpecific);
            dialog.close();
            QVERIFY(!dialog.copyBack(*ext));
        }
        QVERIFY(std::memcmp(ext.get(), before.get(), sizeof(ExtPar)) == 0);
        QVERIFY(watcher.texts().isEmpty());
    }

    // An ignored filter opens with today's date and range times of 00:00 in place of the stored
    // 2001 dates and noon times (0.5 of a day). The specific time is still taken from the record:
    // 0.75 of a day is 18:00.
    void dateDialogOpensOnTodayForAnIgnoredFilter() {
        auto ext = markedRecord();
        ext->dateKind = 0;
        ext->date = ext->dateFrom = ext->dateTo = platform::oleDateFromParts(2001, 1, 1);
        ext->timeFrom = ext->timeTo = 0.5;
        ext->time = 0.75;
        TfrmFileDate dialog(*ext);
        QVERIFY(dialog.rbIgnore->isChecked() && dialog.rbIgnore->font().bold());
        QCOMPARE(dialog.dtDate->date(), QDate::currentDate());
        QCOMPARE(dialog.dtFrom->date(), QDate::currentDate());
        QCOMPARE(dialog.dtTo->date(), QDate::currentDate());
        QCOMPARE(dialog.tmFrom->time(), QTime(0, 0));
        QCOMPARE(dialog.tmTo->time(), QTime(0, 0));
        QCOMPARE(dialog.tmTime->time(), QTime(18, 0));
        QVERIFY(dialog.rbEquals->isChecked()); // compare code 0
        for (QWidget* w : std::initializer_list<QWidget*>{dialog.dtDate, dialog.tmTime, dialog.rbAfter,
                                                          dialog.dtFrom, dialog.tmTo})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        QCOMPARE(dialog.tmTime->displayFormat(), QString("HH:mm"));
    }

    // Date and time are stored apart, the time as a fraction of a day: 22:30 is 1350 / 1440 =
    // 0.9375. Both ends fall on the same date, so the check has to take the times into account to
    // see that 22:29 lies before 22:30.
    void dateRangeChecksItsEndsAndStoresWhatWasChosen() {
        TModalWatcher watcher;
        auto ext = markedRecord();
        ext->dateKind = 2;
        ext->dateFrom = platform::oleDateFromParts(2024, 3, 5);
        ext->timeFrom = (22 * 60 + 30) / 1440.0;
        ext->dateTo = platform::oleDateFromParts(2024, 3, 5);
        ext->timeTo = (22 * 60 + 29) / 1440.0; // one minute before the start
        // A range does not use these two fields, but they would otherwise hold the filler of
        // markedRecord, which is no date.
        ext->date = ext->dateFrom;
        ext->time = 0;
        const auto before = std::make_unique<ExtPar>(*ext);
        TfrmFileDate dialog(*ext);
        dialog.show();
        QVERIFY(dialog.rbRange->isChecked() && dialog.dtTo->isEnabled() && !dialog.dtDate->isEnabled());
        QCOMPARE(dialog.tmFrom->time(), QTime(22, 30));
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        QCOMPARE(watcher.texts(), QStringList{QString::fromStdString(MessageText(4))});
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.dtFrom));

        dialog.tmTo->setTime(QTime(22, 30)); // equal ends
        QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
        // The count is still 1 from the refused click, so the second OK raised no message: equal
        // ends are allowed.
        QCOMPARE(watcher.texts().size(), 1);
        QVERIFY(dialog.copyBack(*ext));
        QCOMPARE(bytesOf(*ext, 0, kDateFilterOffset), bytesOf(*before, 0, kDateFilterOffset));
        QCOMPARE(int(ext->dateKind), 2);
        QCOMPARE(+ext->dateFrom, platform::oleDateFromParts(2024, 3, 5));
        QCOMPARE(+ext->dateTo, +ext->dateFrom);
        QCOMPARE(+ext->timeTo, +ext->timeFrom);
        QCOMPARE(+ext->timeFrom, (22 * 60 + 30) / 1440.0);
    }

    // Pointers to members let the table name a radio before any dialog exists. Specific is clicked
    // before the compare radio, which is disabled while the filter is ignored. Each round starts
    // from a new record with compare code 0.
    void dateSpecificStoresItsCompareCode() {
        struct {
            QRadioButton* TfrmFileDate::*radio;
            int code;
        } cases[] = {{&TfrmFileDate::rbAfter, 1}, {&TfrmFileDate::rbEquals, 0}, {&TfrmFileDate::rbBefore, 2}};
        for (const auto& c : cases) {
            auto ext = markedRecord();
            TfrmFileDate dialog(*ext);
            dialog.show();
            clickRadio(dialog.rbSpecific);
            clickRadio(dialog.*c.radio);
            QVERIFY((dialog.*c.radio)->font().bold());
            dialog.dtDate->setDate(QDate(2023, 12, 31));
            dialog.tmTime->setTime(QTime(8, 15));
            QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
            QVERIFY(dialog.copyBack(*ext));
            QCOMPARE(int(ext->dateKind), 1);
            QCOMPARE(int(ext->dateCompare), c.code);
            QCOMPARE(+ext->date, platform::oleDateFromParts(2023, 12, 31));
            QCOMPARE(+ext->time, (8 * 60 + 15) / 1440.0);
        }
    }
};

// The macro names TQtHost, which the support header does not declare, so a file that uses it must
// include qt_host.h itself.
FERRANT_GUI_TEST_MAIN(FilterDialogsTest)
#include "filter_dialogs_test.moc"
