/*
 * Turns a search mode into a newly built job that the caller owns.
 */
#include "gui/app/job_factory.h"

#include "core/duplicates/dup_job.h"
#include "core/engine/jobs.h"
#include "core/textsearch/text_search.h"

namespace ferrant::gui {

std::unique_ptr<TFunc> makeSearchJob(TMode mode, bool fromSimplePage, const EasyPar& easy,
                                     const ExtPar& ext) {
    if (mode == TMode::Find) return std::make_unique<TFind>(fromSimplePage, easy, ext);
    if (mode == TMode::Same) return std::make_unique<TSame>(fromSimplePage, easy, ext);
    // TText takes the extended record before the simple one, unlike the two jobs above.
    if (mode == TMode::Text) return std::make_unique<TText>(fromSimplePage, ext, easy);
    return nullptr;
}

} // namespace ferrant::gui
