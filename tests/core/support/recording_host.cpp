/*
 * Stands in for the user interface during a test: most host calls end up in record as a kind and a
 * text, and calls and callsOf read them back. Questions are answered from two queues filled
 * beforehand, one for askYesNo and one that askYesNoAll and askOverwrite share. Main-window calls
 * go into a list of their own. One mutex guards this state, and it has to be recursive because the
 * ask methods hold it while record takes it again.
 */
#include "core/support/recording_host.h"

namespace ferrant::test {

void TRecordingHost::scriptAnswers(std::initializer_list<bool> answers) {
    std::lock_guard lock(mutex_);
    answers_.insert(answers_.end(), answers.begin(), answers.end());
}

std::vector<std::string> TRecordingHost::calls() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const auto& [kind, text] : calls_)
        out.push_back(kind + ": " + text);
    return out;
}

std::vector<std::string> TRecordingHost::callsOf(const std::string& kind) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [k, text] : calls_)
        if (k == kind) out.push_back(text);
    return out;
}

// Forgets the recorded calls only. Unused answers, the stop handler, the main-window calls and the
// labels stay as they were.
void TRecordingHost::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

std::function<void()> TRecordingHost::stopHandler() const {
    std::lock_guard lock(mutex_);
    return stopHandler_;
}

bool TRecordingHost::askYesNo(const std::string& text) {
    std::lock_guard lock(mutex_);
    record("ask", text);
    // The question is already recorded here, so a test sees it even when the script has run out.
    if (answers_.empty()) return false;
    bool answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void TRecordingHost::scriptChoices(std::initializer_list<int> choices) {
    std::lock_guard lock(mutex_);
    choices_.insert(choices_.end(), choices.begin(), choices.end());
}

// Takes no lock itself, so the caller must hold mutex_.
int TRecordingHost::nextChoice() {
    if (choices_.empty()) return kAnswerNo;
    int choice = choices_.front();
    choices_.pop_front();
    return choice;
}

int TRecordingHost::askYesNoAll(const std::string& question, const std::string& path) {
    std::lock_guard lock(mutex_);
    record("ask3", question + " | " + path);
    return nextChoice();
}

int TRecordingHost::askOverwrite(const std::string& fileName, const std::string& sourceDetails,
                                 const std::string& targetDetails) {
    std::lock_guard lock(mutex_);
    record("overwrite", fileName + " | " + sourceDetails + " | " + targetDetails);
    return nextChoice();
}

void TRecordingHost::progressOpen(TMode mode, bool showProgress) {
    record("open", std::to_string(static_cast<int>(mode)) + (showProgress ? " progress" : " no-progress"));
}

void TRecordingHost::progressSetStopHandler(std::function<void()> onStop) {
    std::lock_guard lock(mutex_);
    stopHandler_ = std::move(onStop);
}

void TRecordingHost::processEvents() {
    // The hook is copied under the lock and run after it is released, so other threads can use the
    // host while it runs.
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        hook = onProcessEvents;
    }
    if (hook) hook();
}

void TRecordingHost::runOnUiThreadAndWait(const std::function<void()>& fn) {
    // fn runs on the calling thread with the lock held, so calls from other threads that need the
    // lock wait until it returns, while fn itself may call the host.
    std::lock_guard lock(mutex_);
    fn();
}

void TRecordingHost::hideMainWindow() {
    std::lock_guard lock(mutex_);
    mainWindowCalls_.emplace_back("hide");
}

void TRecordingHost::showList(TFunc& job) {
    std::lock_guard lock(mutex_);
    // Only the address is kept, so listedJob is usable no longer than the job lives.
    listedJob_ = &job;
    mainWindowCalls_.emplace_back("showList");
}

void TRecordingHost::showFoundPage(const TFoundLabels& l) {
    std::lock_guard lock(mutex_);
    labels_ = l;
    mainWindowCalls_.push_back("page " + l.foundFiles + " / " + l.totalSize);
}

std::vector<std::string> TRecordingHost::mainWindowCalls() const {
    std::lock_guard lock(mutex_);
    return mainWindowCalls_;
}

TFunc* TRecordingHost::listedJob() const {
    std::lock_guard lock(mutex_);
    return listedJob_;
}

TFoundLabels TRecordingHost::labels() const {
    std::lock_guard lock(mutex_);
    return labels_;
}

void TRecordingHost::record(const std::string& kind, const std::string& text) {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(kind, text);
}

} // namespace ferrant::test
