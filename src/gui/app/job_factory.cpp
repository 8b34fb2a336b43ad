/*
 * Turns a search mode number into the job that runs it, which the caller then owns. TText takes
 * the two parameter records in the opposite order to the others.
 */
#include "gui/app/job_factory.h"

#include "core/duplicates/dup_job.h"
#include "core/engine/jobs.h"
#include "core/textsearch/text_search.h"

namespace ferrant::gui {

std::unique_ptr<TFunc> makeSearchJob(int mode, bool fromSimplePage, const EasyPar& easy, const ExtPar& ext) {
    if (mode == kModeFind) return std::make_unique<TFind>(fromSimplePage, easy, ext);
    if (mode == kModeSame) return std::make_unique<TSame>(fromSimplePage, easy, ext);
    if (mode == kModeText) return std::make_unique<TText>(fromSimplePage, ext, easy);
    return nullptr;
}

} // namespace ferrant::gui
