#include "cli/terminal_host.h"

#include <string_view>

namespace ferrant::cli {

void TTerminalHost::message(const std::string& suffix, const std::string& text) {
    std::lock_guard lock(outputMutex_);
    std::string_view rest = text;
    for (;;) {
        const auto end = rest.find_first_of("\r\n");
        const std::string_view line = rest.substr(0, end);
        // CR LF is one line break.
        const std::size_t next =
            end == std::string_view::npos ? rest.size() : end + (rest.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        const bool last = next >= rest.size();
        std::fprintf(err_, "ferrant-cli: %.*s%s\n", static_cast<int>(line.size()), line.data(),
                     last ? suffix.c_str() : "");
        if (last) break;
        rest.remove_prefix(next);
    }
    std::fflush(err_);
}

bool TTerminalHost::askYesNo(const std::string& text) {
    message(answerYes_ ? " (yes)" : " (no; --yes answers yes)", text);
    return answerYes_;
}

void TTerminalHost::progressSetStopHandler(std::function<void()> onStop) {
    std::lock_guard lock(uiMutex_);
    stopHandler_ = std::move(onStop);
}

std::function<void()> TTerminalHost::stopHandler() {
    std::lock_guard lock(uiMutex_);
    return stopHandler_;
}

void TTerminalHost::runOnUiThreadAndWait(const std::function<void()>& fn) {
    std::lock_guard lock(uiMutex_);
    fn();
}

} // namespace ferrant::cli
