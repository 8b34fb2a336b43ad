/*
 * Fills a panel with the operating system, four folders and the sizes of two of them, and empties
 * either of those two on request. fillSystemPanel writes the lines with a placeholder for the size
 * and starts a thread, which measures the folders and queues each result to the user-interface
 * thread, where sizeDone writes it. A stop flag ends a walk early, and a generation number
 * discards results of an earlier fill. Emptying makes a dry pass, asks, deletes, reports and then
 * fills the panel anew.
 */
#include "gui/app/sys_panel.h"

#include "core/disks/system_info.h"
#include "core/fileops/empty_folder.h"
#include "core/platform/files.h"
#include "core/platform/folders.h"
#include "core/platform/oledate.h"
#include "core/search/conversions.h"
#include "core/search/messages.h"
#include "gui/app/platform_services.h"
#include "gui/app/widget_names.h"

#include <QApplication>
#include <QGridLayout>
#include <QPointer>
#include <QResizeEvent>

namespace ferrant::gui {
namespace {

const QString kNotAvailable = "* not available *";
const QString kPending = QString::fromUtf8("\u2026");

// Several buttons share a caption, so the accessible name adds the line, as in "Empty Temp
// Directory".
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& line) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAccessibleName(caption + " " + line);
    return b;
}

QString sizeValue(const QString& folder, const QString& size) {
    return QString("%1 - (%2)").arg(folder, size);
}

} // namespace

TSysPanel::TSysPanel(QWidget* parent) : QGroupBox("System Information", parent) {
    setObjectName("sysPanel");
    cacheFolder = [] { return platform::internetCacheFolder(); };
    tempFolder = [] { return platform::platformTempFolder(); };
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Adds one caption and value and moves row on, which is why the buttons of the line just added
    // go to row - 1.
    auto line = [&](const QString& caption, const char* valueName) {
        auto* c = new QLabel(caption, this);
        auto* v = new QLabel(this);
        v->setObjectName(valueName);
        v->setAccessibleName(caption);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->setMinimumWidth(80);
        // With the Ignored policy a long path does not widen the panel; the label takes the width
        // it gets and the text is shortened to fit.
        v->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addWidget(c, row, 0);
        grid->addWidget(v, row, 1);
        ++row;
        return v;
    };
    lOsValue = line("Operating System:", "lOsValue");
    lWinDirValue = line("Windows Directory:", "lWinDirValue");
    btnWinDirOpen = makeButton(this, "btnWinDirOpen", "Open", "Windows Directory");
    grid->addWidget(btnWinDirOpen, row - 1, 2);
    lSysDirValue = line("System Directory:", "lSysDirValue");
    btnSysDirOpen = makeButton(this, "btnSysDirOpen", "Open", "System Directory");
    grid->addWidget(btnSysDirOpen, row - 1, 2);
    lCacheValue = line("Internet Cache:", "lCacheValue");
    btnCacheOpen = makeButton(this, "btnCacheOpen", "Open", "Internet Cache");
    btnCacheEmpty = makeButton(this, "btnCacheEmpty", "Empty", "Internet Cache");
    grid->addWidget(btnCacheOpen, row - 1, 2);
    grid->addWidget(btnCacheEmpty, row - 1, 3);
    lTempValue = line("Temp Directory:", "lTempValue");
    btnTempOpen = makeButton(this, "btnTempOpen", "Open", "Temp Directory");
    btnTempEmpty = makeButton(this, "btnTempEmpty", "Empty", "Temp Directory");
    grid->addWidget(btnTempOpen, row - 1, 2);
    grid->addWidget(btnTempEmpty, row - 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);
    // Groups the widgets of the two folder lines, so it must follow their creation. The folders
    // stay empty until fillSystemPanel.
    cache_ = {lCacheValue, btnCacheOpen, btnCacheEmpty, {}, {}, false};
    temp_ = {lTempValue, btnTempOpen, btnTempEmpty, {}, {}, true};

    connect(btnWinDirOpen, &QPushButton::clicked, this,
            [] { exploreFolder(QString::fromStdString(platform::windowsFolder())); });
    connect(btnSysDirOpen, &QPushButton::clicked, this,
            [] { exploreFolder(QString::fromStdString(platform::systemFolder())); });
    // The folder is read at the click, so the button opens the one from the latest fill.
    connect(btnCacheOpen, &QPushButton::clicked, this, [this] { exploreFolder(cache_.folder); });
    connect(btnTempOpen, &QPushButton::clicked, this, [this] { exploreFolder(temp_.folder); });
    connect(btnCacheEmpty, &QPushButton::clicked, this, &TSysPanel::emptyCache);
    connect(btnTempEmpty, &QPushButton::clicked, this, &TSysPanel::emptyTemp);
}

