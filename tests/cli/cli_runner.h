#pragma once
// Runs the real ferrant-cli for end-to-end tests: a shell command line with every argument quoted,
// stdout and stderr caught in files, and the exit status. TCliSandbox points HOME,
// XDG_CONFIG_HOME and TMPDIR (and unsets XDG_DATA_HOME) of this process (and so of every child) at folders of
// a fresh fixture tree, so that no run touches the user's folders.

#include "core/support/env_var.h"
#include "core/support/fixture_tree.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ferrant::test {

struct TCliResult {
    int exitCode = -1;
    std::string out;
    std::string err;

    std::vector<std::string> outLines() const {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

// text in single quotes for sh.
inline std::string shellQuote(const std::string& text) {
    std::string q = "'";
    for (const char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The tab-separated fields of an output line (one empty field for an empty line).
inline std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// folder + name of every row of find's output, in output order, relative to root where the row
// lies below it.
inline std::vector<std::string> foundPaths(const TCliResult& r, const std::string& root) {
    std::vector<std::string> out;
    for (const auto& line : r.outLines()) {
        auto f = splitTabs(line);
        if (f.size() < 7) continue;
        std::string path = f[5] + f[6];
        out.push_back(path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path);
    }
    return out;
}

class TCliSandbox {
public:
    TCliSandbox()
        : home(tree.addFolder("home")), config(tree.addFolder("config")), tmp(tree.addFolder("tmp")),
          data(tree.addFolder("data")), work(tree.addFolder("work")), capture_(tree.addFolder(".capture")) {}
    TCliSandbox(const TCliSandbox&) = delete;
    TCliSandbox& operator=(const TCliSandbox&) = delete;

    // Runs exe (ferrant-cli unless given) with args; shellTail is appended to the command line
    // as it is (for example "| head -1").
    TCliResult run(const std::vector<std::string>& args, const std::string& exe = FERRANT_CLI_PATH) const {
        std::string cmd = shellQuote(exe);
        for (const std::string& a : args)
            cmd += " " + shellQuote(a);
        return runShell(cmd);
    }
    // Runs a shell command whose stdout and stderr are caught; "$?" of the last command is the
    // exit code.
    TCliResult runShell(const std::string& command) const {
        const std::string out = capture_ + "out", err = capture_ + "err", rc = capture_ + "rc";
        const std::string line = "cd " + shellQuote(work) + " && { " + command + " ; } >" + shellQuote(out) +
                                 " 2>" + shellQuote(err) + "; echo $? >" + shellQuote(rc);
        TCliResult r;
        if (std::system(line.c_str()) != 0) return r;
        r.out = readFile(out);
        r.err = readFile(err);
        r.exitCode = std::atoi(readFile(rc).c_str());
        return r;
    }

    TFixtureTree tree;
    const std::string home, config, tmp, data, work;

private:
    std::string capture_;
    // Set after the folders exist; put back, last first, before the tree goes.
    TEnvVar homeVar_{"HOME", home};
    TEnvVar configVar_{"XDG_CONFIG_HOME", config};
    TEnvVar tmpVar_{"TMPDIR", tmp};
    // The trash of a delete goes below HOME, never into the user's own.
    TEnvVar dataHomeVar_{"XDG_DATA_HOME", nullptr};
};

// A tmpfs of the given size mounted on folder for the object's life, where this user may mount
// one (mounted() tells); unmounted before the folder's tree goes.
class TTmpfsMount {
public:
    TTmpfsMount(const TCliSandbox& box, std::string folder, const std::string& size)
        : box_(box), folder_(std::move(folder)) {
        mounted_ =
            box_.runShell("mount -t tmpfs -o size=" + size + " tmpfs " + shellQuote(folder_) + " 2>/dev/null")
                .exitCode == 0;
    }
    ~TTmpfsMount() {
        if (mounted_) box_.runShell("umount " + shellQuote(folder_));
    }
    TTmpfsMount(const TTmpfsMount&) = delete;
    TTmpfsMount& operator=(const TTmpfsMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    const TCliSandbox& box_;
    std::string folder_;
    bool mounted_ = false;
};

} // namespace ferrant::test
