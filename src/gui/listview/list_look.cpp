/*
 * Translates between the packed values held in the list options and Qt's fonts, colours and
 * palettes. The style bits and the colours each have a pair of opposite conversions, which must
 * agree on bit and byte order or a stored look comes back changed. The desktop's look passes
 * through the same conversions, so it has the same form as a stored design.
 */
#include "gui/listview/list_look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QTableView>

#include <cmath>

namespace ferrant::gui {

TGridDesign desktopGridDesign() {
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    TGridDesign design;
    design.fontName = font.family().toStdString();
    // Qt reports a point size of -1 for a font sized in pixels; such a font is stored as 8.
    design.fontSize = font.pointSize() > 0 ? font.pointSize() : 8;
    design.fontStyle = fontStyleBits(font);
    design.selectionColor = bgrOfColor(QApplication::palette().color(QPalette::Active, QPalette::Highlight));
    return design;
}

QFont listFontOf(const TListOptions& options) {
    QFont font(
        QString::fromUtf8(fixedText(options.fontName).data(), qsizetype(fixedText(options.fontName).size())));
    // Qt accepts only point sizes above 0, so a stored 0 or less becomes 8.
    font.setPointSize(options.fontSize > 0 ? options.fontSize : 8);
    font.setBold(options.fontStyle & 0x01);
    font.setItalic(options.fontStyle & 0x02);
    font.setUnderline(options.fontStyle & 0x04);
    font.setStrikeOut(options.fontStyle & 0x08);
    return font;
}

// The bits mirror the setters in listFontOf: bold with underline gives 0x05.
std::uint8_t fontStyleBits(const QFont& font) {
    return static_cast<std::uint8_t>((font.bold() ? 0x01 : 0) | (font.italic() ? 0x02 : 0) |
                                     (font.underline() ? 0x04 : 0) | (font.strikeOut() ? 0x08 : 0));
}

// Red is the lowest byte: 0x0080FF gives red 255, green 128, blue 0. The top byte is ignored.
QColor colorOfBgr(std::uint32_t value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

std::uint32_t bgrOfColor(const QColor& color) {
    return static_cast<std::uint32_t>(color.red()) | (static_cast<std::uint32_t>(color.green()) << 8) |
           (static_cast<std::uint32_t>(color.blue()) << 16);
}

void applySelectionColour(QTableView* grid, std::uint32_t bgr) {
    const QColor back = colorOfBgr(bgr);
    // The relative luminance of the colour (WCAG): above 0.179 black text has the higher contrast.
    const auto linear = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double light =
        0.2126 * linear(back.redF()) + 0.7152 * linear(back.greenF()) + 0.0722 * linear(back.blueF());
    // Pure red has luminance 0.2126 and gets black text; pure blue has 0.0722 and gets white.
    const QColor text = light > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
    QPalette palette = grid->palette();
    // Setting the inactive group too keeps the colours when the window loses focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, back);
        palette.setColor(group, QPalette::HighlightedText, text);
    }
    grid->setPalette(palette);
}

} // namespace ferrant::gui
