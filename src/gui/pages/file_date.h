#pragma once
// TfrmFileDate, the dialog "File Modification Date & Time": edits the date filter of the
// extended record (its 50 bytes from dateKind to timeTo) on a copy, which the opener takes back
// only after "&OK".

#include "gui/pages/filter_dialog.h"

#include <QDateEdit>
#include <QTimeEdit>

namespace ferrant::gui {

inline constexpr std::size_t kDateFilterOffset = offsetof(ExtPar, dateKind);
inline constexpr std::size_t kDateFilterBytes = 50;
static_assert(offsetof(ExtPar, timeTo) + sizeof(double) - kDateFilterOffset == kDateFilterBytes);

// A date value's day as a QDate (today for a value out of range) and back (the day at 00:00); a
// time-of-day fraction as a QTime of hours and minutes and back.
QDate qDateOf(double date);
double dateValueOf(const QDate& day);
QTime qTimeOf(double time);
double timeValueOf(const QTime& time);

// A strftime date pattern as a Qt display format ("%d.%m.%Y" gives "dd.MM.yyyy"), letters of the
// pattern's own text quoted; empty when the pattern holds a conversion with no Qt equivalent.
QString qtDateFormat(const std::string& pattern);
// The date pickers' format: the shown date form (platform::shownDateFormat) in Qt's terms, so
// that a picker shows a day as the grid and the summaries do; where that form cannot be written
// so, Qt's short date form of the locale with its year widened to four digits.
QString pickerDateFormat();

class TfrmFileDate : public TFilterDialog {
    Q_OBJECT
public:
    // Takes a copy of the date filter of ext and shows it; with the kind "ignore" every day
    // starts at today and the range's times at 00:00.
    explicit TfrmFileDate(const ExtPar& ext, QWidget* parent = nullptr);

    QRadioButton *rbAfter, *rbEquals, *rbBefore; // the compare choice, in this order
    QDateEdit *dtDate, *dtFrom, *dtTo;
    QTimeEdit *tmTime, *tmFrom, *tmTo;

    // "&OK": with the range chosen, message 4 when its end lies before its start (the first day
    // focused, the dialog kept open); then the filter stored into the copy and the dialog accepted.
    void btnOKClick() override;

private:
    void showFilter();
};

} // namespace ferrant::gui
