#include "core/duplicates/member_contents.h"

#include "core/archives/member_pass.h"
#include "core/duplicates/name_rule.h"
#include "core/lists/found_record.h"
#include "core/lists/vlm.h"
#include "core/platform/cpus.h"
#include "core/platform/files.h"
#include "core/platform/thread_crew.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ferrant {
namespace {

TFoundRecord recordAt(TVLM& list, std::int64_t row, bool& ok) {
    TFoundRecord rec{};
    const std::uint8_t* p = list.Get(row);
    ok = p != nullptr;
    if (ok) std::memcpy(&rec, p, sizeof rec);
    return rec;
}

// What one pass saw of one member path. As the extraction of that one member counts, the path is
// readable when exactly one member of it came out whole and no later one of it broke off.
struct TPathSeen {
    std::vector<std::uint32_t> members; // the members of that path wanted from this archive
    std::vector<std::int64_t> sizes;    // their sizes
    std::vector<TKnownContent> contents;
    std::vector<std::int64_t> offsets;
    int whole = 0;
    bool present = false;
    bool readable() const { return whole == 1 && present; }
};

// What the two passes share: the paths wanted of one archive and what came of them.
class TPassSink : public TMemberSink {
public:
    TPassSink(const std::function<bool()>& stopped, const std::function<void()>* tick)
        : stopped_(stopped), tick_(tick) {}
    std::unordered_map<std::string, TPathSeen> paths;
    void want(const std::string& path, std::uint32_t id, std::int64_t size) {
        TPathSeen& seen = paths[path];
        seen.members.push_back(id);
        seen.sizes.push_back(size);
    }
    std::unordered_set<std::string> wanted() const {
        std::unordered_set<std::string> out;
        for (const auto& [path, seen] : paths)
            out.insert(path);
        return out;
    }
    bool tick() override {
        if (tick_) (*tick_)();
        return !stopped_();
    }

protected:
    TPathSeen* current_ = nullptr;
    void seenEnd(bool complete) {
        if (complete) ++current_->whole;
        current_->present = complete;
    }

private:
    const std::function<bool()>& stopped_;
    const std::function<void()>* tick_;
};

class THashSink : public TPassSink {
public:
    using TPassSink::TPassSink;
    void begin(const std::string& path) override {
        current_ = &paths[path];
        hashers_.clear();
        for (std::int64_t size : current_->sizes)
            hashers_.push_back(std::make_unique<TContentHasher>(size));
    }
    bool data(const void* bytes, std::size_t n) override {
        for (auto& h : hashers_)
            h->update(bytes, n);
        return true;
    }
    void end(bool complete) override {
        seenEnd(complete);
        if (!complete) return;
        current_->contents.clear();
        for (auto& h : hashers_)
            current_->contents.push_back(h->finish());
    }

private:
    std::vector<std::unique_ptr<TContentHasher>> hashers_;
};

// Writes each wanted member into a stretch of the spill file taken for it as it begins.
class TCopySink : public TPassSink {
public:
    TCopySink(const platform::TRawFile& spill, std::atomic<std::int64_t>& spillEnd,
              const std::function<bool()>& stopped, const std::function<void()>* tick)
        : TPassSink(stopped, tick), spill_(spill), spillEnd_(spillEnd) {}
    void begin(const std::string& path) override {
        current_ = &paths[path];
        current_->offsets.clear();
        // A later member of the path gets a stretch of its own.
        for (std::int64_t size : current_->sizes)
            current_->offsets.push_back(spillEnd_.fetch_add(size));
        at_ = 0;
        failed_ = false;
    }
    bool data(const void* bytes, std::size_t n) override {
        const auto len = static_cast<std::int64_t>(n);
        for (std::size_t k = 0; k < current_->sizes.size() && !failed_; ++k)
            failed_ =
                at_ + len > current_->sizes[k] || spill_.writeAt(bytes, n, current_->offsets[k] + at_) != len;
        at_ += len;
        return !failed_;
    }
    void end(bool complete) override {
        for (std::int64_t size : current_->sizes)
            failed_ = failed_ || at_ != size;
        seenEnd(complete && !failed_);
    }

private:
    const platform::TRawFile& spill_;
    std::atomic<std::int64_t>& spillEnd_;
    std::int64_t at_ = 0;
    bool failed_ = false;
};

} // namespace

TMemberContents::~TMemberContents() {
    clear();
}

void TMemberContents::clear() {
    spill_.close();
    if (!spillName_.empty()) platform::deleteFile(spillName_);
    spillName_.clear();
    spillEnd_ = 0;
    members_.clear();
    archives_.clear();
    archiveMembers_.clear();
    runs_.clear();
    from_ = -1;
}

const TMemberContents::TMember* TMemberContents::member(std::int64_t row) const {
    auto it = std::lower_bound(members_.begin(), members_.end(), row,
                               [](const TMember& m, std::int64_t r) { return m.row < r; });
    return it != members_.end() && it->row == row ? &*it : nullptr;
}

const std::vector<std::int32_t>* TMemberContents::buckets(std::int64_t first) const {
    auto it = runs_.find(first);
    return it == runs_.end() ? nullptr : &it->second.buckets;
}

bool TMemberContents::copyOf(std::int64_t row, std::int64_t& offset, std::int64_t& length) const {
    const TMember* m = member(row);
    if (!m || m->copyAt < 0) return false;
    offset = m->copyAt;
    length = m->size;
    return true;
}

void TMemberContents::releaseRun(std::int64_t first) {
    auto run = runs_.find(first);
    if (run != runs_.end()) run->second.buckets = {};
}

