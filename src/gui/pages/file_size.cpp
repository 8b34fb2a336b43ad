/*
 * Edits a size filter: one size with a comparison, a range between two sizes, or no size test at
 * all. The base dialog holds a working copy of the filter; the constructor makes the fields, hands
 * them to the base for placing and fills them from that copy. OK checks the entries, writes them
 * to the copy and accepts the dialog, after which copyBack can pass them on. The fields must exist
 * before layOut and showFilter run.
 */
#include "gui/pages/file_size.h"

#include "core/search/conversions.h"
#include "core/search/messages.h"
#include "gui/app/widget_names.h"

#include <QRegularExpressionValidator>

namespace ferrant::gui {

namespace {

// A whole-number field of at most six digits, starting at "0".
QLineEdit* numberField(QWidget* parent, const char* objectName, const QString& accessible) {
    auto* e = new QLineEdit("0", parent);
    nameWidget(e, objectName, accessible);
    e->setMaxLength(6);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,6}"), e));
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance("0000000") + 16);
    return e;
}

QComboBox* unitList(QWidget* parent, const char* objectName, const QString& accessible) {
    auto* c = new QComboBox(parent);
    nameWidget(c, objectName, accessible);
    c->addItems({"Bytes", "KB", "MB", "GB"});
    return c;
}

// Shows a stored number whole: a field typed into takes six digits, but a record may hold a
// longer one, which a cut would turn into another size on OK.
void showNumber(QLineEdit* e, std::int64_t value) {
    // setText cuts at maxLength, so the limit has to grow first: 12345678 raises it from 6 to 8,
    // and the new validator then takes up to 8 digits. The limit does not shrink again for a
    // later, shorter number.
    const QString text = QString::number(value);
    if (text.size() > e->maxLength()) {
        e->setMaxLength(int(text.size()));
        e->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QString("[0-9]{0,%1}").arg(text.size())), e));
    }
    e->setText(text);
}

std::int64_t numberOf(const QLineEdit* e) {
    // An empty field, which the validator allows, reads as 0, because toLongLong gives 0 for text
    // that is no number.
    return e->text().toLongLong();
}

int unitIndex(int measure) {
    // A stored code outside 0 to 3 selects entry 0, "Bytes".
    return measure >= 0 && measure <= 3 ? measure : 0;
}

std::uint8_t measureOf(const QComboBox* c) {
    return static_cast<std::uint8_t>(getMeasureType(c->currentText().toStdString()));
}

} // namespace

TfrmFileSize::TfrmFileSize(const ExtPar& ext, QWidget* parent)
    : TFilterDialog(ext, kSizeFilterOffset, kSizeFilterBytes,
                    {{{"rbSpecificSize", "Specific file size"},
                      {"rbSizeRange", "File size range"},
                      {"rbIgnoreSize", "Ignore file size"}}},
                    {{{"rbLarger", "larger"}, {"rbEqual", "equal"}, {"rbSmaller", "smaller"}}}, parent) {
    setObjectName("frmFileSize");
    setWindowTitle("File size");
    rbLarger = compareButton(0);
    rbEqual = compareButton(1);
    rbSmaller = compareButton(2);
    edSize = numberField(this, "edSize", "File size");
    cbSizeUnit = unitList(this, "cbSizeUnit", "Unit of the file size");
    edFrom = numberField(this, "edSizeFrom", "Smallest size");
    cbFromUnit = unitList(this, "cbSizeFromUnit", "Unit of the smallest size");
    edTo = numberField(this, "edSizeTo", "Largest size");
    cbToUnit = unitList(this, "cbSizeToUnit", "Unit of the largest size");
    layOut(edSize, cbSizeUnit, edFrom, cbFromUnit, edTo, cbToUnit, {});
    showFilter();
}

void TfrmFileSize::showFilter() {
    const ExtPar& f = work();
    chooseKind(f.sizeKind);
    showNumber(edSize, f.sizeValue);
    cbSizeUnit->setCurrentIndex(unitIndex(f.sizeMeasure));
    chooseCompareItem(compareRadioItem(f.sizeCompare));
    showNumber(edFrom, f.sizeFrom);
    cbFromUnit->setCurrentIndex(unitIndex(f.fromMeasure));
    showNumber(edTo, f.sizeTo);
    cbToUnit->setCurrentIndex(unitIndex(f.toMeasure));
}

void TfrmFileSize::btnOKClick() {
    // No file is smaller than 0 bytes, so this choice could match nothing. A size of 0 with
    // "larger" or "equal" passes.
    if (rbSpecific->isChecked() && numberOf(edSize) == 0 && rbSmaller->isChecked()) {
        ShowErrorByNumber(2);
        edSize->setFocus();
        return;
    }
    if (rbRange->isChecked()) {
        // The ends may have different units, so they are compared in bytes: 900 KB to 1 MB passes
        // although 900 is more than 1. Equal ends pass too.
        const std::int64_t lower = getBytes(cbFromUnit->currentIndex(), numberOf(edFrom));
        const std::int64_t upper = getBytes(cbToUnit->currentIndex(), numberOf(edTo));
        if (upper < lower) {
            ShowErrorByNumber(3);
            edTo->setFocus();
            return;
        }
    }
    // The copy is untouched until the checks have passed. Both rows are stored whichever kind is
    // chosen, so the numbers of a disabled row are kept.
    ExtPar& f = work();
    f.sizeKind = static_cast<std::uint8_t>(chosenKind());
    f.sizeValue = numberOf(edSize);
    f.sizeMeasure = measureOf(cbSizeUnit);
    f.sizeCompare = static_cast<std::uint8_t>(getCompareType(chosenCompareText().toStdString()));
    f.sizeFrom = numberOf(edFrom);
    f.fromMeasure = measureOf(cbFromUnit);
    f.sizeTo = numberOf(edTo);
    f.toMeasure = measureOf(cbToUnit);
    accept();
}

} // namespace ferrant::gui
