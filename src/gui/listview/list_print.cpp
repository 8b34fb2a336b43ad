/*
 * Paints a list as a table on a printer's pages and runs the print preview that asks for it. Each
 * paint request gets a fresh painter object, which reads the whole list to size the columns,
 * settles one scale and the number of records per page, then reads and draws the records page by
 * page. Layout sizes are unscaled until the page transform applies that scale. A failed read in
 * either pass makes the result 0 pages.
 */
#include "gui/listview/list_print.h"

#include "core/lists/batch_printer.h"
#include "core/lists/grid_rows.h"
#include "core/lists/vlm.h"
#include "core/search/messages.h"
#include "core/settings/options.h"
#include "gui/listview/list_look.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ferrant::gui {

namespace {

QString text(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Where the shown columns lie on a page before the scaling to the page width.
struct TLayout {
    std::array<qreal, kGridColumns> left{};
    std::array<qreal, kGridColumns> width{};
    qreal total = 0;
    qreal rowHeight = 0;
    qreal pad = 0;
};

// Serves one paint job. It holds references to the list and the printer, so both must outlive it,
// and reuses one record buffer for measuring and drawing.
class TListPainter {
public:
    TListPainter(const TVLM& list, TMode mode, const QFont& font, bool shortSizes, QPrinter& printer)
        : list_(list), mode_(mode), font_(font), shortSizes_(shortSizes), printer_(printer) {}
    int paint();

private:
    bool measure(TLayout& layout);
    void drawRow(QPainter& p, const TLayout& layout, const TGridRowTexts& row, const std::uint8_t* record,
                 qreal top, bool header);
    bool drawPage(QPainter& p, const TLayout& layout, std::int64_t first, std::int64_t rows, qreal scale,
                  qreal gridTop);

    const TVLM& list_;
    const TMode mode_;
    const QFont font_;
    const bool shortSizes_;
    QPrinter& printer_;
    std::vector<std::uint8_t> records_;
};

// Each column gets its widest text plus a pad on both sides, and the columns lie end to end: a
// widest text of 100 with a pad of 10 gives 120, where the next column starts. The layout is
// filled in even when the read fails, so the result must be checked before it is used.
bool TListPainter::measure(TLayout& layout) {
    QFontMetricsF fm(font_, &printer_);
    std::array<qreal, kGridColumns> widest{};
    TGridRowTexts row;
    const auto take = [&widest](const TGridRowTexts& r, const QFontMetricsF& metrics) {
        // A text line runs across the whole row and must not widen a single column.
        if (r.textLine) return;
        for (int c = kFirstShownColumn; c < kGridColumns; ++c)
            widest[c] = std::max(widest[c], metrics.horizontalAdvance(text(r.cells[c])));
    };
    QFont bold = font_;
    bold.setBold(true);
    headerRowTexts(row);
    take(row, QFontMetricsF(bold, &printer_));
    std::int64_t failed = 0;
    const bool read = forEachRecord(list_, 0, list_.Count(), records_, failed, [&](const std::uint8_t* rec) {
        recordRowTexts(rec, list_.recordLength(), shortSizes_, row);
        take(row, fm);
    });
    layout.pad = fm.averageCharWidth();
    layout.rowHeight = fm.height() * 1.3;
    qreal x = 0;
    for (int c = kFirstShownColumn; c < kGridColumns; ++c) {
        layout.left[c] = x;
        layout.width[c] = widest[c] + 2 * layout.pad;
        x += layout.width[c];
    }
    layout.total = x;
    return read;
}

void TListPainter::drawRow(QPainter& p, const TLayout& layout, const TGridRowTexts& row,
                           const std::uint8_t* record, qreal top, bool header) {
    const QRectF line(0, top, layout.total, layout.rowHeight);
    QColor ink = Qt::black;
    if (record) {
        // The zeroed copy gives a shorter record zeros in its missing fields, and avoids reading
        // the structure straight from a byte buffer that may not be aligned for it.
        TTextRecord rec{};
        std::memcpy(&rec, record, std::min<std::size_t>(list_.recordLength(), sizeof rec));
        // The fill goes first, since it would cover the text and the rules drawn later.
        if (auto back = rowBackground(rec.file, mode_, listOptions().groupColor1, listOptions().groupColor2))
            p.fillRect(line, colorOfBgr(*back));
        if (row.textLine) ink = colorOfBgr(rec.file.color);
    }
    p.setPen(ink);
    if (row.textLine) {
        const QRectF cell(layout.pad, top, layout.total - 2 * layout.pad, layout.rowHeight);
        p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   text(row.cells[kFirstShownColumn]));
    } else {
        for (int c = kFirstShownColumn; c < kGridColumns; ++c) {
            const QRectF cell(layout.left[c] + layout.pad, top, layout.width[c] - 2 * layout.pad,
                              layout.rowHeight);
            Qt::Alignment align = Qt::AlignLeft;
            if (gridAlignment(c) == TCellAlign::right) align = Qt::AlignRight;
            if (gridAlignment(c) == TCellAlign::centre) align = Qt::AlignHCenter;
            p.drawText(cell, align | Qt::AlignVCenter | Qt::TextSingleLine, text(row.cells[c]));
        }
    }
    p.setPen(QColor(160, 160, 160));
    p.drawLine(line.bottomLeft(), line.bottomRight());
    // A row's bottom rule also serves as the top of the next row; the header has no row above it
    // and adds its own.
    if (header) p.drawLine(line.topLeft(), line.topRight());
}

bool TListPainter::drawPage(QPainter& p, const TLayout& layout, std::int64_t first, std::int64_t rows,
                            qreal scale, qreal gridTop) {
    p.save();
    // Translating before scaling keeps gridTop in page units, while everything drawn after it is
    // in layout units. The header takes the row at 0, so record i lies at (i + 1) * rowHeight.
    p.translate(0, gridTop);
    p.scale(scale, scale);
    TGridRowTexts row;
    headerRowTexts(row);
    QFont bold = font_;
    bold.setBold(true);
    p.setFont(bold);
    drawRow(p, layout, row, nullptr, 0, true);
    p.setFont(font_);
    records_.resize(static_cast<std::size_t>(rows) * list_.recordLength());
    const bool read = list_.readRecords(first, rows, records_.data());
    for (std::int64_t i = 0; read && i < rows; ++i) {
        const std::uint8_t* rec = records_.data() + i * list_.recordLength();
        recordRowTexts(rec, list_.recordLength(), shortSizes_, row);
        drawRow(p, layout, row, rec, (i + 1) * layout.rowHeight, false);
    }
    p.restore();
    return read;
}

// Gives the room left of width to the columns in proportion to their widths.
void widenTo(TLayout& layout, qreal width) {
    // An empty table, or one already wide enough, stays as it is. A total of 800 brought to 1000
    // gives the factor 1.25, so a column of 200 becomes 250.
    if (layout.total <= 0 || width <= layout.total) return;
    const qreal factor = width / layout.total;
    qreal x = 0;
    for (int c = kFirstShownColumn; c < kGridColumns; ++c) {
        layout.left[c] = x;
        layout.width[c] *= factor;
        x += layout.width[c];
    }
    layout.total = x;
}

int TListPainter::paint() {
    TLayout layout;
    // Measuring comes before the painter begins, so an unreadable list starts no print job.
    if (!measure(layout)) return 0;
    QPainter p;
    if (!p.begin(&printer_)) return 0;
    const QRectF page(QPointF(0, 0), printer_.pageLayout().paintRectPixels(printer_.resolution()).size());
    p.setFont(font_);
    const qreal line = QFontMetricsF(font_, &printer_).height();
    // The title "Ferrant" and an empty line above the grid, the page number below it.
    const qreal gridTop = 3 * line;
    const qreal footer = 2 * line;
    // Fitted to the page width: a wider table is scaled down; a narrower one keeps its text size
    // and its columns share the room left.
    const qreal scale = layout.total > page.width() ? page.width() / layout.total : 1;
    widenTo(layout, page.width() / scale);
    const qreal rowOnPage = layout.rowHeight * scale;
    // One row goes to the header. With a page height of 1000, a line of 20 and a scale of 1, 900
    // is left for rows of 26: 34 fit, which makes 33 records. The minimum of 1 keeps the division
    // below valid on a tiny page.
    const std::int64_t perPage = std::max<std::int64_t>(
        1, static_cast<std::int64_t>((page.height() - gridTop - footer) / rowOnPage) - 1);
    const std::int64_t count = list_.Count();
    // Rounded up: 67 records at 33 a page give 99 / 33 = 3 pages, the last with one record. An
    // empty list still gets one page with the header.
    const std::int64_t pages = std::max<std::int64_t>(1, (count + perPage - 1) / perPage);
    bool read = true;
    for (std::int64_t k = 0; k < pages && read; ++k) {
        // Beginning the painter has already opened the first page.
        if (k > 0) printer_.newPage();
        p.setPen(Qt::black);
        p.setFont(font_);
        p.drawText(QRectF(0, 0, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter, "Ferrant");
        read = drawPage(p, layout, k * perPage, std::min(perPage, count - k * perPage), scale, gridTop);
        p.setPen(Qt::black);
        p.setFont(font_);
        p.drawText(QRectF(0, page.height() - line, page.width(), line), Qt::AlignHCenter | Qt::AlignVCenter,
                   QString("%1/%2").arg(k + 1).arg(pages));
    }
    p.end();
    return read ? static_cast<int>(pages) : 0;
}

} // namespace

int paintList(const TVLM& list, TMode mode, const QFont& font, bool shortSizes, QPrinter& printer) {
    return TListPainter(list, mode, font, shortSizes, printer).paint();
}

void printList(const TVLM& list, TMode mode, const QFont& font, QWidget* parent,
               const std::function<int(QDialog&)>& runModal) {
    if (list.Count() + 1 >= kPrintQuestionRows &&
        !AskYesNo("This will produce a lot of pages, are you sure you want to print the list?"))
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName("Ferrant");
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName("dlgPrintPreview");
    const bool shortSizes = listOptions().shortSizes != 0;
    // The preview can ask for painting more than once, and each time the list is read anew. The
    // lambda holds parameters and locals of this function by reference, so runModal must not
    // return while the dialog can still paint.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* target) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        paintList(list, mode, font, shortSizes, *target);
        QApplication::restoreOverrideCursor();
    });
    runModal(preview);
}

} // namespace ferrant::gui
