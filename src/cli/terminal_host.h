#pragma once
// TTerminalHost: the TUiHost of ferrant-cli. Message boxes become lines on stderr, each starting
// with "ferrant-cli: ". A question (Yes/No, Yes/No/All) is answered Yes with --yes, the overwrite
// question only with --overwrite;
// otherwise it is asked on the terminal when stdin and stderr are one, and answered No when they
// are not. The answer is printed with the question. Work handed to the user-interface thread runs at once
// under a lock, since the program has no event loop of its own.

#include "core/host/ui_host.h"

#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>

namespace ferrant::cli {

class TTerminalHost : public TUiHost {
public:
    explicit TTerminalHost(std::FILE* err = stderr, std::FILE* in = stdin);

    // The answer every askYesNo gives (false, No, unless set).
    void setAnswerYes(bool yes) { answerYes_ = yes; }
    // The answer to the overwrite question: Yes when set (--overwrite); otherwise asked on a
    // terminal and No without one. --yes never answers it: replacing data needs its own flag.
    void setAnswerOverwrite(bool yes) { answerOverwrite_ = yes; }

    void showError(const std::string& text) override { message("", text); }
    void showPlain(const std::string& text) override { message("", text); }
    void showInformation(const std::string& text) override { message("", text); }
    bool askYesNo(const std::string& text) override;
    int askYesNoAll(const std::string& question, const std::string& path) override;
    int askOverwrite(const std::string& fileName, const std::string& sourceDetails,
                     const std::string& targetDetails) override;

    void progressSetStopHandler(std::function<void()> onStop) override;
    void runOnUiThreadAndWait(const std::function<void()>& fn) override;

    // The stop handler a job registered (empty when none), for a signal handler to call.
    std::function<void()> stopHandler();

private:
    // Writes text (lines joined by CR, LF or CR LF) as lines "ferrant-cli: <line><suffix>".
    void message(const std::string& suffix, const std::string& text);

    // Asks text on the terminal until one of the answers' keys is typed; the answer of the key, or
    // fallback at the end of the input.
    struct TKey {
        char key;
        int answer;
    };
    int ask(const std::string& text, const std::string& choices, std::initializer_list<TKey> keys,
            int fallback);
    // The answer without asking: Yes with --yes, No otherwise (printed after the text); or -1 when
    // the question is to be asked on the terminal.
    int fixedAnswer(const std::string& text, int yes, int no);
    // The same for the overwrite question, answered by --overwrite alone.
    int fixedOverwriteAnswer(const std::string& text);
    // Asks text with yes, no, yes to all, no to all and cancel on the terminal (cancel at the end of
    // the input).
    int askAllChoices(const std::string& text);

    std::FILE* err_;
    std::FILE* in_;
    const bool interactive_;
    bool answerYes_ = false;
    bool answerOverwrite_ = false;
    std::recursive_mutex uiMutex_;
    std::mutex outputMutex_;
    std::function<void()> stopHandler_;
};

} // namespace ferrant::cli
