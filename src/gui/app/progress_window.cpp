/*
 * Shows the counts, status and progress of a running search and turns the buttons, Escape and
 * close requests into callbacks. Values come in through the setters; Stop and "Main Window" go out
 * through onStop, threadedRun and onMainWindow, each of which may be unset. The visibility of the
 * two buttons is the window's state: setFinished swaps Stop for "Main Window", and from then on a
 * close request takes effect. A second, smaller window shows a selection counter and hands its
 * Cancel click to a stored callback.
 */
#include "gui/app/progress_window.h"

#include "core/search/messages.h"
#include "core/settings/options.h"
#include "gui/app/value_label.h"
#include "gui/app/widget_names.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace ferrant::gui {

namespace {} // namespace

QLabel* TfrmProgress::addLabel(const char* objectName, const QString& text) {
    auto* l = new QLabel(text, this);
    nameWidget(l, objectName, text);
    return l;
}

TfrmProgress::TfrmProgress(TMode mode, bool showProgress, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint) {
    setObjectName("frmProgress");
    setWindowTitle("Ferrant");
    // Closing must not free the object, because the host keeps a pointer to it and deletes it
    // itself.
    setAttribute(Qt::WA_DeleteOnClose, false);

    lInfo = addLabel("lInfo", "");
    lInfo->hide();
    QFont bold = lInfo->font();
    bold.setBold(true);
    lInfo->setFont(bold);
    btnStop = new QPushButton("Stop", this);
    nameWidget(btnStop, "btnStop", "Stop");
    btnCont = new QPushButton("Main Window", this);
    nameWidget(btnCont, "btnCont", "Main Window");
    btnCont->hide();
    ltText = addLabel("ltText", "Searching Text:");
    lText = addLabel("lText", "");
    // The value's own text is empty or a bare number, so the line's caption is passed as its name
    // instead.
    nameValueLabel(lText, "lText", ltText->text());
    ltSearchedDir = addLabel("ltSearchedDir", "Searched Directories:");
    lSearchedDir = addLabel("lSearchedDir", "0");
    nameValueLabel(lSearchedDir, "lSearchedDir", ltSearchedDir->text());
    ltFoundFiles = addLabel("ltFoundFiles", "Found Files:");
    lFoundFiles = addLabel("lFoundFiles", "0");
    nameValueLabel(lFoundFiles, "lFoundFiles", ltFoundFiles->text());
    ltFoundText = addLabel("ltFoundText", "Found Text:");
    lFoundText = addLabel("lFoundText", "0");
    nameValueLabel(lFoundText, "lFoundText", ltFoundText->text());
    lShowProgress = addLabel("lShowProgress", "");
    ltCompare = addLabel("ltCompare", "Comparing files of  size:");
    ltCompare->hide();
    progressFile = new QProgressBar(this);
    nameWidget(progressFile, "progressFile");
    progressFile->hide();
    lnumThreads = addLabel("lnumThreads", "");
    lnumThreads->hide();

    statusBar = new QStatusBar(this);
    nameWidget(statusBar, "statusBar");
    statusBar->setSizeGripEnabled(false);
    statusText = new QLabel(statusBar);
    nameValueLabel(statusText, "statusText", "Status");
    statusProgress = new QProgressBar(statusBar);
    nameWidget(statusProgress, "statusProgress");
    statusProgress->setRange(0, 100);
    statusProgress->setTextVisible(false);
    statusProgress->setFixedWidth(160);
    statusBar->addWidget(statusText, 1);
    statusBar->addPermanentWidget(statusProgress);

    timerStop = new QTimer(this);
    timerStop->setObjectName("timerStop");
    timerStop->setSingleShot(true);
    timerStop->setInterval(100);
    // onStop is read when the timer fires, so it may be set long after construction. The timer is
    // a child of the window: if the window is deleted within the 100 ms, the delayed call goes
    // with it.
    connect(timerStop, &QTimer::timeout, this, [this] {
        timerStop->stop();
        if (onStop) onStop();
    });

    // Lines in their order; a hidden line leaves no gap, so the lines below move up.
    auto* lines = new QGridLayout;
    int row = 0;
    for (auto [t, v] : {std::pair{ltText, lText},
                        {ltSearchedDir, lSearchedDir},
                        {ltFoundFiles, lFoundFiles},
                        {ltFoundText, lFoundText}}) {
        lines->addWidget(t, row, 0);
        lines->addWidget(v, row, 1);
        ++row;
    }
    lines->setColumnStretch(1, 1);
    // The text lines are built in every mode and merely hidden here, so setSearchText and
    // setFoundText work in any mode.
    if (mode != TMode::Text) {
        for (QWidget* w : {static_cast<QWidget*>(ltText), static_cast<QWidget*>(lText),
                           static_cast<QWidget*>(ltFoundText), static_cast<QWidget*>(lFoundText)})
            w->hide();
    }
    // Large has already lost the text lines above, so of the four lines only "Searched
    // Directories:" remains.
    if (mode == TMode::Large) {
        ltFoundFiles->hide();
        lFoundFiles->hide();
    }
    if (showProgress)
        lShowProgress->hide();
    else
        lShowProgress->setText("Option to show progress is disabled.");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnStop);
    buttons->addWidget(btnCont);
    auto* top = new QVBoxLayout(this);
    top->addWidget(lInfo);
    top->addLayout(lines);
    top->addWidget(lShowProgress);
    top->addWidget(ltCompare);
    top->addWidget(progressFile);
    top->addStretch();
    top->addLayout(buttons);
    top->addWidget(statusBar);
    resize(460, 220);

    connect(btnStop, &QPushButton::clicked, this, &TfrmProgress::btnStopClick);
    connect(btnCont, &QPushButton::clicked, this, &TfrmProgress::btnContClick);
}

