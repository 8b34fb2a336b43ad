/*
 * Turns the duplicate flags into the three bytes of a parameter record and ends a duplicate run by
 * printing its counters before the common end of a search.
 */
#include "cli/dup_output.h"

#include "cli/cli.h"
#include "cli/list_actions.h"
#include "cli/search_run.h"
#include "core/duplicates/dup_job.h"
#include "core/search/conversions.h"

#include <cinttypes>
#include <cstdio>

namespace ferrant::cli {

bool TDupChoices::take(const std::string& arg) {
    // An assignment yields the value assigned, so this sets the flag and answers true in one step.
    if (arg == "--content") return content = true;
    if (arg == "--name") return name = true;
    if (arg == "--ignore-ext") return ignoreExt = true;
    return false;
}

// No flag gives 1, 0, 0; --name alone gives 0, 1, 0; both give 1, 1, 0. With --ignore-ext but no
// --name the last value stays 0.
void TDupChoices::applyTo(std::uint8_t& sameContent, std::uint8_t& sameName, std::uint8_t& ignore) const {
    sameContent = content || !name;
    sameName = name;
    ignore = name && ignoreExt;
}

int endDupSearch(const std::string& command, TDupFunc& job, TRowOutput& output, const TListActions* actions) {
    std::fprintf(stderr,
                 "Found files: %" PRId64 "\nDuplicate groups: %" PRId64 "\nDuplicate files: %" PRId64
                 "\nDuplicate size: %" PRId64 " bytes (%s)\n",
                 job.foundCount, job.dupGroups, job.dupFiles, job.dupSize, getSizeText(job.dupSize).c_str());
    // The -1 stands for no sort kind, so the list keeps its own order.
    return endSearch(command, job, output, -1, actions);
}

} // namespace ferrant::cli
