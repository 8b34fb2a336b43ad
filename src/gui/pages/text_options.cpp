/*
 * Runs the text search dialog: it shows a TextPar in the controls, keeps dependent options
 * consistent while the user clicks, and turns the controls back into a TextPar on OK. The
 * constructor connects the rules before it calls fill, so some of them already run while the
 * stored values are set, and the order inside fill matters. On OK the controls are gathered into
 * an entry, checked, and only then converted into result_; a failed check leaves the dialog open
 * with the focus on the field concerned.
 */
#include "gui/pages/text_options.h"

#include "core/search/messages.h"
#include "gui/app/own_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QVBoxLayout>

namespace ferrant::gui {

namespace {

QCheckBox* box(QWidget* parent, const char* objectName, const QString& caption, const QString& hint = {}) {
    auto* b = new QCheckBox(caption, parent);
    b->setObjectName(objectName);
    b->setAccessibleName(caption);
    if (!hint.isEmpty()) b->setToolTip(hint);
    // Ticked option boxes show their caption in bold.
    QObject::connect(b, &QCheckBox::toggled, b, [b](bool on) {
        QFont f = b->font();
        f.setBold(on);
        b->setFont(f);
    });
    return b;
}

QLineEdit* digitField(QWidget* parent, const char* objectName, const QString& accessible) {
    auto* e = new QLineEdit("1", parent);
    e->setObjectName(objectName);
    e->setAccessibleName(accessible);
    // One character and the range 0 to 9 leave a single digit or an empty field, which digitOf
    // reads as 0.
    e->setMaxLength(1);
    e->setValidator(new QIntValidator(0, 9, e));
    e->setFixedWidth(e->fontMetrics().horizontalAdvance("00") + 16);
    return e;
}

int digitOf(const QLineEdit* e) {
    return e->text().isEmpty() ? 0 : e->text().toInt();
}

} // namespace

TfrmText::TfrmText(const TextPar& start, QWidget* parent) : QDialog(parent) {
    giveOwnTaskbarButton(this);
    setObjectName("frmText");
    setWindowTitle("Text Search");
    auto* lText = new QLabel("Text", this);
    edText = new QLineEdit(this);
    edText->setObjectName("edText");
    edText->setAccessibleName("Text");
    lText->setBuddy(edText);
    cbHex = box(this, "cbHex", "Hex codes", "Select this option if you want to enter hex codes");
    cbCase = box(this, "cbCase", "Match case", "Perform a case-sensitive search");
    cbFast = box(this, "cbFast", "Fast Text Search");
    cbWord = box(this, "cbWord", "Whole words only");
    cbOne = box(this, "cbOne", "First occurrence in each file only",
                "Stop search within a file as soon as text is found, makes searches faster.");
    cbLine = box(this, "cbLine", "Show found line");
    cbLineNr = box(this, "cbLineNr", "Show line number",
                   "Shows line numbers, may not be accurate for non-text files.");
    cbBefore = box(this, "cbBefore", "Lines shown before text location (max. 9)");
    edBefore = digitField(this, "edBefore", "Lines before");
    cbAfter = box(this, "cbAfter", "Lines shown after text location (max. 9)");
    edAfter = digitField(this, "edAfter", "Lines after");
    btnCont = new QPushButton("O&K", this);
    btnCont->setObjectName("btnCont");
    btnCont->setAccessibleName("OK");
    btnCont->setDefault(true);
    btnCancel = new QPushButton("Can&cel", this);
    btnCancel->setObjectName("AdvGlowButton1");
    btnCancel->setAccessibleName("Cancel");

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(lText, row, 0);
    grid->addWidget(edText, row++, 1, 1, 2);
    grid->addWidget(cbHex, row, 1);
    grid->addWidget(cbCase, row++, 2);
    grid->addWidget(cbFast, row, 1);
    grid->addWidget(new QLabel("Fastest search. Some of the other options will not be available.", this),
                    row++, 2);
    grid->addWidget(cbWord, row++, 1);
    grid->addWidget(cbOne, row, 1);
    grid->addWidget(new QLabel("This option will make searches faster.", this), row++, 2);
    grid->addWidget(cbLine, row++, 1);
    grid->addWidget(cbLineNr, row++, 1);
    grid->addWidget(cbBefore, row, 1);
    grid->addWidget(edBefore, row++, 2, Qt::AlignLeft);
    grid->addWidget(cbAfter, row, 1);
    grid->addWidget(edAfter, row++, 2, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCont);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(btnCont, &QPushButton::clicked, this, &TfrmText::btnContClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        confirmed_ = false;
        reject();
    });
    // The check box rules from here on use clicked, which only user action emits; setChecked in
    // fill or setFastRestricted does not set them off.
    connect(cbFast, &QCheckBox::clicked, this, &TfrmText::cbFastClick);
    connect(cbLine, &QCheckBox::clicked, this, [this] { cbLineNr->setEnabled(cbLine->isChecked()); });
    // A line number needs its line, so ticking the number ticks the line too.
    connect(cbLineNr, &QCheckBox::clicked, this, [this] {
        if (cbLineNr->isChecked()) cbLine->setChecked(true);
    });
    // The digit drives the tick: typing 3 ticks the box, 0 or an empty field unticks it. Clicking
    // the box leaves the digit as it is.
    connect(edBefore, &QLineEdit::textChanged, this,
            [this] { cbBefore->setChecked(digitOf(edBefore) != 0); });
    connect(edAfter, &QLineEdit::textChanged, this, [this] { cbAfter->setChecked(digitOf(edAfter) != 0); });

