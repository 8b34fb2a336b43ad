#pragma once
// Where the rows of a search command go: stdout or the file of --output, written on a few
// threads for a long list.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace ferrant {
class TVLM;
class TRowStream;
} // namespace ferrant

namespace ferrant::cli {

// The forms a search command writes its list in: find's tab-separated lines, the list as the
// desktop program saves it (comma-separated, web page, text table), a table for a terminal, JSON
// lines, or the bare paths each ended by a NUL byte (-0).
enum class TRowFormat { tsv, csv, html, txt, table, json, print0 };

// The output flags of a search command, as given.
struct TOutputFlags {
    std::string output;  // --output FILE
    std::string save;    // --save FILE
    std::string format;  // --format NAME
    std::string color;   // --color WHEN: auto (also when not given), always or never
    bool print0 = false; // -0, --print0
    // Takes --output, --save, --format, --color (also --color=WHEN), -0 or --print0 at args[i] (moving i past
    // its value); false for any other argument.
    bool take(const std::string& command, std::span<const std::string> args, std::size_t& i);
};

// The help lines of those flags.
#define FERRANT_OUTPUT_FLAGS_HELP                                                                            \
    "  --output FILE          write the lines to FILE instead of stdout\n"                                   \
    "  --format FORMAT        the form of the output: tsv (the line format above; the default when\n"        \
    "                         stdout is no terminal), table (aligned columns with a header; the\n"           \
    "                         default on a terminal), json (one JSON object a line; bytes of a name\n"       \
    "                         that are not UTF-8 as \\udcHH escapes), csv (comma-separated, UTF-16),\n"      \
    "                         txt (a text table, UTF-16) or html (a web page), as the desktop\n"             \
    "                         program saves a list\n"                                                        \
    "  -0, --print0           print only the full path of each file and folder, each followed by a\n"        \
    "                         NUL byte (for xargs -0); rows whose names were cut are left out\n"             \
    "  --color WHEN           colour in the table: auto (on a terminal, unless NO_COLOR is set),\n"          \
    "                         always or never\n"                                                             \
    "  --save FILE            save the list as FILE, in the form its extension names (.html,\n"              \
    "                         .csv or .txt, in any case), instead of writing it to stdout\n"
#define FERRANT_OUTPUT_VALUE_FLAGS "--output --save --format --color "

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

    // For a search that hands its records over as it finds them (core/engine/row_stream.h): the
    // stream that prints them at once, in the tab-separated, JSON-lines and -0 forms, when the
    // rows go to a file or a pipe (on a terminal they would mix with the progress line); nullptr
    // for the other forms, which need the whole list first. The rows it printed come before those
    // that write prints, and a failure to write them ends the program at write or commit, as a
    // failed write there does.
    TRowStream* stream();
    // The rows the stream printed.
    std::int64_t streamedRows() const;

    // The text to mark in the table's text lines: the searched text, compared as the search did.
    void setHighlight(const std::string& text, bool caseSensitive);

private:
    bool exportTo(TVLM& list, int interruptsBefore);
    bool writeTable(TVLM& list, int interruptsBefore);
    bool writeLines(TVLM& list, int interruptsBefore);

    struct TState;
    class TStream;
    static void chooseTerminalForm(const std::string& command, const TOutputFlags& flags, TState& state);
    std::unique_ptr<TState> state_;
};

// Writes list to outputFile (stdout when empty) as a search command does, for callers without a
// job.
void writeRows(TVLM& list, const std::string& outputFile);

} // namespace ferrant::cli
