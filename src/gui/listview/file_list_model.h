#pragma once
// The found-files grid's model: a QAbstractTableModel over a job's result list (TVLM). Rows are
// asked of the list by index when the view paints them; only a small cache of decoded rows is
// kept, never a copy of the list. Texts, colours and selectability come from core/lists/row_texts.
//
// Model row r is record r of the list (the view's header stands for the design's row 0).

#include "core/host/modes.h"
#include "core/lists/found_record.h"

#include <QAbstractTableModel>
#include <QFont>

#include <array>
#include <cstdint>

namespace ferrant {
class TVLM;
}

namespace ferrant::gui {

class TFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TFileListModel(QObject* parent = nullptr);

    // Shows list (not owned; nullptr shows nothing) as a list of the given job mode.
    void setList(TVLM* list, TMode mode);
    TVLM* list() const { return list_; }
    TMode mode() const { return mode_; }
    // Forgets every cached row and tells the views that all rows may have changed (after a sort,
    // a rename or a delete).
    void refresh();
    // Forgets every cached row and repaints them all, keeping the views' selection and current
    // row (after a delete, a move or a rename changed records in place).
    void refreshRows();
    // The list font (its size is the list options' font size).
    void setListFont(const QFont& font);
    const QFont& listFont() const { return font_; }

    // The record of a row, decoded into the cache; nullptr for a row the list does not give.
    // Valid until the next call.
    const TTextRecord* record(int row) const;
    std::uint8_t kindOf(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // How many list reads the cache has made (for tests of the no-copy promise).
    std::int64_t listReads() const { return reads_; }

private:
    struct TCachedRow {
        std::int64_t index = -1;
        TTextRecord rec;
    };
    static constexpr int kCacheRows = 256;

    TVLM* list_ = nullptr;
    TMode mode_ = TMode::Find;
    QFont font_;
    mutable std::array<TCachedRow, kCacheRows> cache_{};
    mutable std::int64_t reads_ = 0;
};

// A colour value 0x00BBGGRR as Qt's colour.
QColor colorFromBgr(std::uint32_t value);

} // namespace ferrant::gui
