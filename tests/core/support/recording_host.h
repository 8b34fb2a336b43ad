#pragma once
// A TUiHost for tests: keeps every call as a line of text and answers questions from a script.

#include "core/host/modes.h"
#include "core/host/ui_host.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace ferrant::test {

class TRecordingHost : public TUiHost {
public:
    TRecordingHost() { setUiHost(this); }
    ~TRecordingHost() override { setUiHost(nullptr); }
    TRecordingHost(const TRecordingHost&) = delete;
    TRecordingHost& operator=(const TRecordingHost&) = delete;

    // Answers for the next askYesNo calls, in order; when the script is empty the answer is No.
    void scriptAnswers(std::initializer_list<bool> answers);
    // Answers (kAnswerYes ...) for the next askYesNoAll and askOverwrite calls, in order; when the
    // script is empty the answer is No.
    void scriptChoices(std::initializer_list<int> choices);

    // Every call so far, as "kind: argument" lines, such as "error: Cannot open: /x".
    std::vector<std::string> calls() const;
    // Only the calls whose kind is the given one ("error", "plain", "info", "ask", "status", ...),
    // as their arguments.
    std::vector<std::string> callsOf(const std::string& kind) const;
    void clear();

    // When set, processEvents calls it (for a test that presses Stop at a given point).
    std::function<void()> onProcessEvents;
    // The stop handler a job registered, or an empty function.
    std::function<void()> stopHandler() const;

    void showError(const std::string& text) override { record("error", text); }
    void showPlain(const std::string& text) override { record("plain", text); }
    void showInformation(const std::string& text) override { record("info", text); }
    bool askYesNo(const std::string& text) override;
    // Recorded as "ask3: <question> | <path>" and "overwrite: <name> | <source> | <target>".
    int askYesNoAll(const std::string& question, const std::string& path) override;
    int askOverwrite(const std::string& fileName, const std::string& sourceDetails,
                     const std::string& targetDetails) override;

    void progressOpen(TMode mode, bool showProgress) override;
    void progressClose() override { record("close", ""); }
    void progressSetFoundFiles(std::int64_t n) override { record("found", std::to_string(n)); }
    void progressSetFoundText(std::int64_t n) override { record("foundText", std::to_string(n)); }
    void progressSetSearchedFolders(std::int64_t n) override { record("folders", std::to_string(n)); }
    void progressSetProgress(int percent) override { record("progress", std::to_string(percent)); }
    void progressSetStatus(const std::string& text) override { record("status", text); }
    void progressSetInfo(const std::string& text) override { record("info-line", text); }
    void progressSetFileProgress(int percent) override { record("fileProgress", std::to_string(percent)); }
    void progressSetCompareSize(const std::string& text) override { record("compare", text); }
    void progressShowCompare(bool v) override { record("showCompare", v ? "1" : "0"); }
    void progressShowFileBar(bool v) override { record("showFileBar", v ? "1" : "0"); }
    void progressShowFileProgress(const std::string& label) override { record("fileLabel", label); }
    void progressSetSearchText(const std::string& text) override { record("searchText", text); }
    void progressFinished() override { record("finished", ""); }
    void progressSetStopHandler(std::function<void()> onStop) override;
    void processEvents() override;
    void runOnUiThreadAndWait(const std::function<void()>& fn) override;
    void requestTerminate() override { record("terminate", ""); }
    void hideMainWindow() override;
    void showList(TFunc& job) override;
    void showFoundPage(const TFoundLabels& l) override;

    // The main-window calls in order, kept apart from calls(): "hide", "showList",
    // "page <found> / <size>".
    std::vector<std::string> mainWindowCalls() const;
    // The job handed over by the last showList, and the labels of the last showFoundPage.
    TFunc* listedJob() const;
    TFoundLabels labels() const;

private:
    void record(const std::string& kind, const std::string& text);
    int nextChoice();

    mutable std::recursive_mutex mutex_;
    std::vector<std::pair<std::string, std::string>> calls_;
    std::deque<bool> answers_;
    std::deque<int> choices_;
    std::function<void()> stopHandler_;
    std::vector<std::string> mainWindowCalls_;
    TFunc* listedJob_ = nullptr;
    TFoundLabels labels_;
};

} // namespace ferrant::test
