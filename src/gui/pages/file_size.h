#pragma once
// TfrmFileSize, the dialog "File size": edits the size filter of the extended record (its 29
// bytes from sizeKind to toMeasure) on a copy, which the opener takes back only after "&OK".

#include "gui/pages/filter_dialog.h"

#include <QComboBox>
#include <QLineEdit>

namespace ferrant::gui {

inline constexpr std::size_t kSizeFilterOffset = offsetof(ExtPar, sizeKind);
inline constexpr std::size_t kSizeFilterBytes = 29;
static_assert(offsetof(ExtPar, toMeasure) + 1 - kSizeFilterOffset == kSizeFilterBytes);

class TfrmFileSize : public TFilterDialog {
    Q_OBJECT
public:
    // Takes a copy of the size filter of ext and shows it.
    explicit TfrmFileSize(const ExtPar& ext, QWidget* parent = nullptr);

    QRadioButton *rbLarger, *rbEqual, *rbSmaller; // the compare choice, in this order
    QLineEdit *edSize, *edFrom, *edTo;
    QComboBox *cbSizeUnit, *cbFromUnit, *cbToUnit;

    // "&OK": the checks (messages 2 and 3, the field at fault focused, the dialog kept open),
    // then the filter stored into the copy and the dialog accepted.
    void btnOKClick() override;

private:
    void showFilter();
};

} // namespace ferrant::gui
