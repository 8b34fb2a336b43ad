/*
 * Lets the user tick folders in a tree that reads the disk one level at a time. Showing the dialog
 * picks the first drive with a root and builds its top item; expanding an item triggers fill,
 * which adds the subfolders. Each item carries its full path with a trailing "/", and
 * checkedFolders collects these paths from the items that exist when it is called.
 */
#include "gui/pages/sel_dir.h"

#include "core/disks/drives.h"
#include "gui/app/own_window.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QVBoxLayout>

#include <functional>

namespace ferrant::gui {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;

QTreeWidgetItem* folderItem(const QString& name, const QString& path) {
    auto* item = new QTreeWidgetItem(QStringList{name});
    item->setData(0, kPathRole, path);
    item->setData(0, kFilledRole, false);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    // The arrow is shown before the subfolders are known; without it an unread folder would look
    // empty and could not be opened to be filled.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

} // namespace

TfrmSelDir::TfrmSelDir(QWidget* parent) : QDialog(parent) {
    giveOwnTaskbarButton(this);
    setObjectName("frmSelDir");
    setWindowTitle("Directories");
    setSizeGripEnabled(true);
    cbDrive = new QComboBox(this);
    cbDrive->setObjectName("cbDrive");
    cbDrive->setAccessibleName("Drive");
    for (int i = 0; i < driveTable().Count(); ++i) {
        const TmyDrive& d = driveTable().Objects(i);
        cbDrive->addItem(QString::fromStdString(d.displayName), QString::fromStdString(d.root));
    }
    tree = new QTreeWidget(this);
    tree->setObjectName("dirTree");
    tree->setAccessibleName("Folders");
    tree->setHeaderHidden(true);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("selDirButtons");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbDrive);
    layout->addWidget(tree, 1);
    layout->addWidget(buttons);
    resize(420, 480);

    connect(tree, &QTreeWidget::itemExpanded, this, &TfrmSelDir::fill);
    connect(cbDrive, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index changes before the first show are ignored; showEvent builds the first tree.
        if (!shown_ || index < 0) return;
        const QString root = cbDrive->itemData(index).toString();
        if (!root.isEmpty()) showRoot(root); // an unreadable drive keeps the tree as it is
    });
    if (parent) move(parent->geometry().center() - rect().center());
}

void TfrmSelDir::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A later show keeps the tree and its ticks.
    if (shown_) return;
    shown_ = true;
    int first = -1;
    for (int i = 0; i < cbDrive->count() && first < 0; ++i)
        if (!cbDrive->itemData(i).toString().isEmpty()) first = i;
    if (first >= 0) {
        cbDrive->setCurrentIndex(first);
        // If first is already the current index, setCurrentIndex sends no signal, so the tree is
        // built here directly.
        showRoot(cbDrive->itemData(first).toString());
    } else {
        showRoot("/");
    }
}

void TfrmSelDir::showRoot(const QString& root) {
    // Changing the drive discards the ticks set on the previous one.
    tree->clear();
    QString path = root.endsWith('/') ? root : root + '/';
    auto* item = folderItem(path, path);
    tree->addTopLevelItem(item);
    // The item must be in the tree by now: expanding it emits itemExpanded, which runs fill for
    // the first level.
    item->setExpanded(true);
}

void TfrmSelDir::fill(QTreeWidgetItem* item) {
    // A folder is read once; reading it again on reopening would add its children twice.
    if (item->data(0, kFilledRole).toBool()) return;
    item->setData(0, kFilledRole, true);
    const QString path = item->data(0, kPathRole).toString();
    QDir dir(path);
    // Hidden folders are listed, symbolic links are not, so a link back to a parent cannot make
    // the tree endless.
    const auto names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                                     QDir::Name | QDir::IgnoreCase);
    // path already ends in "/", so "/srv/" and "data" give "/srv/data/".
    for (const QString& name : names)
        item->addChild(folderItem(name, path + name + '/'));
    // A folder without subfolders, or one that cannot be read, loses its arrow.
    if (names.isEmpty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

QStringList TfrmSelDir::checkedFolders() const {
    QStringList out;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        // A parent comes before its children, and each tick counts by itself: with "/a/" and
        // "/a/b/" ticked, both are returned.
        if (item->checkState(0) == Qt::Checked) out << item->data(0, kPathRole).toString();
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return out;
}

QStringList TfrmSelDir::pick(QWidget* parent) {
    TfrmSelDir picker(parent);
    // An empty result can mean Cancel or OK with nothing ticked.
    if (picker.exec() != QDialog::Accepted) return {};
    return picker.checkedFolders();
}

} // namespace ferrant::gui
