#pragma once
// TfrmSelDir, the folder picker "Directories": a drive list and a folder tree with a check box on
// every folder, filled lazily as folders are opened. OK returns the ticked folders in tree order.

#include <QComboBox>
#include <QDialog>
#include <QTreeWidget>

namespace ferrant::gui {

class TfrmSelDir : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelDir(QWidget* parent = nullptr);

    // Runs the picker; the ticked folders (each with a trailing "/") on OK, nothing on Cancel.
    static QStringList pick(QWidget* parent);

    // The ticked folders in tree order.
    QStringList checkedFolders() const;
    // Shows the tree of a drive root (only once the picker is visible, for drives whose volume
    // information could be read).
    void showRoot(const QString& root);

    QComboBox* cbDrive;
    QTreeWidget* tree;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fill(QTreeWidgetItem* item);
    bool shown_ = false;
};

} // namespace ferrant::gui
