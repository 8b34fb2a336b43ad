#pragma once
// TfrmSelections: the "Selections" dialog of "More Selections...". It selects the file rows of the
// found-files grid by a file-name pattern, a folder pattern or both, adding to the grid's
// selection or replacing it. A run lets events through every 100 rows, so that "&STOP" and Escape
// act; a stop keeps what was selected. The dialog stays open after a run; Escape closes it when
// nothing runs.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <vector>

namespace ferrant::gui {

class ThdlFileList;

class TfrmSelections : public QDialog {
    Q_OBJECT
public:
    // Open: the fields take the grid's current row (its name, its folder) when there is one.
    explicit TfrmSelections(ThdlFileList& view, QWidget* parent = nullptr);

    bool running() const { return running_; }
    void btnSelectClick();
    void fileButtonClick();
    void folderButtonClick();
    // The pickers of the two fields (start folder in, the chosen path or empty out); replaceable
    // in tests.
    std::function<QString(const QString&start)> chooseFile, chooseFolder;

    QLabel *lSelections, *lHelp;
    QLineEdit *edFile, *edPath;
    QToolButton *btnFile, *btnPath;
    QCheckBox* cbKeepSel;
    QPushButton *btnSelect, *btnClose;
    QStatusBar* statusBar;
    QLabel* statusText;
    QProgressBar* statusProgress;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void presetFromCurrentRow();
    void runSelection();
    void selectRows(const std::vector<std::int64_t>& kept, const std::vector<std::int64_t>& found);
    QString currentRowFolder() const;

    ThdlFileList& view_;
    bool running_ = false;
    bool stop_ = false;
};

} // namespace ferrant::gui
