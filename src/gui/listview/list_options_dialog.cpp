/*
 * Lets the user edit the look of the file list on private copies, and puts the result into force
 * in a separate step. The constructor copies the font and the three colours; the change and colour
 * buttons replace those copies and redraw their previews, while the size form lives in the radio
 * buttons alone. Nothing outside the dialog changes until keepListOptions reads the choices, which
 * the caller does after the dialog is accepted. Both pickers are replaceable functions that return
 * no value on cancel.
 */
#include "gui/listview/list_options_dialog.h"

#include "core/settings/settings_store.h"
#include "gui/app/own_window.h"
#include "gui/app/widget_names.h"
#include "gui/listview/found_page.h"
#include "gui/listview/list_look.h"
#include "gui/pages/bold_caption.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace ferrant::gui {

namespace {

// A font within the list font's sizes.
QFont withinListSizes(QFont font) {
    // The fallback comes before the clamp: a pixel-sized font reports -1, which would otherwise
    // end up as the smallest list size instead of 8.
    const int size = font.pointSize() > 0 ? font.pointSize() : 8;
    font.setPointSize(std::clamp(size, kListFontSizeMin, kListFontSizeMax));
    return font;
}

} // namespace

// The order of colours_ is fixed here: the two group colours at 0 and 1, the selection colour at
// 2. The captions, the swatches and keepListOptions use the same indices.
TfrmListOpt::TfrmListOpt(const QFont& font, const TListOptions& options, QWidget* parent)
    : QDialog(parent),
      font_(font), colours_{options.groupColor1, options.groupColor2, options.selectionColor} {
    giveOwnTaskbarButton(this);
    setObjectName("frmListOpt");
    setWindowTitle("File list options");

    auto* fontCaption = new QLabel("File List Font:", this);
    lFont = new QLabel(this);
    nameWidget(lFont, "lFont", "File List Font");
    QFont bold = lFont->font();
    bold.setBold(true);
    lFont->setFont(bold);
    btnChange = new QPushButton("Cha&nge", this);
    nameWidget(btnChange, "btnChange", btnChange->text());
    auto* fontLine = new QHBoxLayout;
    fontLine->addWidget(fontCaption);
    fontLine->addWidget(lFont, 1);
    fontLine->addWidget(btnChange);

    rbGrpSize = new QGroupBox("File Size", this);
    rbGrpSize->setObjectName("rbGrpSize");
    rbBytes = new QRadioButton("Show file size in bytes (e.g. 102,400)", rbGrpSize);
    nameWidget(rbBytes, "rbBytes", rbBytes->text());
    rbShort = new QRadioButton("Show short form file size (e.g. 100K)", rbGrpSize);
    nameWidget(rbShort, "rbShort", rbShort->text());
    (options.shortSizes ? rbShort : rbBytes)->setChecked(true);
    boldWhileChecked(rbBytes);
    boldWhileChecked(rbShort);
    auto* sizeLayout = new QVBoxLayout(rbGrpSize);
    sizeLayout->addWidget(rbBytes);
    sizeLayout->addWidget(rbShort);

    captions_[0] = "Color 1 for duplicate files group";
    captions_[1] = "Color 2 for duplicate files group";
    captions_[2] = "Color of selected lines";
    const char* names[] = {"colorGrp1", "colorGrp2", "colorSelLines"};
    auto* colours = new QFormLayout;
    for (int i = 0; i < 3; ++i) {
        swatches_[i] = new QPushButton(this);
        nameWidget(swatches_[i], names[i], captions_[i]);
        swatches_[i]->setMinimumWidth(swatches_[i]->fontMetrics().horizontalAdvance("M") * 8);
        // The index is captured by value because the click comes long after the loop variable is
        // gone.
        connect(swatches_[i], &QPushButton::clicked, this, [this, i] { pickColour(i); });
        colours->addRow(captions_[i] + ":", swatches_[i]);
        // Writes to swatches_[i], so the button must already exist.
        showColour(i);
    }
    // The public names point to the same buttons as the array; the dialog owns them as their
    // parent.
    colorGrp1 = swatches_[0];
    colorGrp2 = swatches_[1];
    colorSelLines = swatches_[2];

    btnSave = new QPushButton("&Save", this);
    nameWidget(btnSave, "btnSave", btnSave->text());
    btnSave->setDefault(true);
    btnCancel = new QPushButton("&Cancel", this);
    nameWidget(btnCancel, "btnCancel", btnCancel->text());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fontLine);
    layout->addWidget(rbGrpSize);
    layout->addLayout(colours);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Set as a member rather than called directly, so that changeClick depends only on the
    // returned font. An empty result means cancelled.
    chooseFont = [this](const QFont& current) -> std::optional<QFont> {
        QFontDialog dialog(current, this);
        dialog.setObjectName("dlgFont");
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.selectedFont();
    };
    chooseColour = [this](const QColor& current, const QString& title) -> std::optional<QColor> {
        QColorDialog dialog(current, this);
        dialog.setObjectName("dlgColour");
        dialog.setWindowTitle(title);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.selectedColor();
    };
    connect(btnChange, &QPushButton::clicked, this, &TfrmListOpt::changeClick);
    connect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    showFont();
}

