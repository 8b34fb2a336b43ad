/*
 * Holds the process-wide front end in an atomic pointer and answers with the silent object while
 * none is set, so callers need no null test.
 */
#include "core/engine/job_front_end.h"

#include <atomic>

namespace ferrant {
namespace {

TJobFrontEnd gSilentFrontEnd;
std::atomic<TJobFrontEnd*> gFrontEnd{nullptr};

} // namespace

TJobFrontEnd& jobFrontEnd() {
    TJobFrontEnd* frontEnd = gFrontEnd.load(std::memory_order_acquire);
    return frontEnd ? *frontEnd : gSilentFrontEnd;
}

void setJobFrontEnd(TJobFrontEnd* frontEnd) {
    gFrontEnd.store(frontEnd, std::memory_order_release);
}

} // namespace ferrant
