#pragma once
// The properties of a drive: the file manager's properties of its mount point where a file
// manager answers, else this dialog of Ferrant's own with the mount's details and sizes.

#include "core/disks/drives.h"

#include <QDialog>

namespace ferrant::gui {

class TDriveProperties : public QDialog {
    Q_OBJECT
public:
    TDriveProperties(const TmyDrive& drive, QWidget* parent = nullptr);
    // The value shown for a caption ("Mount point", "Device", ...); empty when there is none.
    QString value(const QString& caption) const;

    // Asks the file manager, else shows this dialog (modal).
    static void show(const TmyDrive& drive, QWidget* parent);
};

} // namespace ferrant::gui
