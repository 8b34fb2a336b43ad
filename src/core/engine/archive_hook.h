#pragma once
// The seam between the folder scanner and the archive reader. The scanner asks the installed hook
// whether a file is worth opening as an archive and has it list the members; without a hook no
// file is an archive and the scanner treats every file as an ordinary file.
//
// The archive side installs its hook with setArchiveHook (for instance from a static object in
// an engine source file that adapts TArchiveHdl), so that the scanner compiles and runs without
// archive support. The hook must be installed before a scan starts and stay alive while scans
// run; it is used by several scanning threads at once, so its operations must be thread-safe
// (each call makes its own reader).

#include "core/engine/found_entry.h"
#include "core/host/modes.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace ferrant {

class TArchiveHdl; // the archive reader of the archive layer
struct TOptions;

class TArchiveHook {
public:
    // Called once per member, in archive order, on the thread that called listMembers. member is
    // the zero-filled member block as the reader filled it. Clearing goOn makes the reader stop
    // listing: no further member is reported.
    using TMemberFn = std::function<void(TArchiveHdl* reader, const TMemberBlock& member, bool& goOn)>;

    virtual ~TArchiveHook() = default;
    // True when the reader accepts the extension ext (with its dot, as it stands in the name, any
    // case) for the job mode, by the archive choice of options.
    virtual bool acceptsExtension(const TOptions& options, TMode mode, std::string_view ext) const = 0;
    // What a scanner hands to a listing besides the callback, and learns from it.
    struct TListControl {
        // Polled while the archive is read, inside a member's data too (may be nullptr): once set,
        // the listing ends within a fraction of a second.
        const std::atomic<bool>* stop = nullptr;
        // Set when the listing ended early because the archive unpacked to far more than its
        // size allows (a bomb); the members reported until then stand.
        bool listedInPart = false;
    };

    // Makes a reader for the file at path. When the reader recognises path as an archive it can
    // read, lists the members through onMember and answers true; otherwise answers false and
    // reports nothing. The reader is freed before the call returns, in every case. control may
    // be nullptr.
    virtual bool listMembers(const std::string& path, const TMemberFn& onMember,
                             TListControl* control = nullptr) const = 0;
};

// The installed hook, or nullptr when none is.
const TArchiveHook* archiveHook();
// Installs hook (nullptr removes it). The caller keeps ownership.
void setArchiveHook(const TArchiveHook* hook);

} // namespace ferrant
