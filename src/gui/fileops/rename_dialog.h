#pragma once
// TfrmRename: the "Rename" dialog for one row of a found-files list, a plain file (a new name in
// its own folder) or a folder (a new full path on its own drive). "&Rename" runs myRename: an
// unchanged or empty entry does nothing, a refused one keeps the dialog open for another try, a
// successful one closes the dialog and then says so. The list view reads confirmed() and
// newText() afterwards.

#include "core/lists/found_record.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <string>

namespace ferrant {
class TVLM;
}

namespace ferrant::gui {

class TfrmRename : public QDialog {
    Q_OBJECT
public:
    // The most characters the entry takes.
    static constexpr int kMaxEntry = 149;

    // rec: a copy of the row's record is kept; the current name is put into lFile and edFile.
    // list: the row's list, through which the rename reaches the file as it was listed.
    explicit TfrmRename(const TFoundRecord& rec, QWidget* parent = nullptr, TVLM* list = nullptr);

    bool confirmed() const { return confirmed_; }
    // The entry as typed (UTF-8), set by a successful rename.
    const std::string& newText() const { return newText_; }
    bool folderRow() const;

    void renameClick();
    void browseClick();
    // The picker of the entry's button: a file's name (file rows) or a folder (folder rows),
    // starting in the row's folder; empty when nothing was chosen. Replaceable in tests.
    std::function<QString(const QString& start, bool folder)> choose;

    QLabel *ltSearchedDir, *lFile, *Label1;
    QLineEdit* edFile;
    QToolButton* btnBrowse;
    QPushButton *AdvGlowButton2, *AdvGlowButton1; // "&Rename", "Can&cel"

private:
    std::string entryBytes() const;

    TFoundRecord rec_;
    TVLM* list_;
    QString shownName_; // the current name as the entry showed it first
    bool confirmed_ = false;
    std::string newText_;
};

} // namespace ferrant::gui
