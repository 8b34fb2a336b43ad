#pragma once
// The drive grid's model: one row per shown drive of the drive table, in the grid's nine columns
// (the first two hidden, holding the byte counts), sorted by a header click.

#include "core/disks/drive_grid.h"
#include "core/disks/drives.h"

#include <QAbstractTableModel>

#include <vector>

namespace ferrant::gui {

class TDriveGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDriveGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Rebuilds the rows from table, in table order, with the two filters.
    void fill(const TDriveTable& table, bool onlyHardDisks, bool ignoreCdDvd);
    // A header click: the sort direction is reversed (it starts ascending, so the first click
    // sorts descending) and the rows are sorted by column; "Capacity" and "Free" sort by bytes.
    void headerClicked(int column);
    bool ascending() const { return ascending_; }

    // The drive of a row; nullptr outside the rows.
    const TmyDrive* driveAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The share of a drive that is used, 0 to 1 (0 when its size is unknown): the Free column's bar.
    static constexpr int UsedShareRole = Qt::UserRole + 1;

private:
    struct TRow {
        TmyDrive drive;
        std::array<std::string, kDriveColumns> texts;
        bool freeLow = false;
    };
    std::vector<TRow> rows_;
    bool ascending_ = true;
};

} // namespace ferrant::gui
