#pragma once
// What the tests of the grid's actions share: a fixture tree searched by a real file search (so
// that the list is the one a person gets), the found-files page with its controller over that
// list, rows found by name, and dialogs answered by clicking their buttons as a person would.

#include "gui_test_support.h"

#include "core/engine/jobs.h"
#include "core/lists/found_record.h"
#include "core/lists/row_texts.h"
#include "core/lists/vlm.h"
#include "core/search/search_params.h"
#include "core/settings/frn_ini.h"
#include "core/settings/options.h"
#include "gui/app/qt_host.h"
#include "gui/listview/file_list_model.h"
#include "gui/listview/found_page.h"
#include "gui/listview/hdl_file_list.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <memory>

namespace ferrant::test {

// Runs a single-threaded file search for pattern below root (a folder with its trailing "/") and
// waits for its end; the job owns the list.
// With folderNames, folders whose names match are listed as folder rows too.
inline std::unique_ptr<ferrant::TFunc> searchTree(const QString& root, const char* pattern = "*",
                                                  bool folderNames = false) {
    using namespace ferrant;
    defaultOptions();
    options().multiThreaded = 0;
    options().searchFolderNames = folderNames ? 1 : 0;
    static EasyPar easy;
    static ExtPar ext;
    easy = EasyPar{};
    ext = ExtPar{};
    setFixedText(easy.filePattern, pattern);
    setFixedText(easy.dirs[0], root.toStdString());
    easy.dirSearch[0] = easy.dirSubdirs[0] = 1;
    prepSearchDirs(true, easy, ext, false);
    auto job = std::make_unique<TFind>(true, easy, ext);
    job->Go();
    QElapsedTimer clock;
    clock.start();
    while (!job->runEnded() && clock.elapsed() < 20000)
        QTest::qWait(5);
    if (!job->runEnded()) qFatal("the search did not end");
    return job;
}

// The found-files page with a controller over a job's list.
struct TGridFixture {
    std::unique_ptr<ferrant::TFunc> job;
    std::unique_ptr<ferrant::gui::TFoundPage> page;
    std::unique_ptr<ferrant::gui::ThdlFileList> view;

    explicit TGridFixture(std::unique_ptr<ferrant::TFunc> searched,
                          ferrant::TMode mode = ferrant::TMode::Find)
        : job(std::move(searched)) {
        page = std::make_unique<ferrant::gui::TFoundPage>();
        page->resize(900, 500);
        page->show();
        view = std::make_unique<ferrant::gui::ThdlFileList>(mode, *page, nullptr);
        view->attachList(job->displayedList(), job.get());
        view->showListPage();
    }
    ~TGridFixture() {
        view.reset();
        page.reset();
    }
    ferrant::TVLM& list() { return *job->displayedList(); }
    QTableView* grid() { return page->grid; }
    ferrant::gui::TFileListModel& model() { return view->model(); }
    // The row whose name (and, when given, folder) is this; -1 when there is none.
    int row(const QString& name, const QString& folder = {}) {
        for (int r = 0; r < model().rowCount(); ++r) {
            const ferrant::TTextRecord* rec = model().record(r);
            auto n = ferrant::shortString(rec->file.name);
            auto f = ferrant::shortString(rec->file.folder);
            if (QString::fromUtf8(n.data(), qsizetype(n.size())) == name &&
                (folder.isEmpty() || QString::fromUtf8(f.data(), qsizetype(f.size())) == folder))
                return r;
        }
        return -1;
    }
    std::uint8_t kind(int row) { return model().record(row)->file.kind; }
    void select(std::initializer_list<int> rows) {
        grid()->clearSelection();
        for (int r : rows) {
            QVERIFY2(r >= 0, "row not in the list");
            grid()->selectionModel()->select(model().index(r, kColName),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        view->updateSelectedCount();
    }
};

// Clicks a button of a dialog after the event that showed it has been handled (a click that
// runs a long operation must not run inside the watcher's own timer).
inline void clickLater(QWidget* dialog, const char* button) {
    auto* b = dialog->findChild<QAbstractButton*>(button);
    QVERIFY2(b, button);
    QTimer::singleShot(0, b, [b] { b->click(); });
}

// Answers every TfrmYesNoAll (objectName) with the next button name of answers (the last one
// again when they run out), and records each question and path as "question|path".
class TDialogAnswers {
public:
    TDialogAnswers(TModalWatcher& watcher, const QString& objectName, QStringList answers,
                   std::function<QString(QWidget*)> describe)
        : answers_(std::move(answers)) {
        watcher.onDialog(objectName, [this, describe](QWidget* w) {
            asked << describe(w);
            const QString name = answers_.size() > 1 ? answers_.takeFirst() : answers_.value(0, "btnCancel");
            auto* b = w->findChild<QAbstractButton*>(name);
            if (b) b->click();
        });
    }
    void answer(QStringList answers) { answers_ = std::move(answers); }
    QStringList asked;

private:
    QStringList answers_;
};

inline QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace ferrant::test