// lastFound_ follows the latest count, while foundAnything_ stays set once a count was positive:
// after 5 and then 0, lastFoundFiles() is 0 and foundAnything() is still true.
void TfrmProgress::setFoundFiles(std::int64_t count) {
    lFoundFiles->setText(QString::number(count));
    lastFound_ = count;
    if (count > 0) foundAnything_ = true;
}

void TfrmProgress::setFoundText(std::int64_t count) {
    lFoundText->setText(QString::number(count));
}

void TfrmProgress::setSearchedFolders(std::int64_t count) {
    lSearchedDir->setText(QString::number(count));
}

// Zero or less empties the bar and hides its text. Larger values are capped, since QProgressBar
// ignores a value outside its range: 37 shows "37%", 130 shows "100%", and -1 shows an empty bar.
void TfrmProgress::setProgress(int percent) {
    if (percent > 0) {
        statusProgress->setValue(std::min(percent, 100));
        statusProgress->setTextVisible(true);
        statusProgress->setFormat("%p%");
    } else {
        statusProgress->setValue(0);
        statusProgress->setTextVisible(false);
        statusProgress->setFormat(QString());
    }
}

void TfrmProgress::setStatus(const QString& text) {
    statusText->setText(text);
}

// Also reveals the line, which starts hidden; nothing in this class hides it again.
void TfrmProgress::setInfo(const QString& text) {
    lInfo->setText(text);
    lInfo->show();
}

// The bar keeps QProgressBar's default range of 0 to 100, and a value outside it leaves the bar as
// it was.
void TfrmProgress::setFileProgress(int percent) {
    progressFile->setValue(percent);
}

void TfrmProgress::setCompareSize(const QString& text) {
    ltCompare->setText(QString::fromStdString(MessageText(29)) + " " + text);
    ltCompare->show();
}

// Changes the visibility alone; the text stays as setCompareSize or showFileProgress last left it.
void TfrmProgress::showCompare(bool visible) {
    ltCompare->setVisible(visible);
}

void TfrmProgress::showFileBar(bool visible) {
    progressFile->setVisible(visible);
}

void TfrmProgress::showFileProgress(const QString& label) {
    ltCompare->setText(label);
    ltCompare->setVisible(!label.isEmpty());
    progressFile->setVisible(!label.isEmpty());
}

void TfrmProgress::setSearchText(const QString& text) {
    lText->setText(text);
}

