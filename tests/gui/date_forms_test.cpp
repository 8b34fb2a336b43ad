// One date form in the whole desktop program: the found-files grid, the date pickers, the summary
// of the date filter, the overwrite question's file details and the Properties dialog show a day
// alike, in the locale's short date form with a four-digit year, in each locale the machine has.
#include "gui_test_support.h"

#include "core/fileops/copy_one.h"
#include "core/lists/found_record.h"
#include "core/lists/row_texts.h"
#include "core/platform/oledate.h"
#include "core/search/search_params.h"
#include "gui/app/platform_services.h"
#include "gui/app/qt_host.h"
#include "gui/pages/ext_rules.h"
#include "gui/pages/file_date.h"

#include <QLabel>
#include <QLocale>

#include <sys/time.h>

#include <clocale>
#include <ctime>

using namespace ferrant;
using namespace ferrant::gui;
using ferrant::test::TModalWatcher;

namespace {

// 23 January 2027, 10:00 local time, as the seconds of a file time.
std::time_t localTen() {
    // tm_year counts from 1900 and tm_mon from 0, so 127 and 0 stand for January 2027.
    std::tm t{};
    t.tm_year = 127;
    t.tm_mon = 0;
    t.tm_mday = 23;
    t.tm_hour = 10;
    // A negative value lets mktime find out whether summer time applies, so that 10:00 stays 10:00
    // in any zone.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

} // namespace

class DateFormsTest : public QObject {
    Q_OBJECT

private slots:
    // One moment is fed in by two ways, as the modification time of a real file and as an OLE
    // date. Each place must turn it into the same day text under each installed locale.
    void everyPlaceShowsADayInTheLocalesFormWithAFourDigitYear() {
        const struct {
            const char *locale, *qtLocale;
            QString day;
        } cases[] = {
            {"C", "C", "01/23/2027"},
            {"en_US.UTF-8", "en_US", "01/23/2027"},
            {"de_DE.UTF-8", "de_DE", "23.01.2027"},
        };
        const QString file = ferrant::test::testHome() + "dated.txt";
        ferrant::test::writeFile(file, 3);
        const timeval times[2] = {{localTen(), 0}, {localTen(), 0}};
        QCOMPARE(::utimes(file.toLocal8Bit().constData(), times), 0);
        const double when = platform::oleDateFromParts(2027, 1, 23, 10, 0, 0);
        int tried = 0;
        for (const auto& c : cases) {
            // setlocale returns null for a locale the machine lacks, which is then left out and
            // not counted.
            if (!std::setlocale(LC_ALL, c.locale)) continue;
            ++tried;
            // The C library and Qt keep separate locales; both are switched, or the two sides
            // could show different forms.
            QLocale::setDefault(QLocale(c.qtLocale));
            const QString where = QString(c.locale) + ": ";

            TFoundRecord rec{};
            rec.kind = kKindFile;
            rec.date = when;
            const QString grid = QString::fromStdString(cellText(rec, kColDate, true));
            QVERIFY2(grid.startsWith(c.day + " "), qPrintable(where + grid));

            ExtPar ext{};
            ext.dateKind = 1;
            ext.dateCompare = 1;
            ext.date = platform::oleDateFromParts(2027, 1, 23);
            // An OLE time is a fraction of a day: 10 / 24 is about 0.4167 and must read 10:00 in
            // the summary.
            ext.time = 10 / 24.0;
            TfrmFileDate picker(ext);
            QCOMPARE(picker.dtDate->text(), c.day);
            const QString summary = QString::fromStdString(dateSummary(ext).first);
            QVERIFY2(summary.contains(" " + c.day + " 10:00"), qPrintable(where + summary));

            const QString details = QString::fromStdString(MyGetFileInfoStr(file.toStdString()));
            QVERIFY2(details.contains(" - " + c.day + " "), qPrintable(where + details));

            TModalWatcher watcher;
            // Stays in place if the dialog or its label does not appear, and then shows up in the
            // failure message.
            QString properties = "no Properties dialog";
            watcher.onDialog("frmProperties", [&properties](QWidget* dialog) {
                if (auto* l = dialog->findChild<QLabel*>("lModified")) properties = l->text();
                dialog->close();
            });
            showOwnProperties(file.toLocal8Bit(), nullptr);
            QVERIFY2(properties.startsWith(c.day + " "), qPrintable(where + properties));
        }
        // Back to the locale of the environment, since both settings hold for the whole process
        // and would reach the next test.
        std::setlocale(LC_ALL, "");
        QLocale::setDefault(QLocale::system());
        // C is present everywhere, so fewer than two means that no other locale was compared.
        if (tried < 2) QSKIP("fewer than two of the locales C, en_US.UTF-8 and de_DE.UTF-8 are installed");
    }

    void thePickersFormatIsTheShownFormInQtsTerms() {
        const struct {
            const char* pattern;
            QString qt;
        } cases[] = {
            {"%m/%d/%Y", "MM/dd/yyyy"},
            {"%d.%m.%Y", "dd.MM.yyyy"},
            {"%Y-%m-%d", "yyyy-MM-dd"},
            {"%e %b %Y", "d MMM yyyy"},
            {"%Y年%m月%d日", "yyyy'年'MM'月'dd'日'"},
            {"%d de %B de %Y", "dd' de 'MMMM' de 'yyyy"},
            {"%d'%m %Y", "dd''''MM yyyy"},
            {"%d %j", ""},
        };
        // Literal text with letters must come out quoted, or Qt would read the d in "de" as a day.
        // An apostrophe is doubled inside its quotes, which makes four in a row. %j, the day of
        // the year, has no counterpart in Qt, and the whole result is empty.
        for (const auto& c : cases)
            QCOMPARE(qtDateFormat(c.pattern), c.qt);
    }
};

FERRANT_GUI_TEST_MAIN(DateFormsTest)
#include "date_forms_test.moc"
