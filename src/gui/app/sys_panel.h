#pragma once
// The system-information panel "System Information", shown whenever no page is open: the
// operating system, the Windows and system folders' stand-ins, the cache and the temporary folder
// with their sizes, "Open" buttons, and "Empty" for the last two. The folder sizes are walked on a
// thread of their own and appear when ready ("…" until then), so a large cache never holds up
// the window.

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace ferrant::gui {

class TSysPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit TSysPanel(QWidget* parent = nullptr);
    ~TSysPanel() override;

    // Fills the five lines and starts the walk of the two folder sizes.
    void fillSystemPanel();
    // "Empty" of the cache (nothing kept) and of the temporary folder (the last day kept).
    void emptyCache();
    void emptyTemp();
    // True once both sizes of the last fill are shown.
    bool sizesReady() const { return pendingSizes_ == 0; }

    // Where the two folders are; the platform's unless a test replaces them.
    std::function<std::string()> cacheFolder, tempFolder;

    QLabel *lOsValue, *lWinDirValue, *lSysDirValue, *lCacheValue, *lTempValue;
    QPushButton *btnWinDirOpen, *btnSysDirOpen, *btnCacheOpen, *btnCacheEmpty, *btnTempOpen, *btnTempEmpty;

signals:
    // Both sizes of the last fill are shown.
    void sizesShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TFolderLine {
        QLabel* value = nullptr;
        QPushButton *open = nullptr, *empty = nullptr;
        QString folder; // empty while not available
        QString full;   // the whole value text, before shortening
        bool kept = false;
    };
    void setValue(QLabel* label, QString& full, const QString& text);
    void fillFolderLine(TFolderLine& line, const std::string& folder);
    void startSizes();
    void stopSizes();
    void sizeDone(unsigned generation, int which, std::int64_t bytes);
    void emptyLine(TFolderLine& line, bool keepRecent);
    void elideAll();

    TFolderLine cache_, temp_;
    QString osFull_, winFull_, sysFull_;
    std::thread sizeThread_;
    std::shared_ptr<std::atomic<bool>> stop_;
    unsigned generation_ = 0;
    int pendingSizes_ = 0;
};

} // namespace ferrant::gui
