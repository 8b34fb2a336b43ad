/*
 * Carries out the engine's user-interface calls on Qt widgets: message boxes, a single progress
 * window and the main window. Progress calls are dropped while no progress window is open, and
 * main-window calls while none is set, so the engine need not check either. In the other direction
 * the progress window's buttons come back through this object to the stored stop handler and the
 * main window. Widgets are touched directly, so other threads have to go through
 * runOnUiThreadAndWait.
 */
#include "gui/app/qt_host.h"

#include "gui/app/main_window.h"
#include "gui/app/progress_window.h"
#include "gui/fileops/file_info.h"
#include "gui/fileops/yes_no_all.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace ferrant::gui {

namespace {

// An open modal dialog comes first, so that a box raised from it lies above it. With no active
// window the result is null and the box has no parent.
QWidget* boxParent() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) w = QApplication::activeWindow();
    return w;
}

QMessageBox::StandardButton runBox(QMessageBox::Icon icon, const std::string& text,
                                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton dflt) {
    QMessageBox box(icon, TQtHost::boxTitle(), QString::fromStdString(text), buttons, boxParent());
    box.setObjectName("messageBox");
    box.setDefaultButton(dflt);
    // Escape or closing the box answers No where there is a No, otherwise the default. In
    // askYesNo, Enter therefore means Yes and Escape means No.
    box.setEscapeButton(buttons & QMessageBox::No ? QMessageBox::No : dflt);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

TQtHost::TQtHost() {
    setUiHost(this);
}

TQtHost::~TQtHost() {
    // Unregistered first, so that no engine call reaches the host while it is being taken apart.
    setUiHost(nullptr);
    delete progress_;
}

QString TQtHost::boxTitle() {
    return QStringLiteral("Ferrant");
}

void TQtHost::showError(const std::string& text) {
    runBox(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

void TQtHost::showPlain(const std::string& text) {
    runBox(QMessageBox::NoIcon, text, QMessageBox::Ok, QMessageBox::Ok);
}

void TQtHost::showInformation(const std::string& text) {
    runBox(QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool TQtHost::askYesNo(const std::string& text) {
    return runBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

int TQtHost::askYesNoAll(const std::string& question, const std::string& path) {
    return askYesNoAllDialog(QString::fromStdString(question), QString::fromStdString(path));
}

int TQtHost::askOverwrite(const std::string& fileName, const std::string& sourceDetails,
                          const std::string& targetDetails) {
    return askOverwriteDialog(QString::fromStdString(fileName), QString::fromStdString(sourceDetails),
                              QString::fromStdString(targetDetails));
}

void TQtHost::progressOpen(TMode mode, bool showProgress) {
    // One progress window at a time: a leftover one is deleted at once. The new one has no parent,
    // so this object must free it.
    delete progress_;
    progress_ = new TfrmProgress(mode, showProgress);
    // Looks onStop_ up at the click, so the handler may be set before or after the window opens,
    // and it stays in force for later windows until replaced.
    progress_->onStop = [this] {
        if (onStop_) onStop_();
    };
    progress_->threadedRun = [this] { return main_ && main_->currentJobThreaded(); };
    progress_->onMainWindow = [this] {
        if (main_) main_->returnFromProgress();
    };
    progress_->show();
    // Lets the window appear before the job occupies this thread.
    QCoreApplication::processEvents();
}

void TQtHost::progressClose() {
    if (!progress_) return;
    progress_->hide();
    // Deleted later, because this can run inside the window's own button handler; progress_ is
    // cleared now, so further progress calls are dropped.
    progress_->deleteLater();
    progress_ = nullptr;
}

void TQtHost::progressSetFoundFiles(std::int64_t count) {
    if (progress_) progress_->setFoundFiles(count);
}
void TQtHost::progressSetFoundText(std::int64_t count) {
    if (progress_) progress_->setFoundText(count);
}
void TQtHost::progressSetSearchedFolders(std::int64_t count) {
    if (progress_) progress_->setSearchedFolders(count);
}
void TQtHost::progressSetProgress(int percent) {
    if (progress_) progress_->setProgress(percent);
}
void TQtHost::progressSetStatus(const std::string& text) {
    if (progress_) progress_->setStatus(QString::fromStdString(text));
}
void TQtHost::progressSetInfo(const std::string& text) {
    if (progress_) progress_->setInfo(QString::fromStdString(text));
}
void TQtHost::progressSetFileProgress(int percent) {
    if (progress_) progress_->setFileProgress(percent);
}
void TQtHost::progressSetCompareSize(const std::string& text) {
    if (progress_) progress_->setCompareSize(QString::fromStdString(text));
}
void TQtHost::progressShowCompare(bool visible) {
    if (progress_) progress_->showCompare(visible);
}
void TQtHost::progressShowFileBar(bool visible) {
    if (progress_) progress_->showFileBar(visible);
}
void TQtHost::progressShowFileProgress(const std::string& label) {
    if (progress_) progress_->showFileProgress(QString::fromStdString(label));
}
void TQtHost::progressSetSearchText(const std::string& text) {
    if (progress_) progress_->setSearchText(QString::fromStdString(text));
}
void TQtHost::progressFinished() {
    if (progress_) progress_->setFinished();
}
void TQtHost::progressSetStopHandler(std::function<void()> onStop) {
    onStop_ = std::move(onStop);
}

void TQtHost::hideMainWindow() {
    if (main_) main_->hideForJob();
}

void TQtHost::showList(TFunc& job) {
    if (main_) main_->attachList(job);
}

void TQtHost::showFoundPage(const TFoundLabels& labels) {
    if (main_) main_->showFoundPage(labels);
}

void TQtHost::processEvents() {
    QCoreApplication::processEvents();
}

void TQtHost::runOnUiThreadAndWait(const std::function<void()>& fn) {
    // A blocking queued call to the caller's own thread would deadlock, so fn runs directly here.
    // thread() is the thread this object lives in, hence the host must be created on the
    // user-interface thread. For other callers, capturing fn by reference holds because they wait
    // until it has run.
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    // The caller waits here until the user-interface thread has run fn: in its event loop, in a
    // modal box's loop, or in a processEvents of a job that is being freed.
    QMetaObject::invokeMethod(
        this, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

// The close is queued, so the caller returns first and the window closes from the event loop.
void TQtHost::requestTerminate() {
    if (main_)
        QMetaObject::invokeMethod(main_, "close", Qt::QueuedConnection);
    else
        QCoreApplication::quit();
}

} // namespace ferrant::gui
