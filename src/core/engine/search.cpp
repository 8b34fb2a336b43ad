#include "core/engine/search.h"

#include "core/engine/archive_hook.h"
#include "core/engine/name_gate.h"
#include "core/engine/scan_exclusions.h"
#include "core/host/ui_host.h"
#include "core/platform/dirlist.h"
#include "core/platform/text.h"
#include "core/search/search_params.h"

#include <cstring>

namespace ferrant {

// One level of the walk: its enumeration and its folder path (trailing "/"). Levels are kept
// for the whole life of the scanner, so their buffers and texts are allocated once per depth.
struct TScanLevel {
    TmyFindFile find;
    std::string folder;
    bool any = false;            // the enumeration came back with an entry
    bool shortReadIsEnd = false; // of the file system that holds the folder
};

// What one walk needs besides the scanner's fields: the prepared exclusions, the levels, the
// reused entries and, while an archive is listed, the archive's entry and folder.
class TScanWalkState {
public:
    explicit TScanWalkState(TmySearch& s);

    void prepare();
    void scanTop(const std::string& folder, bool withSubfolders);

private:
    TScanLevel& level(std::size_t depth);
    const TFolderExclusions::TMountKind* mountOf(const std::string& folder);
    void scanLevel(std::size_t depth, bool withSubfolders);
    void visitEntry(TScanLevel& level);
    bool textExcluded(std::string_view name) const;
    bool archiveCandidate(std::string_view name) const;
    void scanArchive(const std::string& folder, std::string_view name);
    void onMember(TArchiveHdl* reader, const TMemberBlock& member, bool& goOn);
    void progress() const {
        if (s_.singleThread_ && s_.onProgress_) s_.onProgress_();
    }

    TmySearch& s_;
    TFolderExclusions exclusions_;
    TNameGate gate_;
    std::vector<std::unique_ptr<TScanLevel>> levels_;
    const TArchiveHook* hook_ = nullptr;
    bool mountsRead_ = false;

    // Taken from the options and the page record when a scan starts.
    bool skipHidden_ = false;
    bool skipZeroLength_ = false;
    bool textExclusionsOn_ = false;

    FoundEntry entry_{};
    FoundEntry memberEntry_{};
    FoundEntry combined_{};
    FoundEntry archiveEntry_{};
    std::string archiveFolder_;
    std::string archivePath_;
    TArchiveHook::TMemberFn memberFn_;

