#pragma once
// TfrmDupWarning: the note about duplicate files and deleting, shown at start while the option
// showDupNotice is on. "&OK" closes it; the opener reads "Don't show again".

#include <QCheckBox>
#include <QDialog>

namespace ferrant::gui {

class TfrmDupWarning : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDupWarning(QWidget* parent = nullptr);
    bool dontShowAgain() const { return cbDontShow->isChecked(); }
    QCheckBox* cbDontShow;
};

} // namespace ferrant::gui
