// ferrant-cli text: the text search of the extended page, from flags, printed as the result list
// (file rows followed by their line rows).

#include "cli/cli.h"
#include "cli/find_args.h"
#include "cli/search_run.h"
#include "core/search/messages.h"
#include "core/search/search_params.h"
#include "core/settings/options.h"
#include "core/textsearch/text_options.h"
#include "core/textsearch/text_search.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace ferrant::cli {
namespace {

const std::string kCmd = "text";

// The switch for the exclusions stands beside the entry because it changes the options of the run,
// not the text block that buildText makes from the entry.
struct TTextArgs {
    TTextEntry entry;
    bool noTextExclusions = false;
};

// A line count: one digit, as the dialog's one-character field holds.
int lineCount(const std::string& flag, const std::string& value) {
    // The length test comes first, so value[0] is read from a text of exactly one character; "12"
    // and an empty value are refused by it.
    if (value.size() != 1 || value[0] < '0' || value[0] > '9')
        fail(kCmd + ": " + flag + ": a number from 1 to 9: " + value);
    // The digits are consecutive character codes, so '7' - '0' gives 7.
    return value[0] - '0';
}

// The returned function keeps a reference to t, so t must live as long as the function is used.
// runText passes it straight to parseFindArgs, where its own t is still in scope.
TExtraFlags textFlags(TTextArgs& t) {
    // parseFindArgs asks this function before it tries find's flags. An answer of false must leave
    // i where it was, since the same argument is then compared with the other flags.
    return [&t](std::span<const std::string> args, std::size_t& i) {
        // The reference stays on the flag when flagValue moves i to the value, so lineCount can
        // still name the flag in its message.
        const std::string& arg = args[i];
        TTextEntry& e = t.entry;
        if (arg == "--case")
            e.caseSensitive = true;
        else if (arg == "--word")
            e.wholeWords = true;
        else if (arg == "--fast")
            e.fast = true;
        else if (arg == "--hex")
            e.hex = true;
        else if (arg == "--first")
            e.firstOnly = true;
        else if (arg == "--line")
            e.showLine = true;
        else if (arg == "--line-number")
            e.showLineNumber = e.showLine = true; // the dialog ticks "Show found line" with it
        else if (arg == "--before") {
            // "--before 3" sets before, stores 3 in linesBefore and leaves i on the "3"; the loop
            // of parseFindArgs then steps past it.
            e.before = true;
            e.linesBefore = lineCount(arg, flagValue(kCmd, args, i));
        } else if (arg == "--after") {
            e.after = true;
            e.linesAfter = lineCount(arg, flagValue(kCmd, args, i));
        } else if (arg == "--no-text-exclusions")
            t.noTextExclusions = true;
        else
            return false;
        return true;
    };
}

// The fast search leaves the dialog's other options off; asking for both is a mistake.
void checkFastCombination(const TTextEntry& e) {
    if (!e.fast) return;
    // The first set entry in table order is the one reported: "--fast --word --hex" names --hex.
    // The flags --case and --first are not in the table and go together with --fast.
    const std::pair<bool, const char*> others[] = {
        {e.hex, "--hex"},       {e.wholeWords, "--word"}, {e.showLine, "--line"},
        {e.before, "--before"}, {e.after, "--after"},     {e.showLineNumber, "--line-number"}};
    for (const auto& [set, flag] : others)
        if (set) fail(kCmd + ": --fast cannot be combined with " + flag);
}

// The text block as the options dialog builds it; its messages end the program with exit 2.
void buildText(const TTextEntry& e, TextPar& out) {
    // The flags are checked against each other before the text itself, so a wrong combination is
    // reported even when the text is bad as well.
    checkFastCombination(e);
    const TTextEntryCheck check = checkTextEntry(e);
    if (check.message != 0) {
        ShowErrorByNumber(check.message);
        // ShowErrorByNumber has already been given the message, so the exit is thrown directly;
        // fail would add a second one.
        throw TCliExit{kExitFailure};
    }
    // checkTextEntry decides what is too long; here e.hex merely picks the wording. 60 hexadecimal
    // digits stand for 30 bytes, half of what a plain text may have.
    if (check.tooLong)
        fail(kCmd + ": " + (e.hex ? "more than 60 hexadecimal digits" : "text longer than 60 bytes") + ": " +
             e.text);
    // Reached only when every check has passed, so out is not touched by an entry that was
    // refused.
    buildTextPar(e, out);
}

// True when the result list is to hold line rows beneath the file rows, which is the case runText
// refuses to combine with --sort.
bool linesWanted(const TTextEntry& e) {
    return e.showLine || e.showLineNumber || e.before || e.after;
}

// The arguments are parsed and checked in full before prepareSearch is called, so a mistyped flag
// or a missing folder ends the run before the search is set up. The job then runs to its end, the
// counts go to stderr, and endSearch gives the exit status.
int runText(TCliContext& ctx, std::span<const std::string> args) {
    TTextArgs t;
    TFindArgs a = parseFindArgs(kCmd, args, textFlags(t));
    // The first argument that is no flag is the text; folders follow it.
    if (a.folders.empty()) fail(kCmd + ": no text given (try text --help)");
    // parseFindArgs puts every argument that is no flag into folders. For "text --case foo /a /b"
    // that list is foo, /a, /b: foo becomes the text, and /a and /b stay as folders.
    t.entry.text = a.folders.front();
    a.folders.erase(a.folders.begin());
    if (a.folders.empty()) fail(kCmd + ": no folder given (try text --help)");
    // The value is -1 without --sort, and 0 counts as a kind, hence the test for >= 0 below.
    const int sortKind = sortKindArgument(kCmd, a);
    if (sortKind >= 0 && linesWanted(t.entry))
        fail(kCmd + ": --sort cannot be combined with --line, --line-number, --before or --after");
    std::vector<std::string> folders;
    // folders receives the absolute, sorted list without duplicates, not the arguments as typed,
    // and prepareSearch gets that same list.
    std::unique_ptr<ExtPar> ext = buildExtPar(kCmd, a, &folders);
    buildText(t.entry, ext->textPar);
    auto easy = std::make_unique<EasyPar>();

    TJobHost host = prepareSearch(ctx, kCmd, a.flags, folders, easy.get(), ext.get());
    // The exclusions are cleared after prepareSearch and before checkExtPar, which is handed the
    // same array. This changes the options in memory; nothing is stored here.
    if (t.noTextExclusions) std::memset(options().textExclusions, 0, sizeof options().textExclusions);
    if (!checkExtPar(TMode::Text, *ext, true, options().textExclusions)) return kExitFailure;
    TRowOutput output(kCmd, a.output);
    // With --hex the entry holds digits rather than the text as it stands in the files, so there
    // is nothing to highlight.
    if (!t.entry.hex) output.setHighlight(t.entry.text, t.entry.caseSensitive);
    TText job(false, *ext, *easy);
    runToEnd(job, host);
    // The casts make the arguments fit %lld whatever integer types the counters have. A count of 1
    // prints "1 file", 0 prints "0 files".
    std::fprintf(stderr, "ferrant-cli: %lld hits in %lld file%s\n", static_cast<long long>(job.hitCount()),
                 static_cast<long long>(job.foundCount), job.foundCount == 1 ? "" : "s");
    // Has to be set before endSearch, which receives the actions by pointer.
    a.actions.terminal = &ctx.host;
    return endSearch(kCmd, job, output, sortKind, &a.actions);
}

} // namespace

