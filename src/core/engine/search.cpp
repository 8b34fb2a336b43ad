#include "core/engine/search.h"

#include "core/engine/archive_hook.h"
#include "core/engine/name_gate.h"
#include "core/engine/scan_exclusions.h"
#include "core/engine/walk_ahead.h"
#include "core/host/ui_host.h"
#include "core/platform/dirlist.h"
#include "core/platform/text.h"
#include "core/search/search_params.h"

#include <cstring>

namespace ferrant {

// What one walk needs besides the scanner's fields: the prepared exclusions, the walk's decisions
// on folders and entries, the reused entries and, while an archive is listed, the archive's
// entry and folder. The folder decisions and the entry plans are taken on the walk's planner
// thread, whether to enter a subfolder also on its helper threads (a question that changes
// nothing); everything else on the scanning thread.
class TScanWalkState final : public TWalkRules {
public:
    explicit TScanWalkState(TmySearch& s);

    void prepare();
    void scanTop(const std::string& folder, bool withSubfolders);

    bool folderExcluded(const std::string& folder) override { return exclusions_.isExcluded(folder); }
    bool skipSubfolder(const std::string& folder, bool& shortReadIsEnd) const override;
    std::uint8_t plan(std::string_view name, bool isFolder) const override;

private:
    const TFolderExclusions::TMountKind* mountOf(const std::string& folder) const;
    void visitEntry(const TWalkChunk& chunk, const TWalkEntry& e);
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
    const TArchiveHook* hook_ = nullptr;
    bool mountsRead_ = false;

    // Taken from the options and the page record when a scan starts.
    bool skipHidden_ = false;
    bool skipZeroLength_ = false;
    bool textExclusionsOn_ = false;

