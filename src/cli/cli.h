#pragma once
// What every ferrant-cli command shares: its context (global options and the engine's start-up
// steps), the command table entry, output to stdout and the way a command ends the program.

#include "cli/terminal_host.h"

#include <span>
#include <string>
#include <string_view>

namespace ferrant::cli {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNothingFound = 1;
inline constexpr int kExitFailure = 2;       // bad input or a failure
inline constexpr int kExitInterrupted = 130; // Ctrl-C, SIGTERM or SIGHUP: the output is partial

// Thrown to end the program with a code; main catches it after the stack has unwound, so that
// the settings store and temporary files are released on the way.
struct TCliExit {
    int code;
};

// Prints "ferrant-cli: <text>" on stderr and ends the program with kExitFailure.
[[noreturn]] void fail(const std::string& text);

// Writes line and a LF to stdout. A closed pipe ends the program quietly with kExitOk; any other
// write failure is reported and ends it with kExitFailure.
void writeLine(std::string_view line);
// Flushes stdout with the same handling.
void flushOutput();
// A value for one line of output: backslash, tab, LF and CR written as \\, \t, \n and \r, every
// other control byte (0x01-0x1f) and DEL as \xHH (two lower-case hexadecimal digits), so that
// every value stays on its line and in its field and nothing reaches the terminal as a control
// sequence. A NUL byte (the end marker a full name field carries) ends the value.
std::string escapeField(std::string_view text);
// The same, appended to out (no allocation of its own, for the rows of a long list).
void appendEscaped(std::string& out, std::string_view text);

struct TCliContext {
    TTerminalHost& host;
    std::string dataDir; // --data-dir, empty when not given
    std::string tempDir; // --temp-dir, empty when not given

    // The start-up steps of the program, each at most once: read frn.ini in the program's folder
    // and fix the two folders (the --data-dir and --temp-dir folders take precedence);
    // then open the settings store in the data folder and load the options and list options.
    void readSettings();
    void openStore();
};

struct TCliCommand {
    std::string_view name;
    std::string_view summary; // one line for --help
    std::string_view usage;   // the command's own --help text, after "usage: ferrant-cli "
    // Runs with the arguments after the command's name; answers the exit code.
    int (*run)(TCliContext& ctx, std::span<const std::string> args);
    // The command's flags that take a value, each followed by a blank ("-n --size "), so that a
    // value such as "--help" is not taken for a flag.
    std::string_view valueFlags = {};
};

// The command table, in the order --help lists it; nullptr when there is no such command.
std::span<const TCliCommand* const> commands();
const TCliCommand* findCommand(std::string_view name);

// True when args holds "--help" or "-h" as a flag: before a "--" and not as the value of one of
// the command's value flags.
bool wantsHelp(const TCliCommand& command, std::span<const std::string> args);
// Prints the usage of a command to stdout.
void printUsage(const TCliCommand& command);

// The value after a flag at args[i] (moving i on); ends the program when it is missing or empty.
const std::string& flagValue(const std::string& command, std::span<const std::string> args, std::size_t& i);

} // namespace ferrant::cli