// The blank after "--after" is needed: wantsHelp looks for the flag with a blank on both sides.
// Without it, "--after" would not count as a flag with a value, and the argument behind it would
// be examined as a flag of its own.
extern const TCliCommand kCommand_text{
    "text",
    "search files for a text or a byte sequence",
    "text [FLAGS] TEXT FOLDER...\n\n"
    "Searches the files of the folders (and their subfolders) for TEXT as the text search of the\n"
    "extended page does, and prints the files that hold it, one line each, in the fields of find;\n"
    "with --line, --line-number, --before or --after each file is followed by its reported lines\n"
    "(kind 3, the line text in the ninth field). The number of hits goes to stderr. TEXT is at\n"
    "most 60 bytes (put \"--\" before a TEXT that begins with \"-\"); 0 bytes in the files are\n"
    "passed over, so UTF-16 text is found as well.\n\n"
    "  --case                 match case (otherwise ASCII letters match in either case)\n"
    "  --word                 whole words only\n"
    "  --fast                 fastest search: counts hits, shows no lines (not with --hex, --word,\n"
    "                         --line, --line-number, --before, --after)\n"
    "  --hex                  TEXT is hexadecimal digits, two per byte (at most 60 digits)\n"
    "  --first                first occurrence in each file only\n"
    "  --line                 show the found lines\n"
    "  --line-number          show the found lines with their numbers\n"
    "  --before N, --after N  show N lines (1 to 9) before or after each found line\n"
    "  --no-text-exclusions   search also the files the options leave out of text searches\n"
    "                         (by default *.so, *.o, *.a, *.ZIP and others)\n" FERRANT_FIND_FLAGS_HELP
    "  (--sort only without the line flags)\n"
    "Option flags (override the stored options for this run):\n" FERRANT_OPTION_FLAGS_HELP
    "\n" FERRANT_ACTION_FLAGS_HELP "\n"
    "Exit status: 0 text found, 1 no text found, 2 bad input or a failure (also a file that could\n"
    "not be deleted, copied or moved), 130 interrupted: Ctrl-C (or SIGTERM, SIGHUP) stops the search\n"
    "and prints what was found so far, without acting on it.",
    &runText,
    FERRANT_FIND_VALUE_FLAGS "--before --after ",
};

} // namespace ferrant::cli
