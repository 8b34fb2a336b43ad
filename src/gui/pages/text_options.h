#pragma once
// TfrmText, the dialog "Text Search": the text to look for and the options of the text search.
// It starts from the text block of the active page and, on "O&K", builds a new block that the
// opener copies into both parameter records.

#include "core/search/search_params.h"
#include "core/textsearch/text_options.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace ferrant::gui {

class TfrmText : public QDialog {
    Q_OBJECT
public:
    TfrmText(const TextPar& start, QWidget* parent = nullptr);

    bool confirmed() const { return confirmed_; }
    const TextPar& result() const { return result_; }
    // The controls as the checks and the block see them.
    ferrant::TTextEntry entry() const;

    QLineEdit* edText;
    QCheckBox *cbHex, *cbCase, *cbFast, *cbWord, *cbOne, *cbLine, *cbLineNr, *cbBefore, *cbAfter;
    QLineEdit *edBefore, *edAfter;
    QPushButton *btnCont, *btnCancel;

    void btnContClick();

private:
    void fill(const TextPar& t);
    void cbFastClick();
    void setFastRestricted(bool restricted, bool alsoFirstOnly);

    bool confirmed_ = false;
    TextPar result_{};
};

} // namespace ferrant::gui
