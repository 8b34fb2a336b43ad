// ferrant-cli: the headless front end of the Ferrant engine.
//
//   ferrant-cli [--data-dir DIR] [--temp-dir DIR] [--yes] COMMAND [ARGS...]

#include "cli/cli.h"
#include "cli/terminal_host.h"
#include "core/platform/files.h"
#include "core/platform/locale.h"
#include "core/platform/process.h"
#include "core/settings/frn_ini.h"
#include "core/settings/settings_store.h"
#include "core/version.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace ferrant::cli {
namespace {

void printHelp() {
    writeLine("usage: ferrant-cli [--data-dir DIR] [--temp-dir DIR] [--yes] [--] COMMAND [ARGS...]");
    writeLine("");
    writeLine("Global options come before the command; \"--\" ends them. After the command every");
    writeLine("argument belongs to the command, and the value of a flag is always taken as a value.");
    writeLine("");
    writeLine("Commands:");
    for (const TCliCommand* c : commands()) {
        std::string line = "  " + std::string(c->name);
        // Pads the name to a column of 14, with at least two blanks after it: "  find" grows from
        // 6 to 14 characters, while a name of 15 makes 17 and is padded to 19.
        line.resize(std::max<std::size_t>(line.size() + 2, 14), ' ');
        writeLine(line + std::string(c->summary));
    }
    writeLine("");
    writeLine("Options:");
    writeLine(
        "  --data-dir DIR  keep the settings store and parameter sets in DIR instead of the data folder");
    writeLine("  --temp-dir DIR  keep working files in DIR instead of the temporary folder");
    writeLine(
        "  --yes, -y       answer Yes to every question (the answer is No otherwise), except the one to");
    writeLine("                  replace an existing file: that takes the action flag --overwrite");
    writeLine("  --help, -h      show this help (COMMAND --help: the command's own)");
    writeLine("  --version       show the version");
    writeLine("");
    writeLine("All other settings come from frn.ini in the program's folder.");
    writeLine("Exit status: 0 success, 1 nothing found, 2 bad input or failure.");
}

// The folder of a --data-dir or --temp-dir value, absolute; ends the program when it is not one.
std::string folderOption(const std::string& option, const std::string& value) {
    // Tested first so that "--temp-dir=" is reported as a missing value and not as a folder that
    // does not exist. Unlike the target of --copy-to, the folder must exist already.
    if (value.empty()) fail(option + ": missing folder");
    if (!platform::isDirectory(value)) fail(option + ": no such folder: " + value);
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(value, ec).lexically_normal();
    return platform::withTrailingSlash(ec ? value : abs.string());
}

// Creates a file and deletes it again, because permission bits alone do not tell whether a write
// works, for example on a read-only mount.
void checkWritable(const std::string& option, const std::string& folder) {
    const std::string probe = platform::makeUniqueTempFile(folder, "FRN");
    if (probe.empty()) fail(option + ": cannot create files in: " + folder);
    platform::deleteFile(probe);
}

// Takes the global options from the front of args, up to the command or a "--" before it; what
// is left is the command and its arguments, which are never read as global options. Ends the
// program for --help and --version, and on errors.
std::vector<std::string> takeGlobalOptions(std::vector<std::string> args, TCliContext& ctx) {
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An empty argument ends the options as well, and is then looked up as a command name.
        if (a.empty() || a[0] != '-') break; // the command
        if (a == "--") {
            ++i;
            break;
        }
        std::string name = a, value;
        const auto eq = a.find('=');
        // Only long options are split, at the first "=": "--data-dir=/x=y" gives the value "/x=y",
        // while "-y=1" stays whole and is refused as unknown.
        const bool inlineValue = a.rfind("--", 0) == 0 && eq != std::string::npos;
        if (inlineValue) name = a.substr(0, eq), value = a.substr(eq + 1);
        if (name == "--data-dir" || name == "--temp-dir") {
            if (!inlineValue) {
                if (i + 1 >= args.size()) fail(name + ": missing folder");
                // The next argument is taken whatever it looks like, even with a leading dash.
                // Moving i here keeps the loop from reading the value as an option.
                value = args[++i];
            }
            (name == "--data-dir" ? ctx.dataDir : ctx.tempDir) = folderOption(name, value);
        } else if (a == "--yes" || a == "-y") {
            // This option and those below are compared with the whole argument, so "--yes=1" is an
            // unknown option.
            ctx.host.setAnswerYes(true);
        } else if (a == "--help" || a == "-h") {
            printHelp();
            // Thrown rather than ending the process here, so that main still releases the settings
            // store and the temporary folders.
            throw TCliExit{kExitOk};
        } else if (a == "--version") {
            writeLine(std::string("ferrant-cli ") + versionText());
            throw TCliExit{kExitOk};
        } else {
            fail("unknown option: " + a + " (global options come before the command; try --help)");
        }
    }
    return std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
}

// Failures leave this function as exceptions, and main turns them into the exit status. The
// returned value is the command's own status.
int run(int argc, char** argv, TTerminalHost& host) {
    TCliContext ctx{host, {}, {}};
    std::vector<std::string> args = takeGlobalOptions(std::vector<std::string>(argv + 1, argv + argc), ctx);
    if (args.empty()) fail("no command given (try --help)");
    const TCliCommand* command = findCommand(args[0]);
    if (!command) fail("unknown command: " + args[0] + " (try --help)");
    // A view into args, which must stay unchanged until the command returns. With no arguments
    // after the command it is empty.
    const std::span<const std::string> commandArgs(args.data() + 1, args.size() - 1);
    // Help is answered before the folder is probed, so it works with a --temp-dir that cannot be
    // written and creates no file there.
    if (wantsHelp(*command, commandArgs)) {
        printUsage(*command);
        return kExitOk;
    }
    // Probed before the command starts, so an unusable folder is reported at once and not in the
    // middle of a long search.
    if (!ctx.tempDir.empty()) checkWritable("--temp-dir", ctx.tempDir);
    return command->run(ctx, commandArgs);
}

} // namespace
} // namespace ferrant::cli

int main(int argc, char** argv) {
    using namespace ferrant;
    // Comes before anything that opens a file: if descriptor 0, 1 or 2 were closed, the next open
    // would get that number, and output meant for the terminal would go into that file.
    platform::ensureStandardDescriptors();
    platform::ignoreBrokenPipe();
    platform::ignoreFileSizeSignal();
    platform::raiseOpenFileLimit();
    platform::reserveDescriptorTable();
    platform::initLocale();
    cli::TTerminalHost host;
    // The host is a local of main and is registered by address, so it must be unregistered before
    // main returns.
    setUiHost(&host);
    int code = cli::kExitFailure;
    try {
        code = cli::run(argc, argv, host);
        cli::flushOutput();
    } catch (const cli::TCliExit& e) {
        // The normal way out for --help and --version too, so the status carried here may be
        // success.
        code = e.code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ferrant-cli: %s\n", e.what());
        code = cli::kExitFailure;
    }
    // Placed after the handlers so that the release happens on success, early exit and reported
    // errors alike, and while the host is still registered.
    releaseSettingsStore();
    releaseTempFolders();
    setUiHost(nullptr);
    return code;
}
