#include "core/host/ui_host.h"

#include <atomic>
#include <mutex>

namespace ferrant {
namespace {

// Answers nothing and shows nothing: the host of a process that has not set one.
class TSilentHost final : public TUiHost {
public:
    void showError(const std::string&) override {}
    void showPlain(const std::string&) override {}
    void showInformation(const std::string&) override {}
    bool askYesNo(const std::string&) override { return false; }
    void runOnUiThreadAndWait(const std::function<void()>& fn) override {
        std::lock_guard lock(mutex_);
        fn();
    }

private:
    std::mutex mutex_;
};

TSilentHost gSilentHost;
std::atomic<TUiHost*> gHost{nullptr};

} // namespace

TUiHost& uiHost() {
    TUiHost* host = gHost.load(std::memory_order_acquire);
    return host ? *host : gSilentHost;
}

void setUiHost(TUiHost* host) {
    gHost.store(host, std::memory_order_release);
}

} // namespace ferrant