// Hiding Stop turns btnStopClick into a no-op, and showing "Main Window" is what makes Escape and
// closeEvent lead to btnContClick.
void TfrmProgress::setFinished() {
    btnStop->hide();
    btnCont->show();
    btnCont->setDefault(true);
    btnCont->setFocus();
}

// Works once per window: the button is disabled at the first call and never enabled again here, so
// a second click or Escape does nothing. The guard is needed because the method is public and can
// be called without the button.
void TfrmProgress::btnStopClick() {
    if (!btnStop->isEnabled() || btnStop->isHidden()) return;
    btnStop->setEnabled(false);
    setInfo("Please wait...");
    setStatus("Search stopped.");
    setProgress(0);
    // A threaded run gets onStop from timerStop, which leaves the event loop running meanwhile;
    // any other run, or one with threadedRun unset, gets it within this call.
    if (threadedRun && threadedRun())
        timerStop->start();
    else if (onStop)
        onStop();
}

void TfrmProgress::btnContClick() {
    if (btnCont->isHidden()) return;
    // Set before the callback, so that a close of this window coming from there is accepted
    // instead of leading back into this method.
    closing_ = true;
    hide();
    // Must stay the last step: no member may be relied on once the window has been released.
    if (onMainWindow) onMainWindow(); // releases this window
}

// Escape acts as Stop while that can be pressed and as "Main Window" after the end. Between the
// two, with Stop disabled and the job still winding down, it is swallowed.
void TfrmProgress::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (!btnStop->isHidden() && btnStop->isEnabled())
            btnStopClick();
        else if (!btnCont->isHidden())
            btnContClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmProgress::closeEvent(QCloseEvent* event) {
    // While the search runs the window stays: it is left through Stop and then "Main Window".
    if (closing_) {
        event->accept();
        return;
    }
    if (btnCont->isHidden()) {
        event->ignore();
        return;
    }
    // After the job's end a close request counts as "Main Window": the event is refused and
    // btnContClick hides the window, so leaving has a single path.
    event->ignore();
    btnContClick();
}

void TfrmProgress::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
        options().minimizeToTray && QSystemTrayIcon::isSystemTrayAvailable()) {
        // The minimized state is cleared before hiding, so that a later show() brings up a normal
        // window. This call raises another WindowStateChange, which fails the test above because
        // the flag is gone. Without a system tray the window minimizes as usual, since a hidden
        // one could not be reached there.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        hide();
    }
    QWidget::changeEvent(event);
}

// The owner serves only to place the window. With no Qt parent, nothing deletes the window
// automatically; its creator has to.
TfrmSmallProgress::TfrmSmallProgress(QWidget* owner)
    // A window of its own: its owner is disabled while a selection runs, and Cancel must act.
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmSmallProgress");
    setWindowTitle("Ferrant");
    auto* caption = new QLabel("Selecting Files:", this);
    nameWidget(caption, "lCaption", "Selecting Files:");
    lCounter = new QLabel("0", this);
    nameWidget(lCounter, "lCounter", "Selected files");
    auto* cancel = new QPushButton("&Cancel", this);
    nameWidget(cancel, "btnCancel", "&Cancel");
    auto* layout = new QVBoxLayout(this);
    auto* line = new QHBoxLayout;
    line->addWidget(caption);
    line->addWidget(lCounter, 1);
    layout->addLayout(line);
    layout->addWidget(cancel, 0, Qt::AlignCenter);
    // Reads the callback at the click, so it can be set or replaced while the window is open.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (cancel_) cancel_(context_);
    });
    adjustSize();
    // Needs the size from adjustSize. An owner centred at (500, 400) and a window whose own centre
    // is (100, 50) give a top left corner of (400, 350).
    if (owner) move(owner->geometry().center() - rect().center());
}

void TfrmSmallProgress::setCounter(std::int64_t count) {
    lCounter->setText(QString::number(count));
}

// The context is handed back untouched and not owned here, so it must stay valid for as long as
// Cancel can be clicked.
void TfrmSmallProgress::setCancelCallback(std::function<void(void*)> callback, void* context) {
    cancel_ = std::move(callback);
    context_ = context;
}

} // namespace ferrant::gui
