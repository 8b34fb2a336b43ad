#pragma once
// TTerminalHost: the TUiHost of ferrant-cli. Message boxes become lines on stderr, each starting
// with "ferrant-cli: "; a Yes/No question is answered from a flag (No unless --yes was given) and
// the answer is printed with it. Work handed to the user-interface thread runs at once under a
// lock, since the program has no event loop of its own.

#include "core/host/ui_host.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace ferrant::cli {

class TTerminalHost : public TUiHost {
public:
    explicit TTerminalHost(std::FILE* err = stderr) : err_(err) {}

    // The answer every askYesNo gives (false, No, unless set).
    void setAnswerYes(bool yes) { answerYes_ = yes; }

    void showError(const std::string& text) override { message("", text); }
    void showPlain(const std::string& text) override { message("", text); }
    void showInformation(const std::string& text) override { message("", text); }
    bool askYesNo(const std::string& text) override;

    void progressSetStopHandler(std::function<void()> onStop) override;
    void runOnUiThreadAndWait(const std::function<void()>& fn) override;

    // The stop handler a job registered (empty when none), for a signal handler to call.
    std::function<void()> stopHandler();

private:
    // Writes text (lines joined by CR, LF or CR LF) as lines "ferrant-cli: <line><suffix>".
    void message(const std::string& suffix, const std::string& text);

    std::FILE* err_;
    bool answerYes_ = false;
    std::recursive_mutex uiMutex_;
    std::mutex outputMutex_;
    std::function<void()> stopHandler_;
};

} // namespace ferrant::cli
