/*
 * Keeps one process-wide hook pointer; the release store pairs with the acquire load, so readers
 * see the hook fully built.
 */
#include "core/engine/archive_hook.h"

#include <atomic>

namespace ferrant {
namespace {

std::atomic<const TArchiveHook*> installedHook{nullptr};

} // namespace

const TArchiveHook* archiveHook() {
    return installedHook.load(std::memory_order_acquire);
}

void setArchiveHook(const TArchiveHook* hook) {
    installedHook.store(hook, std::memory_order_release);
}

} // namespace ferrant