TSysPanel::~TSysPanel() {
    // Destroying a std::thread that is still joinable would end the program, so the walk is
    // stopped and joined first.
    stopSizes();
}

// Keeps the whole text in full, so that elideAll can shorten it afresh for another width. The
// minimum of 80 covers a label that is still narrower.
void TSysPanel::setValue(QLabel* label, QString& full, const QString& text) {
    full = text;
    label->setToolTip(text);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(label->width(), 80)));
}

// Starts from the stored full texts, not from what the labels show; otherwise characters cut in a
// narrow panel would not return when it widens.
void TSysPanel::elideAll() {
    for (auto [label, full] : {std::pair{lOsValue, &osFull_}, std::pair{lWinDirValue, &winFull_},
                               std::pair{lSysDirValue, &sysFull_}, std::pair{lCacheValue, &cache_.full},
                               std::pair{lTempValue, &temp_.full}})
        label->setText(label->fontMetrics().elidedText(*full, Qt::ElideMiddle, std::max(label->width(), 80)));
}

void TSysPanel::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    elideAll();
}

// A blank or missing folder is stored as an empty string, which disables the buttons and makes
// startSizes and emptyLine skip the line.
void TSysPanel::fillFolderLine(TFolderLine& line, const std::string& folder) {
    const bool there = !QString::fromStdString(folder).trimmed().isEmpty() && platform::isDirectory(folder);
    line.folder = there ? QString::fromStdString(folder) : QString();
    line.open->setEnabled(there);
    line.empty->setEnabled(there);
    setValue(line.value, line.full, there ? sizeValue(line.folder, kPending) : kNotAvailable);
}

void TSysPanel::fillSystemPanel() {
    setValue(lOsValue, osFull_, QString::fromStdString(operatingSystemText()));
    setValue(lWinDirValue, winFull_, QString::fromStdString(platform::windowsFolder()));
    setValue(lSysDirValue, sysFull_, QString::fromStdString(platform::systemFolder()));
    fillFolderLine(cache_, cacheFolder ? cacheFolder() : std::string());
    fillFolderLine(temp_, tempFolder ? tempFolder() : std::string());
    startSizes();
}

// The flag is set before the join; the other way round this thread would wait for the whole walk.
// Relaxed order is enough, as the flag carries no other data. Without a walk it does nothing.
void TSysPanel::stopSizes() {
    if (stop_) stop_->store(true, std::memory_order_relaxed);
    if (sizeThread_.joinable()) sizeThread_.join();
    stop_.reset();
}

