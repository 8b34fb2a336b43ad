/*
 * Shows a job's messages and questions on a text stream and reads the answers from another. Each
 * question first tries a fixed answer, from a flag or from the lack of a terminal, and only then
 * prompts in ask. One mutex keeps output lines whole, a second guards the stop handler and the
 * calls meant for the UI thread.
 */
#include "cli/terminal_host.h"

#include "core/platform/process.h"

#include <string_view>

namespace ferrant::cli {

void TTerminalHost::message(const std::string& suffix, const std::string& text) {
    // Held for the whole message, so that lines of other threads' messages cannot come between its
    // own.
    std::lock_guard lock(outputMutex_);
    std::string_view rest = text;
    for (;;) {
        const auto end = rest.find_first_of("\r\n");
        const std::string_view line = rest.substr(0, end);
        // CR LF is one line break.
        const std::size_t next =
            end == std::string_view::npos ? rest.size() : end + (rest.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        // A break at the very end opens no further line: for "abc\n" next is 4, the size, so "abc"
        // is last and gets the suffix. An empty text still prints one line.
        const bool last = next >= rest.size();
        std::fprintf(err_, "ferrant-cli: %.*s%s\n", static_cast<int>(line.size()), line.data(),
                     last ? suffix.c_str() : "");
        if (last) break;
        rest.remove_prefix(next);
    }
    std::fflush(err_);
}

TTerminalHost::TTerminalHost(std::FILE* err, std::FILE* in)
    : err_(err), in_(in),
      interactive_(in == stdin && err == stderr && platform::isTerminal(0) && platform::isTerminal(2)) {}

// Gives -1 when the user must be asked, so real answers must not be negative. Otherwise the
// question is shown with the answer taken for it.
int TTerminalHost::fixedAnswer(const std::string& text, int yes, int no) {
    if (answerYes_) {
        message(" (yes)", text);
        return yes;
    }
    if (interactive_) return -1;
    message(" (no; --yes answers yes)", text);
    return no;
}

int TTerminalHost::fixedOverwriteAnswer(const std::string& text) {
    // Has a flag of its own: answerYes_ does not allow overwriting.
    if (answerOverwrite_) {
        message(" (yes)", text);
        return kAnswerYes;
    }
    if (interactive_) return -1;
    message(" (no; --overwrite answers yes)", text);
    return kAnswerNo;
}

int TTerminalHost::ask(const std::string& text, const std::string& choices, std::initializer_list<TKey> keys,
                       int fallback) {
    message("", text);
    for (;;) {
        {
            // The lock covers only the prompt and is free again while fgets waits, so other
            // threads can still print.
            std::lock_guard lock(outputMutex_);
            std::fprintf(err_, "ferrant-cli: %s ", choices.c_str());
            std::fflush(err_);
        }
        char line[256];
        if (std::fgets(line, sizeof line, in_) == nullptr) {
            std::lock_guard lock(outputMutex_);
            std::fputc('\n', err_); // the end of the input: the next line starts on its own
            return fallback;
        }
        // The key must stand alone on its line: "yes" or "Y" brings the prompt again. The NUL case
        // accepts a last line without a line end.
        for (const TKey& k : keys)
            if (line[0] == k.key && (line[1] == '\n' || line[1] == '\0')) return k.answer;
    }
}

bool TTerminalHost::askYesNo(const std::string& text) {
    const int fixed = fixedAnswer(text, kAnswerYes, kAnswerNo);
    if (fixed >= 0) return fixed == kAnswerYes;
    return ask(text, "[y]es or [n]o?", {{'y', kAnswerYes}, {'n', kAnswerNo}}, kAnswerNo) == kAnswerYes;
}

namespace {
const char* const kAllChoices = "[y]es, [n]o, yes to [a]ll, n[o] to all or [c]ancel?";
} // namespace

int TTerminalHost::askAllChoices(const std::string& text) {
    // At the end of the input the answer is cancel, whereas askYesNo falls back to no.
    return ask(text, kAllChoices,
               {{'y', kAnswerYes},
                {'n', kAnswerNo},
                {'a', kAnswerYesToAll},
                {'o', kAnswerNoToAll},
                {'c', kAnswerCancel}},
               kAnswerCancel);
}

int TTerminalHost::askYesNoAll(const std::string& question, const std::string& path) {
    const std::string text = question + "\n" + path;
    const int fixed = fixedAnswer(text, kAnswerYes, kAnswerNo);
    // A fixed answer is the single yes or no, not a "to all" one, so it covers this path only.
    if (fixed >= 0) return fixed;
    return askAllChoices(text);
}

int TTerminalHost::askOverwrite(const std::string& fileName, const std::string& sourceDetails,
                                const std::string& targetDetails) {
    const std::string text =
        "File with the same name exists in the target directory, do you want to overwrite it?\n" + fileName +
        "\nFile details in source directory: " + sourceDetails +
        "\nFile details in target directory: " + targetDetails;
    const int fixed = fixedOverwriteAnswer(text);
    if (fixed >= 0) return fixed;
    return askAllChoices(text);
}

void TTerminalHost::progressSetStopHandler(std::function<void()> onStop) {
    std::lock_guard lock(uiMutex_);
    stopHandler_ = std::move(onStop);
}

std::function<void()> TTerminalHost::stopHandler() {
    std::lock_guard lock(uiMutex_);
    // Returns a copy, so the caller can run the handler after the lock is released.
    return stopHandler_;
}

void TTerminalHost::runOnUiThreadAndWait(const std::function<void()>& fn) {
    // fn runs on the calling thread, one call at a time. It must not set or fetch the stop handler
    // or come back here, since its own thread already holds this lock.
    std::lock_guard lock(uiMutex_);
    fn();
}

} // namespace ferrant::cli
