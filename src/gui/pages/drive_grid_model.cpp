/*
 * Turns the drive table into grid rows and answers the view's questions about them. Filling copies
 * each drive that passes the filters together with its finished cell texts, so painting and
 * sorting work from these copies and don't go back to the table. A header click reorders the same
 * rows in place.
 */
#include "gui/pages/drive_grid_model.h"

#include <QBrush>
#include <QColor>
#include <QString>

#include <algorithm>

namespace ferrant::gui {

void TDriveGridModel::fill(const TDriveTable& table, bool onlyHardDisks, bool ignoreCdDvd) {
    // The reset pair makes attached views drop their old indexes. Rows come out in table order
    // whatever was sorted before, while the sort direction survives the refill.
    beginResetModel();
    rows_.clear();
    for (int i = 0; i < table.Count(); ++i) {
        const TmyDrive& d = table.Objects(i);
        if (!driveShown(d, onlyHardDisks, ignoreCdDvd)) continue;
        rows_.push_back({d, driveRowTexts(d), driveFreeLow(d)});
    }
    endResetModel();
}

void TDriveGridModel::headerClicked(int column) {
    if (column < 0 || column >= kDriveColumns) return;
    ascending_ = !ascending_;
    // The two visible size columns are sorted through the byte counts, since as text "10" would
    // come before "9".
    const int key = column == dcCapacity ? dcTotalBytes : column == dcFree ? dcFreeBytes : column;
    auto less = [key](const TRow& a, const TRow& b) {
        if (key == dcTotalBytes) return a.drive.totalBytes < b.drive.totalBytes;
        if (key == dcFreeBytes) return a.drive.freeBytes < b.drive.freeBytes;
        return QString::fromStdString(a.texts[key]).localeAwareCompare(QString::fromStdString(b.texts[key])) <
               0;
    };
    layoutAboutToBeChanged();
    // Descending swaps the arguments instead of reversing the result, so drives that compare equal
    // keep their relative order in both directions.
    if (ascending_)
        std::stable_sort(rows_.begin(), rows_.end(), less);
    else
        std::stable_sort(rows_.begin(), rows_.end(),
                         [&](const TRow& a, const TRow& b) { return less(b, a); });
    layoutChanged();
}

const TmyDrive* TDriveGridModel::driveAt(int row) const {
    // The pointer leads into the row storage, so use it before the next fill or sort.
    return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[row].drive : nullptr;
}

int TDriveGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDriveGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kDriveColumns;
}

QVariant TDriveGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const TRow& row = rows_[index.row()];
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(row.texts[c]);
    case Qt::ToolTipRole: // long mount points and labels are shortened in their cells
        return c == dcDrive || c == dcLabel ? QString::fromStdString(row.texts[c]) : QVariant();
    case Qt::TextAlignmentRole:
        return static_cast<int>(c == dcLabel ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    case Qt::ForegroundRole:
        if (c == dcFree && row.freeLow) return QBrush(QColor(255, 0, 0));
        return {};
    case UsedShareRole:
        // An unknown size must not reach the division. With 500 bytes in total and 125 free the
        // share is 1 - 0.25 = 0.75; the clamp covers free counts that are negative or above the
        // total.
        if (row.drive.totalBytes <= 0) return 0.0;
        return std::clamp(1.0 - static_cast<double>(row.drive.freeBytes) /
                                    static_cast<double>(row.drive.totalBytes),
                          0.0, 1.0);
    default: return {};
    }
}

QVariant TDriveGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kDriveColumns)
        return {};
    return QString(driveColumnHeaders()[section]);
}

} // namespace ferrant::gui