bool TMemberContents::prepare(TVLM& list, std::int64_t first, std::int64_t count,
                              const std::string& tempFolder, const std::atomic<bool>* stop,
                              const std::function<bool()>& stopped, const std::function<void()>& tick) {
    clear();
    findRuns(list, first, count);
    eachArchive(false, tick, [&](std::uint32_t a, const std::function<void()>* ownTick) {
        THashSink sink(stopped, ownTick);
        for (std::uint32_t id : archiveMembers_[a])
            sink.want(members_[id].path, id, members_[id].size);
        readWantedMembers(archives_[a], sink.wanted(), sink, stop);
        for (const auto& [path, seen] : sink.paths)
            for (std::size_t k = 0; k < seen.members.size(); ++k)
                members_[seen.members[k]].content = seen.readable() ? seen.contents[k] : TKnownContent{};
    });
    if (stopped() || !bucketRuns(list, stopped)) {
        clear();
        return false;
    }
    spillName_ = platform::makeUniqueTempFile(tempFolder, "FRN");
    if (!spillName_.empty() && spill_.open(spillName_, platform::TRawFile::Mode::ReadWrite)) {
        eachArchive(true, tick, [&](std::uint32_t a, const std::function<void()>* ownTick) {
            TCopySink sink(spill_, spillEnd_, stopped, ownTick);
            for (std::uint32_t id : archiveMembers_[a])
                if (members_[id].wanted) sink.want(members_[id].path, id, members_[id].size);
            readWantedMembers(archives_[a], sink.wanted(), sink, stop);
            for (const auto& [path, seen] : sink.paths)
                for (std::size_t k = 0; k < seen.members.size() && seen.readable(); ++k)
                    members_[seen.members[k]].copyAt = seen.offsets[k];
        });
    }
    if (stopped()) {
        clear();
        return false;
    }
    from_ = first;
    return true;
}

template <class TPass>
void TMemberContents::eachArchive(bool copies, const std::function<void()>& tick, TPass pass) {
    std::vector<std::uint32_t> todo;
    for (std::uint32_t a = 0; a < archives_.size(); ++a) {
        const auto& ids = archiveMembers_[a];
        if (!copies ||
            std::any_of(ids.begin(), ids.end(), [&](std::uint32_t id) { return members_[id].wanted; }))
            todo.push_back(a);
    }
    (copies ? copyPasses_ : hashPasses_) += static_cast<std::int64_t>(todo.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&](const std::function<void()>* ownTick) {
        for (std::size_t k; (k = next.fetch_add(1)) < todo.size();)
            pass(todo[k], ownTick);
    };
    const std::size_t helpers =
        std::min<std::size_t>(std::min(4u, platform::usableCpus()) - 1, todo.empty() ? 0 : todo.size() - 1);
    platform::TThreadCrew::TGroup group(platform::TThreadCrew::shared());
    for (std::size_t t = 0; t < helpers; ++t) {
        try {
            group.run([&] { work(nullptr); });
        } catch (const std::system_error&) {
            break; // fewer hands only take longer
        }
    }
    work(&tick);
    group.wait();
}

// One walk over the rows: the runs of two entries or more of one size (the comparison stops at
// the first empty file) that hold a member, and their members, each archive once.
void TMemberContents::findRuns(TVLM& list, std::int64_t first, std::int64_t count) {
    std::unordered_map<std::string, std::uint32_t> archiveIndex;
    std::size_t runMembers = members_.size();
    std::int64_t runFirst = first, runSize = -1;
    const auto closeRun = [&](std::int64_t end) {
        if (end - runFirst < 2) members_.resize(runMembers);
        if (members_.size() > runMembers) runs_[runFirst].end = end;
        runMembers = members_.size();
    };
    std::int64_t row = first;
    for (; row < count; ++row) {
        bool ok = false;
        const TFoundRecord rec = recordAt(list, row, ok);
        if (!ok || rec.size == 0) break;
        const std::int64_t size = entrySize(rec);
        if (size != runSize) {
            closeRun(row);
            runFirst = row;
            runSize = size;
        }
        if (!rec.inArchive) continue;
        TMember m;
        m.row = row;
        m.size = size;
        auto [it, added] =
            archiveIndex.try_emplace(entryPath(rec), static_cast<std::uint32_t>(archives_.size()));
        if (added) archives_.push_back(it->first);
        m.archive = it->second;
        m.path = shortString(rec.member.memberPath);
        members_.push_back(std::move(m));
    }
    closeRun(row);
    archiveMembers_.assign(archives_.size(), {});
    for (std::uint32_t id = 0; id < members_.size(); ++id)
        archiveMembers_[members_[id].archive].push_back(id);
}

bool TMemberContents::bucketRuns(TVLM& list, const std::function<bool()>& stopped) {
    for (auto& [first, run] : runs_) {
        const std::int64_t runFirst = first;
        const std::int64_t n = run.end - first;
        bool ok = true;
        const TFoundRecord head = recordAt(list, runFirst, ok);
        if (!ok) return false;
        run.buckets = contentBuckets(
            entrySize(head), n,
            [&](std::int64_t k) {
                bool got = false;
                return entryPath(recordAt(list, runFirst + k, got));
            },
            stopped, nullptr, 0,
            [&](std::int64_t k) -> const TKnownContent* {
                const TMember* m = std::as_const(*this).member(runFirst + k);
                return m ? &m->content : nullptr;
            });
        if (stopped()) return false;
        for (std::int64_t k = 0; k < n; ++k)
            if (run.buckets[static_cast<std::size_t>(k)] >= 0)
                if (TMember* m = member(runFirst + k)) m->wanted = true;
    }
    return true;
}

} // namespace ferrant
