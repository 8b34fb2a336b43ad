#pragma once
// What the file size and file date dialogs share: a copy of one filter's bytes of the extended
// record, the three kind radio buttons (specific, range, ignore) with the controls of each, the
// compare choice of one row, "&OK" and "Can&cel", and the rule that only the controls of the
// chosen kind are enabled.

#include "core/search/search_params.h"

#include <QButtonGroup>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <cstddef>
#include <memory>

namespace ferrant::gui {

class TFilterDialog : public QDialog {
    Q_OBJECT
public:
    ~TFilterDialog() override;

    // Copies the edited filter into ext when the dialog was closed with "&OK"; false (ext
    // untouched) after "Can&cel", closing the window, or while it is still open.
    bool copyBack(ExtPar& ext) const;

    QRadioButton *rbSpecific, *rbRange, *rbIgnore;
    QPushButton *btnOK, *btnCancel;

protected:
    struct TCaption {
        const char* objectName;
        const char* caption;
    };
    // Copies `bytes` bytes of ext from `offset` and builds the radio buttons.
    TFilterDialog(const ExtPar& ext, std::size_t offset, std::size_t bytes,
                  const std::array<TCaption, 3>& kinds, const std::array<TCaption, 3>& compares,
                  QWidget* parent);

    // Places the controls: the specific kind's compare row and its two fields, the range's two
    // pairs of fields ("between" ... "and" ...), the notes under them.
    void layOut(QWidget* value, QWidget* valueUnit, QWidget* from, QWidget* fromUnit, QWidget* to,
                QWidget* toUnit, const QStringList& notes);
    // The kind code (0 ignore, 1 specific, 2 range) of the chosen radio button, and back.
    int chosenKind() const;
    void chooseKind(int kind);
    // The compare radio buttons in their order; the chosen one's caption.
    QRadioButton* compareButton(int item) const { return compare_[std::size_t(item)]; }
    void chooseCompareItem(int item);
    QString chosenCompareText() const;
    virtual void btnOKClick() = 0;

    ExtPar& work() { return *work_; }

private:
    void updateEnabled();

    std::unique_ptr<ExtPar> work_; // only the filter's bytes are used
    std::size_t offset_, bytes_;
    std::array<QRadioButton*, 3> compare_;
    QButtonGroup* compareGroup_;
    QWidget* compareBox_;
    QList<QWidget*> specificControls_, rangeControls_;
};

} // namespace ferrant::gui
