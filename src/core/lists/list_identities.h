#pragma once
// TListIdentities: which file each row of a found-files list named when the search listed it,
// kept beside the list (the record has no room for it), and the start folders of the search.
//
// An identity is keyed by the row's own path, its folder and name fields, not by its position:
// sorting, merging, appending and copying rows into another list (the duplicate groups) never
// move a key, and every row of one path (text lines after their file, duplicate rows, archive
// members, which all name their archive) shares the one identity. The key is a 64-bit hash of the
// two fields; should two paths ever share a key with different identities, the key is marked
// conflicting and neither row is acted on. An entry costs 48 bytes. Up to a fixed budget of
// entries stays in memory; beyond it they go to a file in the temporary folder, which the first
// look-up sorts with the sort engine and then reads through a read-only mapping, so that a list
// of millions of files keeps its identities in bounded memory. The file goes with the store.
//
// Not synchronised: a list's scanning thread adds, the user-interface thread reads afterwards.

#include "core/lists/found_record.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ferrant {

// The file as the search saw it.
struct TListedId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int64_t mtimeNanoseconds = 0;
    friend bool operator==(const TListedId&, const TListedId&) = default;
};

class TListIdentities {
public:
    TListIdentities();
    ~TListIdentities();
    TListIdentities(TListIdentities&&) noexcept;
    TListIdentities& operator=(TListIdentities&&) noexcept;

    // The folder the entries beyond the memory budget go to (the list's temporary folder).
    void setTempFolder(const std::string& folder);
    // How many entries a store keeps in memory before it writes them to its file; all stores
    // together keep at most twice that (a store of a few thousand entries writes its own out when
    // they hold more). 0 restores the default. Tests set tiny budgets to force the file.
    static void setMemoryBudget(std::size_t entries);
    // The file the entries beyond the budget are in; empty while there is none.
    std::string spillFile() const;

    // Notes the file of the row whose folder and name fields are folder and name.
    void add(std::string_view folder, std::string_view name, const TListedId& id);
    void add(const TFoundRecord& rec, const TListedId& id);
    // The identity noted for the row, or nullptr when none was noted or two differed.
    const TListedId* find(const TFoundRecord& rec) const;
    const TListedId* find(std::string_view folder, std::string_view name) const;

    // Notes a folder the search started at (with a trailing "/"), as it was opened then.
    void addStart(const std::string& folder, std::uint64_t device, std::uint64_t inode);
    struct TStart {
        std::string folder;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };
    // The start folder that folder lies in: the longest noted one that holds it; nullptr when
    // none does (then only "/" may be taken as the start).
    const TStart* startOf(std::string_view folder) const;

    // Takes every identity and start folder of other as well.
    void merge(const TListIdentities& other);
    void clear();
    std::size_t size() const;

private:
    struct TEntry {
        std::uint64_t key;
        TListedId id;
    };
    struct TSpill;
    // The entries one store holds in memory, counted into the total of all stores.
    struct TTally {
        std::size_t counted = 0;
        TTally() = default;
        TTally(TTally&& other) noexcept;
        TTally& operator=(TTally&& other) noexcept;
        TTally(const TTally&) = delete;
        TTally& operator=(const TTally&) = delete;
        ~TTally() { set(0); }
        void set(std::size_t entries);
    };
    static bool overAllBudget();
    static std::uint64_t keyOf(std::string_view folder, std::string_view name);
    void settle() const;
    void settleInMemory() const;
    bool settleSpilled() const;
    void push(const TEntry& entry);
    static std::size_t memoryBudget();
    bool spillEntries() const;
    bool openSpill() const;
    void loadSpilled() const;
    void mergeSpilling(const TListIdentities& other);
    const TListedId* findSpilled(std::uint64_t key) const;

    // Added in bulk, sorted by key on the first look-up; later additions go into changes_.
    mutable std::vector<TEntry> entries_;
    mutable bool sorted_ = true;
    mutable std::vector<std::uint64_t> conflicts_; // sorted keys with differing identities
    std::unordered_map<std::uint64_t, TListedId> changes_;
    std::vector<TStart> starts_;
    std::string tempFolder_;
    mutable TTally tally_;                  // entries_'s capacity
    mutable std::unique_ptr<TSpill> spill_; // entries beyond the budget, when there were any
};

} // namespace ferrant
