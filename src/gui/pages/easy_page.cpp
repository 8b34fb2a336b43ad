/*
 * Runs the simple search page: a file name with its history, a grid of drives and folders, and two
 * groups that appear according to the mode. Collecting writes the page into an EasyPar and also
 * brings the name history up to date, both in the record and in the drop-down list. Showing a
 * record goes the other way, and the defaults fill the grid from the drive table. The text to
 * search for belongs to a separate record; here it is just displayed in one read-only line.
 */
#include "gui/pages/easy_page.h"

#include "core/disks/drives.h"
#include "core/search/search_params.h"
#include "gui/app/widget_names.h"
#include "gui/pages/bold_caption.h"
#include "gui/pages/easy_rules.h"
#include "gui/pages/page_parts.h"

#include <QCompleter>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cstring>

namespace ferrant::gui {

TEasyPage::TEasyPage(QWidget* parent) : QWidget(parent) {
    setObjectName("pgEasy");
    auto* lFile = new QLabel("Filename", this);
    cbFileName = new QComboBox(this);
    nameWidget(cbFileName, "cbFileName", "Filename");
    // Must come before the completer is used below, since a combo box that can't be edited has
    // none.
    cbFileName->setEditable(true);
    // Enter doesn't add the typed text to the list; new entries come from collect(), which records
    // the converted pattern.
    cbFileName->setInsertPolicy(QComboBox::NoInsert);
    cbFileName->setMaxCount(kMaxHistory);
    // The history is offered in a list below the box; what is typed stays as it is typed, since
    // "*" completed to an earlier "*AAA*" would search for something else.
    cbFileName->completer()->setCompletionMode(QCompleter::PopupCompletion);
    cbFileName->setToolTip(
        "Wildcards * and ? can be used. Examples: <ul><li>*.doc will find all files with the "
        "extension doc, letter.doc, template.doc etc.</li><li>T???.* will find files starting "
        "with T followed by 3 letters with any extension, Tabc.txt, temp.tmp etc.</li></UL>");
    lFile->setBuddy(cbFileName);

    auto* heading = new QLabel("Drives/Folders to be searched", this);
    easyGrid = new TFolderGrid("easyGrid", "Drives/Folders to be searched", "Search", true, this);
    heading->setBuddy(easyGrid);

    btnAdd = new QPushButton("Add", this);
    nameWidget(btnAdd, "btnEasyAdd", "Add");
    btnRemove = new QPushButton("Remove", this);
    nameWidget(btnRemove, "btnEasyRemove", "Remove");

    grpDuplicates = new QGroupBox("Duplicate Files", this);
    grpDuplicates->setObjectName("grpEasyDuplicates");
    cbSameContent = new QCheckBox("Same Content", grpDuplicates);
    nameWidget(cbSameContent, "cbEasySameContent", "Same Content");
    cbSameName = new QCheckBox("Same Filename", grpDuplicates);
    nameWidget(cbSameName, "cbEasySameName", "Same Filename");
    cbIgnoreExt = new QCheckBox("Ignore File extension", grpDuplicates);
    nameWidget(cbIgnoreExt, "cbEasyIgnoreExt", "Ignore File extension");
    auto* dupLayout = new QHBoxLayout(grpDuplicates);
    for (QCheckBox* box : {cbSameContent, cbSameName, cbIgnoreExt})
        boldWhileChecked(box);
    dupLayout->addWidget(cbSameContent);
    dupLayout->addWidget(cbSameName);
    dupLayout->addWidget(cbIgnoreExt);
    dupLayout->addStretch();

    grpText = new QGroupBox("Text to be searched", this);
    grpText->setObjectName("grpEasyText");
    edTextLine = new QLineEdit(grpText);
    nameWidget(edTextLine, "edEasyText", "Text to be searched");
    // The line is a display filled by refreshTextLine(); typing into it would not reach the
    // TextPar.
    edTextLine->setReadOnly(true);
    btnTextChange = new QPushButton("Change...", grpText);
    nameWidget(btnTextChange, "btnEasyTextChange", "Change...");
    auto* textLayout = new QHBoxLayout(grpText);
    textLayout->addWidget(edTextLine, 1);
    textLayout->addWidget(btnTextChange);

    btnSearch = new QPushButton("&Search", this);
    nameWidget(btnSearch, "btnSearch", "&Search");
    btnSearch->setDefault(true);
    btnSearch->setAutoDefault(true);
    pressOnEnter(this, btnSearch);
    btnHelp = new QPushButton("Help", this);
    nameWidget(btnHelp, "btnEasyHelp", "Help");

    auto* fileLine = new QHBoxLayout;
    fileLine->addWidget(lFile);
    fileLine->addWidget(cbFileName, 1);
    auto* gridButtons = new QVBoxLayout;
    gridButtons->addWidget(btnAdd);
    gridButtons->addWidget(btnRemove);
    gridButtons->addStretch();
    auto* gridLine = new QHBoxLayout;
    gridLine->addWidget(easyGrid, 1);
    gridLine->addLayout(gridButtons);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnHelp);
    bottom->addWidget(btnSearch);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileLine);
    layout->addWidget(heading);
    layout->addLayout(gridLine, 1);
    layout->addWidget(grpDuplicates);
    layout->addWidget(grpText);
    layout->addLayout(bottom);

    // Both groups start hidden, and setMode() shows the one its mode needs, or neither.
    grpDuplicates->hide();
    grpText->hide();

    connect(btnAdd, &QPushButton::clicked, this, [this] {
        // The picker is read when the button is clicked, so it can be set after construction;
        // while it is empty nothing happens.
        if (pickFolders) easyGrid->addFolders(pickFolders());
    });
    connect(btnRemove, &QPushButton::clicked, easyGrid, &TFolderGrid::removeSelectedRows);
    // clicked comes from the user's action and not from setChecked(), so ticking the other box
    // inside a handler doesn't start the second handler.
    connect(cbSameContent, &QCheckBox::clicked, this, &TEasyPage::sameContentClick);
    connect(cbSameName, &QCheckBox::clicked, this, &TEasyPage::sameNameClick);
}

