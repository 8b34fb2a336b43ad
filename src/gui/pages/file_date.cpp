#include "gui/pages/file_date.h"

#include "core/platform/locale.h"
#include "core/platform/oledate.h"
#include "core/search/conversions.h"
#include "core/search/messages.h"
#include "gui/app/widget_names.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace ferrant::gui {

QDate qDateOf(double date) {
    int y, m, d, h, n, s;
    if (!platform::oleDateToParts(date, y, m, d, h, n, s)) return QDate::currentDate();
    return QDate(y, m, d);
}

double dateValueOf(const QDate& day) {
    return platform::oleDateFromParts(day.year(), day.month(), day.day());
}

// Rounds the day fraction to whole minutes: 0.9375 * 1440 is 1350, shown as 22:30. The remainder
// by 1440 turns a fraction that rounds up to a full day into 00:00, since QTime has no hour 24.
// Subtracting the floor keeps the fraction non-negative for negative values too, and an infinite
// or NaN value shows 00:00 because it cannot be rounded.
QTime qTimeOf(double time) {
    if (!std::isfinite(time)) return QTime(0, 0);
    const long long minutes = std::llround((time - std::floor(time)) * 1440.0) % 1440;
    return QTime(int(minutes / 60), int(minutes % 60));
}

double timeValueOf(const QTime& time) {
    return (time.hour() * 60 + time.minute()) / 1440.0;
}

QString qtDateFormat(const std::string& pattern) {
    QString out, literal;
    const auto flush = [&] {
        if (literal.isEmpty()) return;
        // Letters are fields in Qt's terms and a quote begins a quoted run: both go in quotes.
        const bool quote =
            std::any_of(literal.begin(), literal.end(), [](QChar c) { return c.isLetter() || c == '\''; });
        out += quote ? "'" + QString(literal).replace("'", "''") + "'" : literal;
        literal.clear();
    };
    const QString p = QString::fromStdString(pattern);
    for (qsizetype i = 0; i < p.size(); ++i) {
        if (p[i] != '%' || i + 1 == p.size()) {
            literal += p[i];
            continue;
        }
        const QChar c = p[++i];
        const char* field = c == 'd'               ? "dd"
                            : c == 'e'             ? "d"
                            : c == 'm'             ? "MM"
                            : c == 'Y'             ? "yyyy"
                            : c == 'y'             ? "yy"
                            : c == 'b' || c == 'h' ? "MMM"
                            : c == 'B'             ? "MMMM"
                            : c == 'a'             ? "ddd"
                            : c == 'A'             ? "dddd"
                                                   : nullptr;
        if (c == '%' || c == 'n' || c == 't') {
            literal += c == '%' ? QChar('%') : c == 'n' ? QChar('\n') : QChar('\t');
            continue;
        }
        if (!field) return {};
        flush();
        out += field;
    }
    flush();
    return out;
}

QString pickerDateFormat() {
    const QString shown = qtDateFormat(platform::shownDateFormat());
    if (!shown.isEmpty()) return shown;
    QString qt = QLocale().dateFormat(QLocale::ShortFormat);
    if (!qt.contains("yyyy")) qt.replace("yy", "yyyy");
    return qt;
}

namespace {

QDateEdit* datePicker(QWidget* parent, const char* objectName, const QString& accessible) {
    auto* d = new QDateEdit(parent);
    nameWidget(d, objectName, accessible);
    d->setCalendarPopup(true);
    d->setDisplayFormat(pickerDateFormat());
    return d;
}

QTimeEdit* timePicker(QWidget* parent, const char* objectName, const QString& accessible) {
    auto* t = new QTimeEdit(parent);
    nameWidget(t, objectName, accessible);
    t->setDisplayFormat("HH:mm");
    return t;
}

} // namespace

TfrmFileDate::TfrmFileDate(const ExtPar& ext, QWidget* parent)
    : TFilterDialog(ext, kDateFilterOffset, kDateFilterBytes,
                    {{{"rbSpecificDate", "Specific file modification date/time"},
                      {"rbDateRange", "File modification date/time range"},
                      {"rbIgnoreDate", "Ignore file modification date"}}},
                    {{{"rbAfter", "after"}, {"rbEquals", "equals"}, {"rbBefore", "before"}}}, parent) {
    setObjectName("frmFileDate");
    setWindowTitle("File Modification Date & Time");
    rbAfter = compareButton(0);
    rbEquals = compareButton(1);
    rbBefore = compareButton(2);
    dtDate = datePicker(this, "dtDate", "File date");
    tmTime = timePicker(this, "tmTime", "File time");
    dtFrom = datePicker(this, "dtDateFrom", "First day");
    tmFrom = timePicker(this, "tmTimeFrom", "Time of the first day");
    dtTo = datePicker(this, "dtDateTo", "Last day");
    tmTo = timePicker(this, "tmTimeTo", "Time of the last day");
    layOut(dtDate, tmTime, dtFrom, tmFrom, dtTo, tmTo,
           {"Tip: Leave file time 00:00 if you want to ignore it.",
            "Time format is 00-24 (e.g. 22:30 is 10:30pm)"});
    showFilter();
}

void TfrmFileDate::showFilter() {
    ExtPar& f = work();
    chooseKind(f.dateKind);
    // An ignored filter has no dates worth showing, so the working copy gets today instead;
    // qDateOf takes only the day from that value.
    if (f.dateKind == 0) {
        f.date = f.dateFrom = f.dateTo = platform::oleDateNow();
        f.timeFrom = f.timeTo = 0;
    }
    chooseCompareItem(compareRadioItem(f.dateCompare));
    dtDate->setDate(qDateOf(f.date));
    tmTime->setTime(qTimeOf(f.time));
    dtFrom->setDate(qDateOf(f.dateFrom));
    tmFrom->setTime(qTimeOf(f.timeFrom));
    dtTo->setDate(qDateOf(f.dateTo));
    tmTo->setTime(qTimeOf(f.timeTo));
}

void TfrmFileDate::btnOKClick() {
    const double from = dateValueOf(dtFrom->date()) + timeValueOf(tmFrom->time());
    const double to = dateValueOf(dtTo->date()) + timeValueOf(tmTo->time());
    // Both ends are compared with their times included, so one day from 22:30 to 08:00 is refused
    // while equal ends pass. The test applies only when the range is chosen; otherwise the range
    // pickers are stored unchecked.
    if (rbRange->isChecked() && to < from) {
        ShowErrorByNumber(4);
        dtFrom->setFocus();
        return;
    }
    ExtPar& f = work();
    f.dateKind = static_cast<std::uint8_t>(chosenKind());
    f.date = dateValueOf(dtDate->date());
    f.time = timeValueOf(tmTime->time());
    // The compare code is looked up from the button's caption, so a changed caption in the
    // constructor must still be one that getCompareType2 knows.
    f.dateCompare = static_cast<std::uint8_t>(getCompareType2(chosenCompareText().toStdString()));
    f.dateFrom = dateValueOf(dtFrom->date());
    f.timeFrom = timeValueOf(tmFrom->time());
    f.dateTo = dateValueOf(dtTo->date());
    f.timeTo = timeValueOf(tmTo->time());
    accept();
}

} // namespace ferrant::gui