    // The mount table names real paths. A start folder reached through a link (or written with
    // "..") walks under another name: its real path, followed by the part below the start folder,
    // is what the mount table is asked about. Empty when the start folder is its own real path.
    std::string realTop_;
    std::size_t topLength_ = 0;
    std::string mountKey_;
};

namespace {

// The size filter of an extended search that asks for empty files keeps them although the
// options ignore zero-length files.
bool sizeFilterWantsEmptyFiles(const ExtPar& ext) {
    if (ext.sizeKind == 1 && ext.sizeCompare == 0 && ext.sizeValue == 0) return true;
    if (ext.sizeKind == 1 && ext.sizeCompare == 2 && ext.sizeValue == 1) return true;
    return ext.sizeKind == 2 && ext.sizeFrom == 0;
}

const TextPar* runningTextPar(const TmySearch& s, const EasyPar* easy, const ExtPar* ext) {
    if (s.fromSimplePage()) return easy ? &easy->textPar : nullptr;
    return ext ? &ext->textPar : nullptr;
}

std::string_view extensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

bool isExeExtension(std::string_view ext) {
    return ext.size() == 4 && ext[0] == '.' && (ext[1] | 0x20) == 'e' && (ext[2] | 0x20) == 'x' &&
           (ext[3] | 0x20) == 'e';
}

} // namespace

TScanWalkState::TScanWalkState(TmySearch& s) : s_(s) {
    memberFn_ = [this](TArchiveHdl* reader, const TMemberBlock& m, bool& goOn) { onMember(reader, m, goOn); };
}

void TScanWalkState::prepare() {
    const TOptions& o = *s_.options_;
    const bool extPage = !s_.fromSimplePage_ && s_.ext_ != nullptr;
    skipHidden_ = o.excludeHidden != 0 && !(extPage && s_.ext_->attrHidden != 0);
    skipZeroLength_ = o.ignoreZeroLength != 0 && !(extPage && sizeFilterWantsEmptyFiles(*s_.ext_));
    const TextPar* text = runningTextPar(s_, s_.easy_, s_.ext_);
    textExclusionsOn_ = s_.mode_ == 3 && text != nullptr && text->hexMode == 0 && textExclusionCount(o) > 0;
    exclusions_.prepare(o);
    if (!mountsRead_) {
        exclusions_.preparePseudoMounts();
        mountsRead_ = true;
    }
    hook_ = archiveHook();
    gate_.prepare(s_.fromSimplePage_, s_.easy_, s_.ext_);
}

TScanLevel& TScanWalkState::level(std::size_t depth) {
    while (levels_.size() <= depth)
        levels_.push_back(std::make_unique<TScanLevel>());
    return *levels_[depth];
}

void TScanWalkState::scanTop(const std::string& folder, bool withSubfolders) {
    TScanLevel& top = level(0);
    top.folder = folder;
    if (top.folder.empty() || top.folder.back() != '/') top.folder += '/';
    const TFolderExclusions::TMountKind kind = exclusions_.kindOfStartFolder(top.folder);
    if (kind.pseudo) return;
    realTop_ = platform::resolvedPath(top.folder);
    if (!realTop_.empty() && realTop_.back() != '/') realTop_ += '/';
    if (realTop_ == top.folder) realTop_.clear();
    topLength_ = top.folder.size();
    top.shortReadIsEnd = kind.shortReadIsEnd;
    top.any = top.find.findFirst(top.folder, top.shortReadIsEnd);
    scanLevel(0, withSubfolders);
    top.find.findClose();
}

const TFolderExclusions::TMountKind* TScanWalkState::mountOf(const std::string& folder) {
    if (realTop_.empty()) return exclusions_.mountAt(folder);
    mountKey_.assign(realTop_).append(folder, topLength_);
    return exclusions_.mountAt(mountKey_);
}

// The folder of levels_[depth] is open and its first entry current (or it came back empty).
void TScanWalkState::scanLevel(std::size_t depth, bool withSubfolders) {
    TScanLevel& lv = level(depth);
    const bool any = lv.any;
    bool excluded = false;
    if (any) {
        if (s_.stopped()) return;
        excluded = exclusions_.isExcluded(lv.folder);
    }
    if (!excluded) {
        if (s_.onFolder_) s_.onFolder_(lv.folder);
        for (bool more = any; more; more = lv.find.findNext()) {
            progress();
            visitEntry(lv);
            if (s_.stopped()) return;
        }
    }
    if (!withSubfolders) return;
    for (bool more = lv.find.findAgain(); more; more = lv.find.findNext()) {
        if (s_.stopped()) return;
        if (s_.singleThread_) {
            progress();
            uiHost().processEvents();
        }
        if (!lv.find.isDir()) continue;
        TScanLevel& child = level(depth + 1);
        child.folder.assign(lv.folder).append(lv.find.name()).push_back('/');
        const TFolderExclusions::TMountKind* mount = mountOf(child.folder);
        if ((mount != nullptr && mount->pseudo) || exclusions_.isCoveredWithSubfolders(child.folder))
            continue;
        child.shortReadIsEnd = mount != nullptr ? mount->shortReadIsEnd : lv.shortReadIsEnd;
        child.any = child.find.findFirstAt(lv.find, lv.find.name(), child.shortReadIsEnd);
        scanLevel(depth + 1, true);
        child.find.findClose();
    }
}

bool TScanWalkState::textExcluded(std::string_view name) const {
    const TOptions& o = *s_.options_;
    for (int i = 0; i < kTextExclusionSlots; ++i) {
        const std::string_view pattern = fixedText(o.textExclusions[i]);
        if (pattern.empty()) break;
        if (matchesMask(pattern, name)) return true;
    }
    return false;
}

bool TScanWalkState::archiveCandidate(std::string_view name) const {
    if (hook_ == nullptr || s_.options_->searchArchives == 0) return false;
    const std::string_view ext = extensionOf(name);
    return isExeExtension(ext) || hook_->acceptsExtension(*s_.options_, s_.mode_, ext);
}

void TScanWalkState::visitEntry(TScanLevel& lv) {
    TmyFindFile& f = lv.find;
    const bool isDir = f.isDir();
    if (isDir && s_.options_->searchFolderNames == 0) return;
    const std::string_view name = f.name();
    if (skipHidden_ && name.front() == '.') return;
    // The system attribute is never set here, so the system-file exclusion never applies.
    const bool archive = !isDir && archiveCandidate(name);
    bool excludedByText = false;
    if (textExclusionsOn_ && textExcluded(name)) {
        excludedByText = true;
        const bool exempt = archive && hook_->acceptsExtension(*s_.options_, s_.mode_, extensionOf(name));
        if (!exempt) return;
    }
    // The gate, like the filter, tests the whole name on disk.
    if (s_.nameGate_ && !archive && !gate_.passes(name)) {
        // The filter rejects this name whatever the metadata says: do not read it.
        if (s_.onVisit_) s_.onVisit_(lv.folder, name);
        return;
    }
    if (!f.readStat()) return; // vanished or replaced since it was listed
    if (!isDir && skipZeroLength_ && f.stat().size == 0) return;
    if (s_.onVisit_) s_.onVisit_(lv.folder, name);
    f.fillEntry(entry_);
    if (archive) scanArchive(lv.folder, name);
    if (excludedByText) return;
    s_.wholeName_ = name;
    if (s_.onFilter_ && s_.onFilter_(entry_) && s_.onFound_) s_.onFound_(lv.folder, entry_, nullptr);
    s_.wholeName_ = {}; // the listing's buffer moves on
}

void TScanWalkState::scanArchive(const std::string& folder, std::string_view name) {
    // The real name, not an upper-cased one: names are case-sensitive here.
    archivePath_.assign(folder).append(name);
    archiveEntry_ = entry_;
    archiveFolder_ = folder;
    TArchiveHook::TListControl control;
    control.stop = &s_.stop_;
    hook_->listMembers(archivePath_, memberFn_, &control);
    if (control.listedInPart) s_.note("Archive listed only in part (it unpacks to far more than its size): " + archivePath_);
}

void TScanWalkState::onMember(TArchiveHdl* reader, const TMemberBlock& member, bool& goOn) {
    if (s_.stopped()) {
        goOn = false;
        return;
    }
    goOn = true;
    const std::size_t len =
        member.memberPath[0] <= kMaxMemberPathLength ? member.memberPath[0] : kMaxMemberPathLength;
    const std::string_view path(reinterpret_cast<const char*>(member.memberPath + 1), len);
    if (path.empty() || path.back() == '/' || (member.memberAttributes & kAttrDirectory) != 0) return;
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    setShortString(memberEntry_.name, sizeof memberEntry_.name, kMaxNameLength, name);
    memberEntry_.size = member.memberSize;
    memberEntry_.date = member.memberDate;
    memberEntry_.attributes = member.memberAttributes;
    memberEntry_.inArchive = 0;
    s_.wholeName_ = name;
    const bool match = s_.onFilter_ && s_.onFilter_(memberEntry_);
    s_.wholeName_ = {};
    if (!match) return;
    progress();
    std::memcpy(&combined_, &archiveEntry_, offsetof(FoundEntry, inArchive));
    combined_.inArchive = 1;
    combined_.member = member;
    s_.wholeName_ = std::string_view(archivePath_).substr(archiveFolder_.size());
    if (s_.onFound_) s_.onFound_(archiveFolder_, combined_, reader);
    s_.wholeName_ = {};
}

// --- TmySearch ----------------------------------------------------------------------------

TmySearch::TmySearch(int mode, const TOptions& options, const ExtPar* ext, const EasyPar* easy,
                     bool fromSimplePage, bool singleThread)
    : options_(std::make_unique<TOptions>(options)), ext_(ext), easy_(easy), mode_(mode),
      fromSimplePage_(fromSimplePage), singleThread_(singleThread) {
    walk_ = std::make_unique<TScanWalkState>(*this);
}

TmySearch::~TmySearch() = default;

void TmySearch::setCallbacks(TVisitFn onVisit, TFolderFn onFolder, TFilterFn onFilter, TFoundFn onFound) {
    if (onVisit) onVisit_ = std::move(onVisit);
    if (onFolder) onFolder_ = std::move(onFolder);
    if (onFilter) {
        onFilter_ = std::move(onFilter);
        nameGate_ = false;
    }
    if (onFound) onFound_ = std::move(onFound);
}

void TmySearch::useNameGate(bool on) {
    nameGate_ = on;
}

void TmySearch::note(const std::string& text) const {
    const auto show = [&text] {
        TUiHost& host = uiHost();
        host.progressSetStatus(text);
        host.progressSetInfo(text);
    };
    if (singleThread_)
        show();
    else
        uiHost().runOnUiThreadAndWait(show);
}

void TmySearch::resetCounters() {
    foundCount.set(0);
    foundSize.set(0);
    visitedCount.set(0);
    folderCount.set(0);
}

void TmySearch::scanFolder(const std::string& folder, bool withSubfolders) {
    if (stopped()) return;
    walk_->prepare();
    walk_->scanTop(folder, withSubfolders);
}

std::string_view TmySearch::wholeName(const FoundEntry& entry) const {
    const std::string_view field = entry.nameText();
    // A name cut at a character boundary keeps at least 197 of its 200 bytes.
    if (field.size() + 3 < kMaxNameLength || wholeName_.size() <= field.size()) return field;
    return platform::utf8Cut(wholeName_, kMaxNameLength) == field ? wholeName_ : field;
}

bool TmySearch::isExcludedFolder(const std::string& folder) const {
    TFolderExclusions exclusions;
    exclusions.prepare(*options_);
    std::string g = folder;
    if (g.empty() || g.back() != '/') g += '/';
    return exclusions.isExcluded(g);
}

} // namespace ferrant
