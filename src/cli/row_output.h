#pragma once
// Where the rows of a search command go: stdout or the file of --output, written on a few
// threads for a long list.

#include <memory>
#include <string>

namespace ferrant {
class TVLM;
}

namespace ferrant::cli {

// Where the rows of a search command go: stdout, or the file of --output. The file is checked and
// a temporary file made beside it when the object is made, before the scan, so that a bad path
// ends the program at once (kExitFailure) instead of after a long search; the rows take the
// file's place only at commit, so a run that fails or is interrupted while printing leaves the
// file as it was. A write error ends the program (quietly with kExitOk on a closed pipe).
class TRowOutput {
public:
    TRowOutput(const std::string& command, const std::string& path);
    ~TRowOutput();
    TRowOutput(const TRowOutput&) = delete;
    TRowOutput& operator=(const TRowOutput&) = delete;

    // Writes every record of list, in list order, one line each (appendRow). False when an
    // interrupt that arrived during the printing stopped it; the lines written so far stay
    // written (stdout) or are dropped with the temporary file (--output).
    bool write(TVLM& list);
    // Ends the output: flushes stdout, or renames the file into place (an empty file when no row
    // was written).
    void commit();

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// Writes list to outputFile (stdout when empty) as a search command does, for callers without a
// job.
void writeRows(TVLM& list, const std::string& outputFile);

} // namespace ferrant::cli
