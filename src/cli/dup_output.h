#pragma once
// What the duplicate commands (dups, dupset) share: the three duplicate choices as flags, and the
// end of a run: the counters on stderr and the duplicates list on the output.

#include <cstdint>
#include <string>

namespace ferrant {
class TDupFunc;
}

namespace ferrant::cli {

struct TDupChoices {
    bool content = false;
    bool name = false;
    bool ignoreExt = false;
    // Takes --content, --name or --ignore-ext; false for any other argument.
    bool take(const std::string& arg);
    // Writes the three flags of a parameter record: content alone when neither --content nor
    // --name was given; --ignore-ext counts only with --name.
    void applyTo(std::uint8_t& sameContent, std::uint8_t& sameName, std::uint8_t& ignoreExt) const;
};

#define FERRANT_DUP_CHOICES_HELP                                                                             \
    "  --content              files are duplicates when their contents are equal (the default)\n"            \
    "  --name                 files are duplicates when their names are equal (case ignored); with\n"        \
    "                         --content as well, when both are equal\n"                                      \
    "  --ignore-ext           with --name: compare the names without their extensions\n"

class TRowOutput;
struct TListActions;

// Writes the job's counters to stderr, then ends the run as every search command does
// (endSearch over the duplicates list, with its actions when given): kExitNothingFound without
// duplicates (the job has said "No duplicate files founds." then).
int endDupSearch(const std::string& command, TDupFunc& job, TRowOutput& output,
                 const TListActions* actions = nullptr);

} // namespace ferrant::cli