void TEasyPage::setMode(TMode mode) {
    grpDuplicates->setVisible(mode == TMode::Same);
    grpText->setVisible(mode == TMode::Text);
}

// --- Duplicate boxes ----------------------------------------------------------------------------

void TEasyPage::sameContentClick() {
    // Unticking the last of the two boxes ticks the other one, so a comparison stays chosen. The
    // next line then reads the state after this correction: unticking "Same Content" alone also
    // enables cbIgnoreExt.
    if (!cbSameContent->isChecked() && !cbSameName->isChecked()) cbSameName->setChecked(true);
    cbIgnoreExt->setEnabled(cbSameName->isChecked());
}

void TEasyPage::sameNameClick() {
    if (!cbSameName->isChecked() && !cbSameContent->isChecked()) cbSameContent->setChecked(true);
    cbIgnoreExt->setEnabled(cbSameName->isChecked());
}

// --- Records ------------------------------------------------------------------------------------

void TEasyPage::collect(EasyPar& easy) {
    // Blanks around the name are dropped for the pattern, and an empty field stands for "*". The
    // field itself keeps what was typed.
    QString text = cbFileName->currentText().trimmed();
    if (text.isEmpty()) text = "*";
    const std::string pattern = easyFilePattern(text.toStdString());
    setFixedText(easy.filePattern, pattern);

    std::vector<std::string> items;
    for (int i = 0; i < cbFileName->count(); ++i)
        items.push_back(cbFileName->itemText(i).toStdString());
    // The size before the update tells below whether the history grew or had entries replaced.
    const std::size_t before = items.size();
    std::vector<std::string> old = items;
    addToHistory(items, easy.historyPos, pattern);
    if (items != old) {
        // The field keeps the text as typed while its list changes.
        const QString typed = cbFileName->currentText();
        // A longer list means one new entry at the end. Otherwise the entries are rewritten in
        // place by position, which leaves the order of the list equal to that of the items.
        if (items.size() > before)
            cbFileName->addItem(QString::fromStdString(items.back()));
        else
            for (int i = 0; i < int(items.size()); ++i)
                cbFileName->setItemText(i, QString::fromStdString(items[i]));
        // Adding the first item or changing the current one can overwrite the edit text, so the
        // typed text is put back last.
        cbFileName->setEditText(typed);
    }
    // Clears the old entries first, so that slots beyond the present list end up empty instead of
    // keeping earlier patterns. With three items, slots 0 to 2 are written and the rest stay zero.
    std::memset(easy.patternHistory, 0, sizeof easy.patternHistory);
    for (int i = 0; i < int(items.size()) && i < kParSlots; ++i)
        setFixedText(easy.patternHistory[i], items[i]);

    easyGrid->collectTable(easy.dirs, easy.dirSearch, easy.dirSubdirs);

    easy.sameContent = cbSameContent->isChecked() ? 1 : 0;
    easy.sameName = cbSameName->isChecked() ? 1 : 0;
    easy.ignoreExt = cbIgnoreExt->isChecked() ? 1 : 0;
    // A stored record may have had both choices off, which the click handlers can't prevent.
    // Content is then chosen in the record and on the page alike.
    if (!easy.sameContent && !easy.sameName) {
        easy.sameContent = 1;
        cbSameContent->setChecked(true);
    }
}

