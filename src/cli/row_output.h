#pragma once
// Where the rows of a search command go: stdout or the file of --output, written on a few
// threads for a long list.

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace ferrant {
class TVLM;
}

namespace ferrant::cli {

// The forms a search command writes its list in: find's tab-separated lines, or the list as the
// desktop program saves it (comma-separated, web page, text table).
enum class TRowFormat { tsv, csv, html, txt };

// The output flags of a search command, as given.
struct TOutputFlags {
    std::string output; // --output FILE
    std::string save;   // --save FILE
    std::string format; // --format NAME
    // Takes --output, --save or --format at args[i] (moving i past its value); false for any
    // other argument.
    bool take(const std::string& command, std::span<const std::string> args, std::size_t& i);
};

// The help lines of those flags.
#define FERRANT_OUTPUT_FLAGS_HELP                                                                            \
    "  --output FILE          write the lines to FILE instead of stdout\n"                                   \
    "  --format FORMAT        the form of the output: tsv (the default, the line format above),\n"           \
    "                         csv (comma-separated, UTF-16), txt (a text table, UTF-16) or html\n"           \
    "                         (a web page), as the desktop program saves a list\n"                           \
    "  --save FILE            save the list as FILE, in the form its extension names (.html,\n"              \
    "                         .csv or .txt, in any case), instead of writing it to stdout\n"
#define FERRANT_OUTPUT_VALUE_FLAGS "--output --save --format "

// Where the rows of a search command go: stdout, or the file of --output. The file is checked and
// a temporary file made beside it when the object is made, before the scan, so that a bad path
// ends the program at once (kExitFailure) instead of after a long search; the rows take the
// file's place only at commit, so a run that fails or is interrupted while printing leaves the
// file as it was. A write error ends the program (quietly with kExitOk on a closed pipe).
class TRowOutput {
public:
    TRowOutput(const std::string& command, const std::string& path);
    // The same for the output flags: the file of --output or --save (which do not go together),
    // in the format --format names or --save's extension names (which do not go together either);
    // a bad combination or an unknown format ends the program (kExitFailure).
    TRowOutput(const std::string& command, const TOutputFlags& flags);
    ~TRowOutput();
    TRowOutput(const TRowOutput&) = delete;
    TRowOutput& operator=(const TRowOutput&) = delete;

    // Writes every record of list, in list order: one line each (appendRow) in the tab-separated
    // form, else the whole list as the exports write it (a header row first, so an empty list
    // gives a file too). False when an interrupt that arrived during the printing stopped it; the
    // lines written so far stay written (stdout) or are dropped with the temporary file.
    bool write(TVLM& list);
    // Ends the output: flushes stdout, or renames the file into place (an empty file when no row
    // was written).
    void commit();

private:
    bool exportTo(TVLM& list, int interruptsBefore);

    struct TState;
    std::unique_ptr<TState> state_;
};

// Writes list to outputFile (stdout when empty) as a search command does, for callers without a
// job.
void writeRows(TVLM& list, const std::string& outputFile);

} // namespace ferrant::cli