void TfrmListOpt::showFont() {
    lFont->setText(font_.family() + " " + QString::number(font_.pointSize()));
}

void TfrmListOpt::changeClick() {
    if (std::optional<QFont> chosen = chooseFont(font_)) {
        // The font dialog can return a size outside the list's range, so it is clamped before it
        // is kept and shown.
        font_ = withinListSizes(*chosen);
        showFont();
    }
}

void TfrmListOpt::showColour(int which) {
    const QColor c = colorOfBgr(colours_[which]);
    // The colour's #rrggbb name serves both as the button's text and as its style sheet value.
    swatches_[which]->setText(c.name());
    // The swatch shows the colour with text that stays readable on it.
    const QColor text = qGray(c.rgb()) > 128 ? QColor(Qt::black) : QColor(Qt::white);
    // qGray weighs red, green and blue 11:16:5. Pure yellow comes to 215 and gets black text, pure
    // red to 87 and gets white.
    swatches_[which]->setStyleSheet(
        QString("QPushButton { background-color: %1; color: %2; }").arg(c.name(), text.name()));
}

void TfrmListOpt::pickColour(int which) {
    if (std::optional<QColor> chosen = chooseColour(colorOfBgr(colours_[which]), captions_[which])) {
        // An invalid colour has all components 0 and would be stored as black, so the old one is
        // kept.
        if (!chosen->isValid()) return;
        colours_[which] = bgrOfColor(*chosen);
        showColour(which);
    }
}

// Writes straight into the shared options through a reference, then updates the page, and only
// then saves. The result therefore tells of the save alone: on false, the options and the grid
// already have the new look.
bool keepListOptions(const TfrmListOpt& dialog, TFoundPage& page) {
    TListOptions& o = listOptions();
    const QFont font = dialog.chosenFont();
    const QByteArray name = font.family().toUtf8();
    // The length is counted in UTF-8 bytes, not characters: a name of 101 two-byte letters has 202
    // and is replaced by the desktop's font name. Size and style still come from the chosen font.
    if (name.size() > 200)
        setFixedText(o.fontName, desktopGridDesign().fontName);
    else
        setFixedText(o.fontName, name.toStdString());
    // The font given to the constructor is not clamped, so without a change by the user it may
    // still have no point size.
    o.fontSize = font.pointSize() > 0 ? font.pointSize() : 8;
    o.fontStyle = fontStyleBits(font);
    o.shortSizes = dialog.shortForm() ? 1 : 0;
    o.groupColor1 = dialog.colour(0);
    o.groupColor2 = dialog.colour(1);
    o.selectionColor = dialog.colour(2);
    page.applyListOptions(o);
    return saveListOptions(settingsStore(), o);
}

} // namespace ferrant::gui