void TSysPanel::startSizes() {
    stopSizes();
    // Results of the previous walk may still be queued although its thread has ended; the new
    // number makes sizeDone ignore them.
    const unsigned generation = ++generation_;
    const std::string folders[2] = {cache_.folder.toStdString(), temp_.folder.toStdString()};
    // Counts the sizes still to come: with the cache missing and the temporary folder present it
    // is 1, and sizesShown follows after one result. With neither, it is emitted at once.
    pendingSizes_ = (folders[0].empty() ? 0 : 1) + (folders[1].empty() ? 0 : 1);
    if (pendingSizes_ == 0) {
        emit sizesShown();
        return;
    }
    stop_ = std::make_shared<std::atomic<bool>>(false);
    QPointer<TSysPanel> self(this);
    // The thread works on copies of the paths and its own share of the flag, so it touches neither
    // widgets nor members of the panel.
    sizeThread_ = std::thread([self, generation, stop = stop_, a = folders[0], b = folders[1]] {
        const std::string* list[2] = {&a, &b};
        for (int which = 0; which < 2; ++which) {
            if (list[which]->empty()) continue;
            const std::int64_t bytes = folderSize(*list[which], stop.get());
            // A stopped walk may have counted only part of the folder, so its figure is thrown
            // away.
            if (stop->load(std::memory_order_relaxed)) return;
            // Queued to the panel's thread; dropped there when the panel has gone meanwhile.
            QMetaObject::invokeMethod(
                qApp,
                [self, generation, which, bytes] {
                    if (self) self->sizeDone(generation, which, bytes);
                },
                Qt::QueuedConnection);
        }
    });
}

void TSysPanel::sizeDone(unsigned generation, int which, std::int64_t bytes) {
    // Returns before pendingSizes_ is touched: a late result of fill 1 arriving when generation_
    // is 2 must not count towards fill 2.
    if (generation != generation_) return;
    TFolderLine& line = which == 0 ? cache_ : temp_;
    setValue(line.value, line.full, sizeValue(line.folder, QString::fromStdString(getSizeText(bytes))));
    if (--pendingSizes_ == 0) emit sizesShown();
}

void TSysPanel::emptyCache() {
    emptyLine(cache_, false);
}

void TSysPanel::emptyTemp() {
    emptyLine(temp_, true);
}

void TSysPanel::emptyLine(TFolderLine& line, bool keepRecent) {
    if (line.folder.isEmpty()) return;
    TEmptyRequest request;
    request.keepRecentFiles = keepRecent;
    // OLE dates count in days, so 1.0 less is 24 hours ago. Both passes share this one limit, so
    // the time spent at the question does not shift it.
    request.timeLimit = platform::oleDateNow() - 1.0;
    // A copy, so that preview, question and deletion concern the same folder even if the line is
    // refilled while the question is open.
    const std::string folder = line.folder.toStdString();
    // The same walk, deleting nothing, tells what "Yes" will delete.
    request.dryRun = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TEmptyFolderResult preview = emptyFolder(folder, request);
    // Override cursors stack, so each one set is restored, here before the question appears.
    QApplication::restoreOverrideCursor();
    const std::string question = "Delete all files in: \n" + folder +
                                 "\n\nFiles to delete: " + std::to_string(preview.deletedCount) +
                                 ", size: " + getSizeText(preview.deletedSize);
    if (!AskYesNo(question)) return;
    request.dryRun = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The report uses this second result, not the preview, because the folder may have changed in
    // between.
    const TEmptyFolderResult r = emptyFolder(folder, request);
    QApplication::restoreOverrideCursor();
    std::string summary = formatMessage(59, r.deletedCount, getSizeText(r.deletedSize));
    if (r.notDeletedCount > 0) {
        summary += "\nNot deleted: " + std::to_string(r.notDeletedCount);
        // Lists at most ten names: with 12 files left over and listed, ten appear, followed by
        // "...".
        const std::size_t shown = std::min<std::size_t>(r.notDeleted.size(), 10);
        for (std::size_t i = 0; i < shown; ++i)
            summary += "\n" + r.notDeleted[i];
        if (static_cast<std::size_t>(r.notDeletedCount) > shown) summary += "\n...";
    }
    ShowInformation(summary);
    // Refills all lines and starts a new walk, because the sizes shown are out of date now.
    fillSystemPanel();
}

} // namespace ferrant::gui