    // The folder the scanning thread is in (trailing "/"), and where each level of it ends.
    std::string folder_;
    std::vector<std::size_t> levelEnds_;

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
    textExclusionsOn_ =
        s_.mode_ == TMode::Text && text != nullptr && text->hexMode == 0 && textExclusionCount(o) > 0;
    exclusions_.prepare(o, *s_.exclDirs_);
    if (!mountsRead_) {
        exclusions_.preparePseudoMounts();
        mountsRead_ = true;
    }
    hook_ = archiveHook();
    gate_.prepare(s_.fromSimplePage_, s_.easy_, s_.ext_);
}

void TScanWalkState::scanTop(const std::string& folder, bool withSubfolders) {
    folder_ = folder;
    if (folder_.empty() || folder_.back() != '/') folder_ += '/';
    const TFolderExclusions::TMountKind kind = exclusions_.kindOfStartFolder(folder_);
    if (kind.pseudo) return;
    realTop_ = platform::resolvedPath(folder_);
    if (!realTop_.empty() && realTop_.back() != '/') realTop_ += '/';
    if (realTop_ == folder_) realTop_.clear();
    topLength_ = folder_.size();

    // The walk hands out, in order, what the two passes over each folder meet: a folder's own
    // entries first, then for each of its entries in turn a look by the subfolder pass, which
    // enters the subfolders depth-first. The stop flag and the progress are looked at exactly
    // where those passes look at them.
    TWalkAhead walk(*this);
    if (s_.singleThread_ && s_.walkAhead_ > 0)
        walk.start(folder_, withSubfolders, kind.shortReadIsEnd, false, s_.walkAhead_);
    else
        walk.start(folder_, withSubfolders, kind.shortReadIsEnd, s_.singleThread_);
    while (const TWalkChunk* chunk = walk.next()) {
        for (const TWalkEvent& ev : chunk->events) {
            for (std::uint64_t i = 0; i < ev.passedEntries; ++i) {
                if (s_.stopped()) return;
                if (s_.singleThread_) {
                    progress();
                    uiHost().processEvents();
                }
            }
            switch (ev.kind) {
            case TWalkEvent::TKind::Folder:
                if (ev.depth == 0) {
                    levelEnds_.clear();
                } else {
                    folder_.resize(levelEnds_[ev.depth - 1]);
                    folder_.append(chunk->textOf(ev)).push_back('/');
                }
                levelEnds_.resize(ev.depth + 1);
                levelEnds_[ev.depth] = folder_.size();
                if (ev.any && s_.stopped()) return;
                if (!ev.excluded && s_.onFolder_) s_.onFolder_(folder_);
                break;
            case TWalkEvent::TKind::Entries:
                for (std::uint32_t i = ev.firstEntry; i < ev.endEntry; ++i) {
                    progress();
                    visitEntry(*chunk, chunk->entries[i]);
                    if (s_.stopped()) return;
                }
                break;
            case TWalkEvent::TKind::NotEntered:
                s_.notEnteredCount.add();
                if (s_.notEnteredCount == 1) {
                    std::lock_guard lock(s_.notEnteredMutex_);
                    s_.firstNotEntered_ = chunk->textOf(ev);
                }
                break;
            case TWalkEvent::TKind::Unreadable: {
                s_.unreadableCount.add();
                std::lock_guard lock(s_.notEnteredMutex_);
                if (s_.unreadableFolders_.size() < kKeptUnreadableFolders)
                    s_.unreadableFolders_.emplace_back(chunk->textOf(ev));
                break;
            }
            case TWalkEvent::TKind::End: break;
            }
        }
    }
}

const TFolderExclusions::TMountKind* TScanWalkState::mountOf(const std::string& folder) const {
    if (realTop_.empty()) return exclusions_.mountAt(folder);
    std::string key = realTop_;
    key.append(folder, topLength_);
    return exclusions_.mountAt(key);
}

bool TScanWalkState::skipSubfolder(const std::string& folder, bool& shortReadIsEnd) const {
    const TFolderExclusions::TMountKind* mount = mountOf(folder);
    if ((mount != nullptr && mount->pseudo) || exclusions_.isCoveredWithSubfolders(folder)) return true;
    if (mount != nullptr) shortReadIsEnd = mount->shortReadIsEnd;
    return false;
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

std::uint8_t TScanWalkState::plan(std::string_view name, bool isFolder) const {
    if (isFolder && s_.options_->searchFolderNames == 0) return kPlanSkip;
    if (skipHidden_ && name.front() == '.') return kPlanSkip;
    // The system attribute is never set here, so the system-file exclusion never applies.
    const bool archive = !isFolder && archiveCandidate(name);
    std::uint8_t flags = archive ? kPlanArchive : 0;
    if (textExclusionsOn_ && textExcluded(name)) {
        const bool exempt = archive && hook_->acceptsExtension(*s_.options_, s_.mode_, extensionOf(name));
        if (!exempt) return kPlanSkip;
        flags |= kPlanTextExcluded;
    }
    // The gate, like the filter, tests the whole name on disk.
    if (s_.nameGate_ && !archive && !gate_.passes(name))
        return kPlanVisitOnly; // the filter rejects this name whatever the metadata says
    return kPlanStat | flags;
}

void TScanWalkState::visitEntry(const TWalkChunk& chunk, const TWalkEntry& e) {
    const std::uint8_t kind = e.plan & kPlanKindMask;
    if (kind == kPlanSkip) return;
    const std::string_view name = chunk.nameOf(e);
    if (kind == kPlanVisitOnly) {
        if (s_.onVisit_) s_.onVisit_(folder_, name);
        return;
    }
    if (!e.statOk) return; // vanished or replaced since it was listed
    if (!e.isFolder && skipZeroLength_ && e.stat.size == 0) return;
    if (s_.onVisit_) s_.onVisit_(folder_, name);
    fillFoundEntry(entry_, name, e.isFolder, &e.stat);
    s_.entryStat_ = &e.stat;
    if ((e.plan & kPlanArchive) != 0) scanArchive(folder_, name);
    if ((e.plan & kPlanTextExcluded) != 0) {
        s_.entryStat_ = nullptr;
        return;
    }
    s_.wholeName_ = name;
    if (s_.onFilter_ && s_.onFilter_(entry_) && s_.onFound_) s_.onFound_(folder_, entry_, nullptr);
    s_.wholeName_ = {}; // the chunk's names go with it
    s_.entryStat_ = nullptr;
}

void TScanWalkState::scanArchive(const std::string& folder, std::string_view name) {
    // The real name, not an upper-cased one: names are case-sensitive here.
    archivePath_.assign(folder).append(name);
    archiveEntry_ = entry_;
    archiveFolder_ = folder;
    TArchiveHook::TListControl control;
    control.stop = &s_.stop_;
    hook_->listMembers(archivePath_, memberFn_, &control);
    if (control.listedInPart)
        s_.note("Archive listed only in part (it unpacks to far more than its size): " + archivePath_);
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

TmySearch::TmySearch(TMode mode, const TOptions& options, const ExtPar* ext, const EasyPar* easy,
                     bool fromSimplePage, bool singleThread)
    : options_(std::make_unique<TOptions>(options)), exclDirs_(std::make_unique<TDirList>(exclDirList())),
      ext_(ext), easy_(easy), mode_(mode), fromSimplePage_(fromSimplePage), singleThread_(singleThread) {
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
    notEnteredCount.set(0);
    unreadableCount.set(0);
    std::lock_guard lock(notEnteredMutex_);
    firstNotEntered_.clear();
    unreadableFolders_.clear();
}

void TmySearch::scanFolder(const std::string& folder, bool withSubfolders) {
    if (stopped()) return;
    walk_->prepare();
    walk_->scanTop(folder, withSubfolders);
}

bool TmySearch::entryIdentity(TListedId& id) const {
    if (entryStat_ == nullptr) return false;
    id.device = entryStat_->device;
    id.inode = entryStat_->inode;
    id.size = entryStat_->size;
    id.mtimeSeconds = entryStat_->mtimeSeconds;
    id.mtimeNanoseconds = entryStat_->mtimeNanoseconds;
    return true;
}

std::string_view TmySearch::wholeName(const FoundEntry& entry) const {
    const std::string_view field = entry.nameText();
    // A name cut at a character boundary keeps at least 197 of its 200 bytes.
    if (field.size() + 3 < kMaxNameLength || wholeName_.size() <= field.size()) return field;
    return platform::utf8Cut(wholeName_, kMaxNameLength) == field ? wholeName_ : field;
}

bool TmySearch::isExcludedFolder(const std::string& folder) const {
    TFolderExclusions exclusions;
    exclusions.prepare(*options_, *exclDirs_);
    std::string g = folder;
    if (g.empty() || g.back() != '/') g += '/';
    return exclusions.isExcluded(g);
}

} // namespace ferrant
