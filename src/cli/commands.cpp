/*
 * Builds the table of commands from command_list.h and supplies what the commands share: error
 * exits, escaped output, flag values, and the settings and store opened on first use. Errors
 * travel as a thrown TCliExit that carries the exit status, so objects between the throw and its
 * handler are destroyed properly. Output is buffered by stdio, so a failed write may show up only
 * in flushOutput, which has to follow the last writeLine.
 */
#include "cli/cli.h"
#include "core/platform/files.h"
#include "core/platform/folders.h"
#include "core/settings/frn_ini.h"
#include "core/settings/options.h"
#include "core/settings/settings_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace ferrant::cli {

// The first pass over the list declares each command, the second collects the addresses. The
// declarations must stay outside the unnamed namespace, or they would name other objects than the
// ones the command files define.
#define FERRANT_CLI_COMMAND(name) extern const TCliCommand kCommand_##name;
#include "cli/command_list.h"
#undef FERRANT_CLI_COMMAND

namespace {

const TCliCommand* const kCommands[] = {
#define FERRANT_CLI_COMMAND(name) &kCommand_##name,
#include "cli/command_list.h"
#undef FERRANT_CLI_COMMAND
};

[[noreturn]] void outputFailed(int error) {
    // A reader that closes the pipe early, as head does, has what it wanted, so the run ends
    // quietly with kExitOk.
    if (error == static_cast<int>(std::errc::broken_pipe)) throw TCliExit{kExitOk};
    std::fprintf(stderr, "ferrant-cli: cannot write the output: %s\n", std::strerror(error));
    throw TCliExit{kExitFailure};
}

} // namespace

// Callers count on this not returning: flagValue, for one, reads args[i + 1] right after the check
// that calls it.
void fail(const std::string& text) {
    std::fprintf(stderr, "ferrant-cli: %s\n", text.c_str());
    throw TCliExit{kExitFailure};
}

// i moves only after both checks, so the messages can still name the flag. The value is taken as
// it stands, even with a leading "-": "-n -5" yields "-5". The result refers into args.
const std::string& flagValue(const std::string& command, std::span<const std::string> args, std::size_t& i) {
    if (i + 1 >= args.size()) fail(command + ": " + args[i] + ": missing value");
    if (args[i + 1].empty()) fail(command + ": " + args[i] + ": empty value");
    return args[++i];
}

void writeLine(std::string_view line) {
    // Cleared first so that a failure is not reported with an error left over from an earlier
    // call.
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputc('\n', stdout) == EOF)
        outputFailed(errno);
}

void flushOutput() {
    errno = 0;
    // ferror also catches a write that failed earlier, even when this flush has nothing left to
    // do.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) outputFailed(errno);
}

// Bytes from 0x80 up count as plain, so UTF-8 names pass unchanged. For "a", tab, "b" the loop
// appends "a" and "\t", and the last append adds "b".
void appendEscaped(std::string& out, std::string_view text) {
    // Runs of plain bytes go out as one piece: most names hold nothing to escape.
    const auto plain = [](unsigned char b) { return b >= 0x20 && b != '\\' && b != 0x7f; };
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (plain(b)) continue;
        out.append(text.data() + from, i - from);
        from = i + 1;
        switch (b) {
        // The run before the zero byte is already appended, and returning here skips the final
        // append, so whatever follows the zero is dropped.
        case '\0': return;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: {
            // ESC, BEL and the like would act on the terminal that shows the output.
            static constexpr char kHex[] = "0123456789abcdef";
            // ESC is 0x1b: the high half gives '1', the low half 11 gives 'b', so the output is
            // \x1b. The array has no terminating zero, hence the explicit length 4.
            const char hex[4] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
            out.append(hex, 4);
        }
        }
    }
    out.append(text.data() + from, text.size() - from);
}

std::string escapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

// The flag is static, so the settings are read once per process, not per context. dataDir and
// tempDir must be set before the first call; later changes have no effect here.
void TCliContext::readSettings() {
    static bool done = false;
    if (done) return;
    done = true;
    TFolderOverrides overrides{dataDir, tempDir};
    TFrnSettings& s = frnSettings();
    readIniSettings(s, platform::programFolder(), overrides);
}

// Settings come first, then the run folder, the store, and the options last. A repeated call
// returns at once, so options changed in memory during the run are not loaded over.
void TCliContext::openStore() {
    static bool done = false;
    if (done) return;
    done = true;
    readSettings();
    // Every working file of the run goes into a locked folder of its own, which the end of the
    // program removes, and the next start does if this one is killed.
    openRunFolder();
    openSettingsStore();
    loadOptions();
    loadListOptions();
}

std::span<const TCliCommand* const> commands() {
    return kCommands;
}

const TCliCommand* findCommand(std::string_view name) {
    for (const TCliCommand* c : kCommands)
        if (c->name == name) return c;
    return nullptr;
}

bool wantsHelp(const TCliCommand& command, std::span<const std::string> args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
        // The added blanks make this a whole-word match. In "largest -n --help DIR" the "--help"
        // is skipped as the value of -n and no help is printed.
        if (!a.empty() && a[0] == '-' &&
            (" " + std::string(command.valueFlags)).find(" " + a + " ") != std::string::npos)
            ++i; // its value
    }
    return false;
}

void printUsage(const TCliCommand& command) {
    writeLine("usage: ferrant-cli " + std::string(command.usage));
}

} // namespace ferrant::cli
