/*
 * Builds a TmySearch from options and search pages that a test can adjust, and keeps what the scan
 * delivers for later checks. A test sets the fields first; make() then constructs the scanner and
 * installs the callbacks, and run() does both that and the scan. Changes to the mode or the flags
 * after make() reach only the next scanner. Folder exclusions live in a process-wide list, so they
 * have to be added through the guard before the scanner is made.
 */
#pragma once
// A scanner wired the way a scanning worker wires it, recording what reaches each callback, for
// the scanner tests. Paths are recorded relative to the fixture root.

#include "core/engine/search.h"
#include "core/search/search_params.h"
#include "core/settings/options.h"
#include "core/support/recording_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace ferrant::test {

// Clears exclDirList when it goes, so that no test leaves exclusions for the next.
struct TExclDirGuard {
    TExclDirGuard() { std::memset(&exclDirList(), 0, sizeof(TDirList)); }
    ~TExclDirGuard() { std::memset(&exclDirList(), 0, sizeof(TDirList)); }
    // Adds one excluded folder (full path).
    void add(const std::string& path, bool subfolders) {
        TDirList& l = exclDirList();
        // The count is also the index of the first free place, so repeated calls append.
        const int n = dirListCount(l);
        setFixedText(l.paths[n], path);
        l.subdirs[n] = subfolders ? 1 : 0;
    }
};

struct TScanHarness {
    explicit TScanHarness(std::string rootFolder) : root(std::move(rootFolder)) {
        defaultOptions(opts);
        // Archives stay closed and empty files are kept unless a test asks otherwise, so a plain
        // run finds each file in the tree.
        opts.searchArchives = 0;
        opts.ignoreZeroLength = 0;
        setFixedText(easy->filePattern, "*");
        setFixedText(ext->filePatterns[0], "*");
    }

    void easyPattern(const std::string& p) {
        simple = true;
        setFixedText(easy->filePattern, p);
    }
    void extPatterns(std::initializer_list<const char*> patterns,
                     std::initializer_list<const char*> excluded = {}) {
        simple = false;
        int i = 0;
        for (const char* p : patterns)
            setFixedText(ext->filePatterns[i++], p);
        setFixedText(ext->filePatterns[i], "");
        i = 0;
        for (const char* p : excluded)
            setFixedText(ext->exclPatterns[i++], p);
        setFixedText(ext->exclPatterns[i], "");
    }

    // A path outside the root gets a leading "!", so it fails a comparison visibly. The root
    // itself becomes an empty string.
    std::string rel(const std::string& full) const {
        return full.compare(0, root.size(), root) == 0 ? full.substr(root.size()) : "!" + full;
    }

    // A scanner with the worker's callbacks: counting visits and folders, the page's filter,
    // and a found callback that records the entry.
    TmySearch& make() {
        // Replaces any earlier scanner, so references to that one become invalid. The records are
        // not cleared and go on growing.
        scanner = std::make_unique<TmySearch>(mode, opts, ext.get(), easy.get(), simple, single);
        TmySearch& s = *scanner;
        // The callbacks hold this, so the harness must not be moved while its scanner is in use.
        s.setCallbacks(
            [this, &s](const std::string& folder, std::string_view name) {
                s.visitedCount.add();
                visited.push_back(rel(folder) + std::string(name));
            },
            [this, &s](const std::string& folder) {
                s.folderCount.add();
                folders.push_back(rel(folder));
            },
            [&s](const FoundEntry& e) { return s.standardFilter(e); },
            [this, &s](const std::string& folder, const FoundEntry& e, TArchiveHdl* reader) {
                // Raised before the hook runs, so a hook that waits for a count of 3 acts on the
                // third entry.
                s.foundCount.add();
                // A member counts with its own size, not that of its archive; folders add nothing.
                if (!e.isFolder()) s.foundSize.add(e.inArchive ? e.member.memberSize : e.size);
                std::string path = rel(folder) + std::string(e.nameText());
                if (e.isFolder()) path += "/";
                if (e.inArchive)
                    path += "#" + std::string(reinterpret_cast<const char*>(e.member.memberPath + 1),
                                              e.member.memberPath[0]);
                // These three grow together, so one index describes the same entry in each.
                found.push_back(path);
                entries.push_back(e);
                readers.push_back(reader);
                if (onFoundHook) onFoundHook(s);
            });
        // Must follow setCallbacks, because installing a filter switches the gate off.
        if (gate) s.useNameGate();
        return s;
    }

    // Makes the scanner and scans root + folder.
    std::vector<std::string> run(const std::string& folder = "", bool withSubfolders = true) {
        TmySearch& s = make();
        s.scanFolder(root + folder, withSubfolders);
        return found;
    }

    const FoundEntry* entryOf(const std::string& path) const {
        for (std::size_t i = 0; i < found.size(); ++i)
            if (found[i] == path) return &entries[i];
        // A result other than null points into entries and is valid only until another entry is
        // recorded.
        return nullptr;
    }

    // Must end in a slash, since folder names are appended directly.
    std::string root;
    TRecordingHost host;
    TOptions opts{};
    std::unique_ptr<EasyPar> easy = std::make_unique<EasyPar>();
    std::unique_ptr<ExtPar> ext = std::make_unique<ExtPar>();
    TMode mode = TMode::Find;
    bool simple = true;
    bool single = false;
    bool gate = false;
    std::function<void(TmySearch&)> onFoundHook;
    // Declared after the options and pages, so it is destroyed before them.
    std::unique_ptr<TmySearch> scanner;
    std::vector<std::string> folders, visited, found;
    std::vector<FoundEntry> entries;
    std::vector<TArchiveHdl*> readers;
};

} // namespace ferrant::test