    fill(start);
}

void TfrmText::fill(const TextPar& t) {
    // hexMode also decides which of the two stored texts goes into the single edit field.
    cbHex->setChecked(t.hexMode != 0);
    edText->setText(
        QString::fromUtf8(std::string(t.hexMode ? fixedText(t.hexText) : fixedText(t.searchText))));
    cbWord->setChecked(t.wholeWords);
    cbOne->setChecked(t.firstOnly);
    cbLine->setChecked(t.showFoundLine);
    cbLineNr->setChecked(t.showLineNumber);
    cbCase->setChecked(t.caseSensitive);
    cbFast->setChecked(t.fastSearch);
    // The field holds one digit, so a stored 12 is shown as 9. Setting the text can tick or untick
    // cbBefore through textChanged: a stored 3 with showLinesBefore off first ticks the box, and
    // the stored value then unticks it.
    edBefore->setText(QString::number(std::min<int>(t.linesBefore, 9)));
    edAfter->setText(QString::number(std::min<int>(t.linesAfter, 9)));
    // The stored ticks win over the rule of the number fields.
    cbBefore->setChecked(t.showLinesBefore);
    cbAfter->setChecked(t.showLinesAfter);
    // This must follow the stored ticks: with fast search on it clears and locks the options that
    // fast search excludes, and an earlier call would have its clearing undone.
    setFastRestricted(cbFast->isChecked(), true);
    edText->setFocus();
}

// Locks or frees the options that fast search excludes. Locking also unticks them, while freeing
// brings no tick back; the number fields keep their digits. cbCase is not in the list and stays
// usable. alsoFirstOnly adds cbOne, which fill requests and a click on cbFast does not.
void TfrmText::setFastRestricted(bool restricted, bool alsoFirstOnly) {
    QList<QCheckBox*> boxes{cbHex, cbWord, cbLineNr, cbLine, cbBefore, cbAfter};
    if (alsoFirstOnly) boxes << cbOne;
    for (QCheckBox* b : boxes) {
        b->setEnabled(!restricted);
        if (restricted) b->setChecked(false);
    }
    edBefore->setEnabled(!restricted);
    edAfter->setEnabled(!restricted);
}

void TfrmText::cbFastClick() {
    if (cbFast->isChecked()) {
        setFastRestricted(true, false);
    } else {
        // cbOne is freed here as well, because fill locks it when the dialog opens with fast
        // search on.
        for (QWidget* w :
             {static_cast<QWidget*>(cbHex), static_cast<QWidget*>(cbOne), static_cast<QWidget*>(cbWord),
              static_cast<QWidget*>(cbLineNr), static_cast<QWidget*>(cbLine), static_cast<QWidget*>(cbBefore),
              static_cast<QWidget*>(cbAfter), static_cast<QWidget*>(edBefore),
              static_cast<QWidget*>(edAfter)})
            w->setEnabled(true);
    }
}

// Copies the controls as they stand, without trimming the text. The line counts are passed on even
// when their boxes are unticked.
ferrant::TTextEntry TfrmText::entry() const {
    ferrant::TTextEntry e;
    e.text = edText->text().toStdString();
    e.hex = cbHex->isChecked();
    e.wholeWords = cbWord->isChecked();
    e.before = cbBefore->isChecked();
    e.after = cbAfter->isChecked();
    e.linesBefore = digitOf(edBefore);
    e.linesAfter = digitOf(edAfter);
    e.firstOnly = cbOne->isChecked();
    e.showLine = cbLine->isChecked();
    e.showLineNumber = cbLineNr->isChecked();
    e.caseSensitive = cbCase->isChecked();
    e.fast = cbFast->isChecked();
    return e;
}

void TfrmText::btnContClick() {
    const ferrant::TTextEntry e = entry();
    // The check runs on the plain entry, so result_ stays untouched until everything has passed.
    const TTextEntryCheck check = checkTextEntry(e);
    if (!check.ok()) {
        // A failed check with message 0 has no numbered text; the length limit is then explained
        // here, for hex or plain text.
        if (check.message != 0)
            ShowErrorByNumber(check.message);
        else
            ShowError(e.hex ? "Hex text may hold at most 60 digits (30 bytes)."
                            : "Text to be searched may hold at most 60 bytes.");
        using F = TTextEntryCheck::TFocus;
        // Any focus value other than Before and After leads to the text field.
        QLineEdit* focus = check.focus == F::Before ? edBefore : check.focus == F::After ? edAfter : edText;
        focus->setFocus();
        if (check.message == 27) {
            // The position is a byte offset in the entry's UTF-8, leading blanks included; the
            // field counts UTF-16 units, and the character may take two of them.
            const QByteArray bytes = QByteArray::fromStdString(e.text);
            // Decoding the bytes before the character and counting the result turns the byte
            // offset into a field position. In "aé" followed by an emoji, the emoji starts at byte
            // 3; the first 3 bytes decode to 2 units, so at is 2, and its high surrogate makes the
            // selection 2 units long.
            const int at = int(QString::fromUtf8(bytes.left(qsizetype(check.badChar))).size());
            const QString text = edText->text();
            const int length = at < text.size() && text[at].isHighSurrogate() ? 2 : 1;
            edText->setSelection(at, length);
        }
        return;
    }
    // result_ and confirmed_ are set before accept, which closes the dialog, so both are ready
    // when the caller gets control back.
    buildTextPar(e, result_);
    confirmed_ = true;
    accept();
}

} // namespace ferrant::gui
