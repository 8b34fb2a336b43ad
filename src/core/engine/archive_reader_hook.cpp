#include "core/engine/archive_reader_hook.h"

#include "core/archives/archive_hdl.h"
#include "core/archives/archive_types.h"
#include "core/engine/archive_hook.h"

namespace ferrant {
namespace {

// Stateless: every listing makes its own reader, so scanning threads may share the one hook.
class TArchiveReaderHook final : public TArchiveHook {
public:
    bool acceptsExtension(const TOptions& options, TMode mode, std::string_view ext) const override {
        return AcceptsExtension(mode, ext, options);
    }

    bool listMembers(const std::string& path, const TMemberFn& onMember,
                     TListControl* control) const override {
        TArchiveHdl* self = nullptr;
        TArchiveHdl reader(
            path, [&](const TMemberBlock& member, bool& goOn) { onMember(self, member, goOn); },
            control ? control->stop : nullptr);
        self = &reader;
        if (!reader.IsArchive()) return false;
        // Read errors part way are not shown: the members reported until then stand.
        reader.ListMembers();
        if (control) control->listedInPart = reader.ListedInPart();
        return true;
    }
};

const TArchiveReaderHook gReaderHook;

[[maybe_unused]] const bool gInstalled = (installArchiveReader(), true);

} // namespace

void installArchiveReader() {
    setArchiveHook(&gReaderHook);
}

} // namespace ferrant
