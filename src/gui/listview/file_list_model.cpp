/*
 * Feeds the grid from a result list that it neither copies nor owns. The view asks data() and
 * flags() by row, and both go through record(), which reads the list and keeps decoded rows in a
 * small cache. After a change to the list, setList(), refresh() or refreshRows() has to be called,
 * or the cache goes on showing the old records.
 */
#include "gui/listview/file_list_model.h"

#include "core/lists/grid_rows.h"
#include "core/lists/row_texts.h"
#include "core/lists/vlm.h"
#include "core/settings/options.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <cstring>

namespace ferrant::gui {

// The lowest byte is red: 0x00FF8000 gives red 0, green 128 and blue 255.
QColor colorFromBgr(std::uint32_t value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

namespace {

// The grid's alignment of a column, the one the exports use too.
QVariant alignmentOf(int column) {
    switch (gridAlignment(column)) {
    case TCellAlign::right: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case TCellAlign::centre: return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
    case TCellAlign::left: break;
    }
    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace

TFileListModel::TFileListModel(QObject* parent) : QAbstractTableModel(parent) {}

void TFileListModel::setList(TVLM* list, TMode mode) {
    beginResetModel();
    list_ = list;
    mode_ = mode;
    for (auto& row : cache_)
        row.index = -1;
    endResetModel();
}

void TFileListModel::refresh() {
    // A reset makes the views drop their selection and current row, which refer to row numbers
    // that may now hold other records.
    beginResetModel();
    for (auto& row : cache_)
        row.index = -1;
    endResetModel();
}

void TFileListModel::refreshRows() {
    for (auto& row : cache_)
        row.index = -1;
    // An empty model has no valid corner cells to name, so nothing is sent for it.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kGridColumns - 1));
}

void TFileListModel::setListFont(const QFont& font) {
    font_ = font;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, kGridColumns - 1), {Qt::FontRole});
    emit headerDataChanged(Qt::Horizontal, 0, kGridColumns - 1);
}

// Row r can live only in slot r % 256: rows 3 and 259 replace each other, while neighbouring rows
// on screen fit side by side. The slot's index tells which row it holds; -1 matches none, as
// negative rows are turned away first.
const TTextRecord* TFileListModel::record(int row) const {
    if (!list_ || row < 0 || row >= list_->Count()) return nullptr;
    TCachedRow& slot = cache_[static_cast<std::size_t>(row) % kCacheRows];
    if (slot.index == row) return &slot.rec;
    const std::uint8_t* data = list_->Get(row);
    ++reads_;
    if (!data) return nullptr;
    // The list's records may be shorter than TTextRecord. Clearing first leaves the tail zero
    // instead of holding bytes of the slot's former row.
    std::memset(&slot.rec, 0, sizeof slot.rec);
    std::memcpy(&slot.rec, data, std::min<std::size_t>(list_->recordLength(), sizeof slot.rec));
    // Set last, so a failed read above leaves the slot with its former row, still correctly
    // marked.
    slot.index = row;
    return &slot.rec;
}

std::uint8_t TFileListModel::kindOf(int row) const {
    const TTextRecord* rec = record(row);
    return rec ? rec->file.kind : 0;
}

int TFileListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !list_) return 0;
    // Qt counts rows in int, so a longer list shows its first 2147483647 rows.
    return static_cast<int>(std::min<std::int64_t>(list_->Count(), INT32_MAX));
}

int TFileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kGridColumns;
}

QVariant TFileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        const TTextRecord* rec = record(index.row());
        if (!rec) return {};
        // A text line has a single text, given to the first shown column; the others stay empty.
        if (rec->file.kind == kKindTextLine)
            return column == kFirstShownColumn ? QString::fromStdString(lineText(*rec)) : QString();
        return QString::fromStdString(cellText(rec->file, column, listOptions().shortSizes != 0));
    }
    case Qt::TextAlignmentRole: return alignmentOf(column);
    case Qt::BackgroundRole: {
        const TTextRecord* rec = record(index.row());
        if (!rec) return {};
        auto colour = rowBackground(rec->file, mode_, listOptions().groupColor1, listOptions().groupColor2);
        if (!colour) return {};
        return QBrush(colorFromBgr(*colour));
    }
    case Qt::ForegroundRole: {
        const TTextRecord* rec = record(index.row());
        if (!rec) return {};
        if (rec->file.kind == kKindTextLine) return QBrush(colorFromBgr(rec->file.color));
        // Rows with a background of their own keep dark text in a dark theme too.
        if (rowBackground(rec->file, mode_, listOptions().groupColor1, listOptions().groupColor2))
            return QBrush(Qt::black);
        return {};
    }
    case Qt::FontRole: return font_;
    default: return {};
    }
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) return QString::fromStdString(columnHeaderText(section));
    if (role == Qt::TextAlignmentRole) return alignmentOf(section);
    return {};
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (isSelectableKind(kindOf(index.row()))) f |= Qt::ItemIsSelectable;
    return f;
}

} // namespace ferrant::gui