void TEasyPage::showRecord(const EasyPar& easy) {
    cbFileName->clear();
    for (int i = 0; i < kMaxHistory; ++i) {
        QString item = QString::fromStdString(std::string(fixedText(easy.patternHistory[i])));
        // Blank slots are skipped, so the list shows no empty lines.
        if (!item.trimmed().isEmpty()) cbFileName->addItem(item);
    }
    // Set after the items, because adding the first item to an empty box can change the edit text.
    cbFileName->setEditText(QString::fromStdString(std::string(fixedText(easy.filePattern))));
    easyGrid->showTable(easy.dirs, easy.dirSearch, easy.dirSubdirs);
    cbSameContent->setChecked(easy.sameContent != 0);
    cbSameName->setChecked(easy.sameName != 0);
    cbIgnoreExt->setChecked(easy.ignoreExt != 0);
    // setChecked() doesn't run the click handlers, so the enabled state is derived here from the
    // name box just set.
    cbIgnoreExt->setEnabled(cbSameName->isChecked());
    easyGrid->fitColumns();
}

void TEasyPage::applyDefaults(TMode mode, const TDriveTable& drives) {
    easyGrid->clearGrid();
    for (int i = 0; i < drives.Count(); ++i) {
        const TmyDrive& d = drives.Objects(i);
        // Drives whose volume information wasn't read, or that have no root path, are left out of
        // the suggested folders.
        if (!d.volumeInfoRead || d.root.empty()) continue;
        easyGrid->addFolderRow(QString::fromStdString(d.root), false);
    }
    // The duplicate boxes are reset in this mode alone; other modes leave them as they were, and
    // the file name isn't touched in any mode.
    if (mode == TMode::Same) {
        cbSameContent->setChecked(true);
        cbSameName->setChecked(false);
        cbIgnoreExt->setChecked(false);
        cbIgnoreExt->setEnabled(false);
    }
    easyGrid->fitColumns();
}

void TEasyPage::refreshTextLine(const TextPar& text) {
    QString line;
    // The mode picks which of the two stored texts is shown, and hex text is marked: "41 42"
    // appears as "41 42 (Hex)".
    if (text.hexMode)
        line = QString::fromStdString(std::string(fixedText(text.hexText))) + " (Hex)";
    else
        line = QString::fromStdString(std::string(fixedText(text.searchText)));
    // Tests the stored field and not the finished line, since an empty hex text would already have
    // become " (Hex)" and no longer count as empty.
    if (fixedText(text.hexMode ? text.hexText : text.searchText).empty())
        line = "* click on change to enter text *";
    edTextLine->setText(line);
}

} // namespace ferrant::gui
