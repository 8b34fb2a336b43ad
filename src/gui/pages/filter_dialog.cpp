/*
 * Provides the frame of a filter dialog, which works on a private copy of one byte range of an
 * ExtPar record. The constructor copies the range and makes the radio buttons; a derived class
 * then makes its own fields and passes them to layOut, which places them and remembers the kind
 * they belong to. Toggling a kind button enables the matching controls. The derived OK handler
 * writes to the copy and accepts the dialog, and only then does copyBack move the bytes to the
 * caller's record.
 */
#include "gui/pages/filter_dialog.h"

#include "gui/app/own_window.h"
#include "gui/app/widget_names.h"
#include "gui/pages/bold_caption.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstring>

namespace ferrant::gui {

namespace {

QRadioButton* radio(QWidget* parent, const char* objectName, const QString& caption) {
    auto* r = new QRadioButton(caption, parent);
    nameWidget(r, objectName, caption);
    boldWhileChecked(r);
    return r;
}

} // namespace

TFilterDialog::TFilterDialog(const ExtPar& ext, std::size_t offset, std::size_t bytes,
                             const std::array<TCaption, 3>& kinds, const std::array<TCaption, 3>& compares,
                             QWidget* parent)
    : QDialog(parent), work_(std::make_unique<ExtPar>()), offset_(offset), bytes_(bytes) {
    giveOwnTaskbarButton(this);
    // The range lies at the same offset in both records, so derived classes can use the filter's
    // fields of work_ by name. Fields outside the range are not taken from ext.
    std::memcpy(reinterpret_cast<char*>(work_.get()) + offset, reinterpret_cast<const char*>(&ext) + offset,
                bytes);
    rbSpecific = radio(this, kinds[0].objectName, kinds[0].caption);
    rbRange = radio(this, kinds[1].objectName, kinds[1].caption);
    rbIgnore = radio(this, kinds[2].objectName, kinds[2].caption);
    auto* kindGroup = new QButtonGroup(this);
    for (QRadioButton* r : {rbSpecific, rbRange, rbIgnore})
        kindGroup->addButton(r);
    // The lists of controls are still empty here, so a toggle before layOut enables or disables
    // nothing.
    connect(kindGroup, &QButtonGroup::buttonToggled, this, [this] { updateEnabled(); });

    compareBox_ = new QGroupBox(this);
    compareGroup_ = new QButtonGroup(this);
    auto* line = new QHBoxLayout(compareBox_);
    for (int i = 0; i < 3; ++i) {
        compare_[std::size_t(i)] =
            radio(compareBox_, compares[std::size_t(i)].objectName, compares[std::size_t(i)].caption);
        compareGroup_->addButton(compare_[std::size_t(i)], i);
        line->addWidget(compare_[std::size_t(i)]);
    }

    btnOK = new QPushButton("&OK", this);
    nameWidget(btnOK, "btnOK", "&OK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Can&cel", this);
    nameWidget(btnCancel, "btnCancel", "Can&cel");
    // The virtual call is made at the click, so it reaches the derived handler. If that returns
    // without accept(), the dialog stays open.
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFilterDialog::~TFilterDialog() = default;

void TFilterDialog::layOut(QWidget* value, QWidget* valueUnit, QWidget* from, QWidget* fromUnit, QWidget* to,
                           QWidget* toUnit, const QStringList& notes) {
    // compareBox_ stands for its three radio buttons, since disabling a parent widget disables its
    // children.
    specificControls_ = {compareBox_, value, valueUnit};
    rangeControls_ = {from, fromUnit, to, toUnit};
    // The controls of a kind stand indented in one line below its radio button.
    auto line = [](std::initializer_list<QWidget*> widgets) {
        auto* row = new QHBoxLayout;
        row->addSpacing(24);
        for (QWidget* w : widgets)
            row->addWidget(w);
        row->addStretch();
        return row;
    };
    auto* grid = new QVBoxLayout;
    grid->addWidget(rbSpecific);
    grid->addLayout(line({compareBox_, value, valueUnit}));
    grid->addWidget(rbRange);
    grid->addLayout(line({new QLabel("between", this), from, fromUnit, new QLabel("and", this), to, toUnit}));
    grid->addWidget(rbIgnore);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    for (const QString& note : notes)
        layout->addWidget(new QLabel(note, this));
    layout->addStretch();
    layout->addLayout(buttons);
    updateEnabled();
}

int TFilterDialog::chosenKind() const {
    // With no button checked the result is 0, the same as for rbIgnore.
    return rbSpecific->isChecked() ? 1 : rbRange->isChecked() ? 2 : 0;
}

void TFilterDialog::chooseKind(int kind) {
    (kind == 1 ? rbSpecific : kind == 2 ? rbRange : rbIgnore)->setChecked(true);
    // The toggle handler alone is not enough: setChecked on a button that is already checked sends
    // no signal.
    updateEnabled();
}

void TFilterDialog::chooseCompareItem(int item) {
    // A code the list does not know shows the first choice, so that one is always made.
    compare_[std::size_t(item >= 0 && item < 3 ? item : 0)]->setChecked(true);
}

QString TFilterDialog::chosenCompareText() const {
    return compareGroup_->checkedButton() ? compareGroup_->checkedButton()->text() : compare_[0]->text();
}

void TFilterDialog::updateEnabled() {
    for (QWidget* w : specificControls_)
        w->setEnabled(rbSpecific->isChecked());
    for (QWidget* w : rangeControls_)
        w->setEnabled(rbRange->isChecked());
}

bool TFilterDialog::copyBack(ExtPar& ext) const {
    if (result() != QDialog::Accepted) return false;
    // Only the filter's own range is written, so changes made elsewhere in ext while the dialog
    // was open survive.
    std::memcpy(reinterpret_cast<char*>(&ext) + offset_, reinterpret_cast<const char*>(work_.get()) + offset_,
                bytes_);
    return true;
}

} // namespace ferrant::gui
