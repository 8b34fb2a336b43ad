/*
 * Lets the user edit the name of one record and passes the entry to myRename as bytes. The
 * constructor shows the current name twice, as a fixed label and as the editable entry, and sets
 * up the browse button for a file or a folder. browseClick only fills the entry; renameClick does
 * the rename, and its outcome decides whether the dialog closes. On success confirmed_ and
 * newText_ are set for the caller to read.
 */
#include "gui/fileops/rename_dialog.h"

#include "core/fileops/myrename.h"
#include "core/search/messages.h"
#include "gui/app/own_window.h"
#include "gui/app/widget_names.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace ferrant::gui {

namespace {

// The length is passed along, so the bytes need no closing zero. Bytes that are not valid UTF-8
// turn into replacement characters, so the result cannot always be turned back into the same
// bytes.
QString fromBytes(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

TfrmRename::TfrmRename(const TFoundRecord& rec, QWidget* parent, TVLM* list)
    : QDialog(parent), rec_(rec), list_(list) {
    giveOwnTaskbarButton(this);
    setObjectName("frmRename");
    setWindowTitle("Rename");
    // Kept apart from the entry's text, because entryBytes later compares the two to tell an
    // untouched entry from an edited one.
    shownName_ = fromBytes(renameCurrentName(rec_));
    ltSearchedDir = new QLabel("Rename file:", this);
    ltSearchedDir->setObjectName("ltSearchedDir");
    lFile = new QLabel(shownName_, this);
    lFile->setObjectName("lFile");
    lFile->setWordWrap(true);
    // Keeps a name that looks like markup from being shown as rich text.
    lFile->setTextFormat(Qt::PlainText);
    QFont bold = lFile->font();
    bold.setBold(true);
    lFile->setFont(bold);
    Label1 = new QLabel("To:", this);
    Label1->setObjectName("Label1");
    edFile = new QLineEdit(this);
    nameWidget(edFile, "edFile", "To");
    edFile->setMaxLength(kMaxEntry);
    edFile->setText(shownName_);
    Label1->setBuddy(edFile);
    btnBrowse = new QToolButton(this);
    nameWidget(btnBrowse, "btnBrowse", folderRow() ? "Choose a folder" : "Choose a file");
    // The style's own icon stands in where the desktop theme has none of that name.
    btnBrowse->setIcon(
        QIcon::fromTheme(folderRow() ? "folder-open" : "document-open",
                         style()->standardIcon(folderRow() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon)));
    btnBrowse->setToolTip(btnBrowse->accessibleName());
    AdvGlowButton2 = new QPushButton("&Rename", this);
    nameWidget(AdvGlowButton2, "AdvGlowButton2", "&Rename");
    AdvGlowButton2->setDefault(true);
    AdvGlowButton1 = new QPushButton("Can&cel", this);
    nameWidget(AdvGlowButton1, "AdvGlowButton1", "Can&cel");
    connect(AdvGlowButton2, &QPushButton::clicked, this, &TfrmRename::renameClick);
    connect(AdvGlowButton1, &QPushButton::clicked, this, &QDialog::reject); // Escape as well
    connect(btnBrowse, &QToolButton::clicked, this, &TfrmRename::browseClick);
    // A folder comes back as its full path, a file as its bare name: "/data/a.txt" gives "a.txt".
    // A cancelled picker gives an empty string in both cases, which browseClick relies on.
    choose = [this](const QString& start, bool folder) {
        if (folder) return QFileDialog::getExistingDirectory(this, "Rename", start);
        return QFileInfo(QFileDialog::getOpenFileName(this, "Rename", start)).fileName();
    };

    auto* entry = new QHBoxLayout;
    entry->addWidget(edFile, 1);
    entry->addWidget(btnBrowse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AdvGlowButton2);
    buttons->addWidget(AdvGlowButton1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ltSearchedDir);
    layout->addWidget(lFile);
    layout->addSpacing(4);
    layout->addWidget(Label1);
    layout->addLayout(entry);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setMinimumWidth(440);
    resize(480, sizeHint().height());
    edFile->setFocus();
}

// Decides between the two modes of the dialog. It reads rec_, so the constructor may call it as
// soon as its initialiser list is done.
bool TfrmRename::folderRow() const {
    return (rec_.attributes & kAttrDirectory) != 0;
}

// The entry as bytes. An entry left as it was shown stands for the record's own bytes, so that a
// name that is not valid UTF-8 is never "renamed" to its displayed form.
std::string TfrmRename::entryBytes() const {
    if (edFile->text() == shownName_) return renameCurrentName(rec_);
    return edFile->text().toStdString();
}

void TfrmRename::renameClick() {
    std::string newText, success;
    // myRename writes to local strings, so newText_ changes only when the rename succeeded.
    switch (myRename(rec_, entryBytes(), newText, &success, list_)) {
    case TRenameOutcome::Renamed:
        // Both results are stored before accept(), whose signals may already lead a listener to
        // read them.
        confirmed_ = true;
        newText_ = newText;
        accept(); // hides the dialog before the box says so
        ShowInformation(success);
        return;
    // Neither this outcome nor the next closes the dialog, so the entry can be corrected and tried
    // again.
    case TRenameOutcome::OtherDrive: edFile->setFocus(); return;
    case TRenameOutcome::Failed: confirmed_ = false; return;
    default: return; // empty or unchanged: nothing happens
    }
}

void TfrmRename::browseClick() {
    const std::string folder(shortString(rec_.folder));
    const QString start = fromBytes(folder);
    // An unset choose counts as a cancelled picker, and the entry keeps its text.
    const QString chosen = choose ? choose(start, folderRow()) : QString();
    if (chosen.isEmpty()) return;
    QString text = chosen;
    // A chosen folder gets a closing slash unless it has one: "/data/music" becomes
    // "/data/music/", while "/" stays as it is.
    if (folderRow() && !text.endsWith('/')) text += '/';
    edFile->setText(text.left(kMaxEntry));
}

} // namespace ferrant::gui
