#pragma once
// TfrmListOpt, the "File list options" dialog: the grid's font, the size form, the two colours of
// duplicate groups and the colour of selected rows; and the steps that keep and apply what it
// chose.

#include "core/settings/options.h"

#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <cstdint>
#include <functional>
#include <optional>

class QGroupBox;

namespace ferrant::gui {

class TFoundPage;

class TfrmListOpt : public QDialog {
    Q_OBJECT
public:
    // Shows font (the font of the grid's columns) and the size form and colours of options.
    TfrmListOpt(const QFont& font, const TListOptions& options, QWidget* parent = nullptr);

    QFont chosenFont() const { return font_; }
    bool shortForm() const { return rbShort->isChecked(); }
    std::uint32_t colour(int which) const { return colours_[which]; } // 0, 1: groups; 2: selected rows

    // "Cha&nge": the platform's font dialog (effects shown, sizes kept within the list font's
    // range); a font taken from it is shown in lFont, a cancelled one changes nothing.
    void changeClick();
    // The font dialog, as a test may replace it: the font chosen, or none when cancelled.
    std::function<std::optional<QFont>(const QFont& current)> chooseFont;
    // The colour dialog of one colour selector, as a test may replace it.
    std::function<std::optional<QColor>(const QColor& current, const QString& title)> chooseColour;

    QLabel* lFont;
    QPushButton* btnChange;
    QGroupBox* rbGrpSize;
    QRadioButton *rbBytes, *rbShort;
    QPushButton *colorGrp1, *colorGrp2, *colorSelLines;
    QPushButton *btnSave, *btnCancel;

private:
    void showFont();
    void showColour(int which);
    void pickColour(int which);

    QFont font_;
    std::uint32_t colours_[3];
    QPushButton* swatches_[3];
    QString captions_[3];
};

// After the dialog was saved: keeps its choices in the list options (a font name longer than 200
// bytes becomes the desktop's font, size 0 becomes 8), applies the font and the selection colour
// to the page's grid and writes the "ListOptions" block (its failure shows "Error in saveOptions
// (listOpt)", the choices staying in effect for this run). True when the block was written.
bool keepListOptions(const TfrmListOpt& dialog, TFoundPage& page);

} // namespace ferrant::gui
