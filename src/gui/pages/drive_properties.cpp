/*
 * Shows the details of one drive, first by asking the file manager and, if that declines, in a
 * modal form of captions and selectable values. The values are worked out once while the dialog is
 * built, so they don't follow later changes of the drive. Each value label carries its caption in
 * its object name, which is how a value is looked up again.
 */
#include "gui/pages/drive_properties.h"

#include "core/disks/drive_grid.h"
#include "core/search/conversions.h"
#include "gui/app/own_window.h"
#include "gui/app/platform_services.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ferrant::gui {
namespace {

QString sizeText(std::int64_t bytes) {
    return QString::fromStdString(gigabyteText(bytes) + "  (" + getCountText(bytes) + " bytes)");
}

} // namespace

TDriveProperties::TDriveProperties(const TmyDrive& d, QWidget* parent) : QDialog(parent) {
    giveOwnTaskbarButton(this);
    setObjectName("frmDriveProperties");
    setWindowTitle("Properties of " + QString::fromStdString(d.drive));
    auto* form = new QFormLayout;
    auto add = [&](const QString& caption, const QString& text) {
        auto* l = new QLabel(text, this);
        // value() finds the label by this exact name, so both places must build it alike.
        l->setObjectName("value " + caption);
        l->setAccessibleName(caption);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setWordWrap(true);
        form->addRow(caption + ":", l);
    };
    // Takes the label out of a display name of the form "label (drive)". For "Data (/mnt/data)"
    // and the drive "/mnt/data" the 16 characters lose 9 + 3, leaving "Data". The size test
    // demands at least one character before the bracket; any other form gives an empty label.
    const std::string label =
        d.displayName.size() > d.drive.size() + 3 && d.displayName.ends_with(" (" + d.drive + ")")
            ? d.displayName.substr(0, d.displayName.size() - d.drive.size() - 3)
            : std::string();
    add("Mount point", QString::fromStdString(d.drive));
    add("Device", QString::fromStdString(d.source));
    add("Type", QString::fromStdString(d.typeText.empty() ? "unknown" : d.typeText));
    add("File system", QString::fromStdString(d.fileSystem));
    add("Label", QString::fromStdString(label));
    add("Volume serial", QString::fromStdString(d.serial));
    add("Capacity", sizeText(d.totalBytes));
    add("Used", sizeText(d.totalBytes - d.freeBytes));
    add("Free", sizeText(d.freeBytes));
    add("Mount options", QString::fromStdString(d.mountOptions));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

QString TDriveProperties::value(const QString& caption) const {
    const auto* l = findChild<QLabel*>("value " + caption);
    return l ? l->text() : QString();
}

void TDriveProperties::show(const TmyDrive& drive, QWidget* parent) {
    if (fileManagerProperties(QString::fromStdString(drive.drive))) return;
    TDriveProperties dialog(drive, parent);
    // Blocks until the dialog is closed, which is why it can live on the stack.
    dialog.exec();
}

} // namespace ferrant::gui
