#pragma once
// TmyHashlist: an ordered list of (key, object) pairs whose keys can be looked up quickly and
// without regard to case. Items keep the order in which they were added and are reached by
// position 0 .. Count() - 1.
//
// Ownership: the list never owns its objects. Removing items, Clear and destruction leave the
// objects alone; only FreeAll deletes them (with std::default_delete<T>), so objects that
// FreeAll may meet must come from new (std::make_unique<T>(...).release()).
//
// Keys are 8-bit (UTF-8) text, returned exactly as they were given. Two keys are equal when
// platform::foldCase makes them equal. Keys need not be unique; a lookup of a key stored more
// than once finds the item with the lowest position.
//
// Not safe for concurrent changes; concurrent lookups (const members) are safe.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ferrant {

// The untyped part: keys, object pointers and the hash index over the folded keys.
class THashlistCore {
public:
    THashlistCore() = default;
    THashlistCore(const THashlistCore&) = delete;
    THashlistCore& operator=(const THashlistCore&) = delete;
    THashlistCore(THashlistCore&&) noexcept = default;
    THashlistCore& operator=(THashlistCore&&) noexcept = default;

    int add(std::string_view key, void* object);
    // -1 (and nothing added) when an item has the key already.
    int addUnique(std::string_view key, void* object);
    int count() const { return static_cast<int>(items_.size()); }
    // Throws std::out_of_range for a position outside 0 .. count() - 1.
    void* objectAt(int position) const;
    const std::string& keyAt(int position) const;
    int indexOf(std::string_view key) const;
    // Throws std::out_of_range for a position outside 0 .. count() - 1.
    void remove(int position);
    void clear();
    void sort();

private:
    struct TItem {
        std::string key;
        std::string folded;
        void* object;
    };
    const TItem& itemAt(int position) const;
    void rebuildIndex();

    std::vector<TItem> items_;
    // Folded key -> lowest position holding it.
    std::unordered_map<std::string, int> index_;
};

template <typename T> class TmyHashlist {
public:
    TmyHashlist() = default;
    // Destruction frees the list only; the objects stay.
    ~TmyHashlist() = default;
    TmyHashlist(const TmyHashlist&) = delete;
    TmyHashlist& operator=(const TmyHashlist&) = delete;
    TmyHashlist(TmyHashlist&&) noexcept = default;
    TmyHashlist& operator=(TmyHashlist&&) noexcept = default;

    // Appends the pair, even when the key is present already; returns its position.
    int Add(std::string_view key, T* object) { return core_.add(key, object); }
    // Appends only when no item has the key (ignoring case): its position, or -1 when not added.
    int AddUnique(std::string_view key, T* object) { return core_.addUnique(key, object); }
    // Appends the key without an object; returns its position.
    int AddKey(std::string_view key) { return core_.add(key, nullptr); }

    int Count() const { return core_.count(); }
    // The object at a position (nullptr for a key added without one). Throws std::out_of_range
    // outside 0 .. Count() - 1.
    T* Objects(int position) const { return static_cast<T*>(core_.objectAt(position)); }
    // The key at a position, as it was given. Throws std::out_of_range outside the list.
    const std::string& Keys(int position) const { return core_.keyAt(position); }

    // Position of an item with the key, or -1.
    int IndexOf(std::string_view key) const { return core_.indexOf(key); }
    // The object of an item with the key; nullptr when no item has it (or it has no object).
    T* Find(std::string_view key) const {
        int i = core_.indexOf(key);
        return i < 0 ? nullptr : Objects(i);
    }

    // Removes the item at a position; later items move up by one. The object stays.
    void Delete(int position) { core_.remove(position); }
    // Removes an item with the key, if there is one. The object stays.
    void DeleteKey(std::string_view key) {
        int i = core_.indexOf(key);
        if (i >= 0) core_.remove(i);
    }
    // Removes all items; the objects stay.
    void Clear() { core_.clear(); }
    // Deletes the object of every item in position order, then removes all items. An object
    // must not be held by two items when FreeAll runs.
    void FreeAll() {
        for (int i = 0; i < core_.count(); ++i)
            std::default_delete<T>{}(Objects(i));
        core_.clear();
    }
    // Reorders the items once by key, ascending, without regard to case (locale collation).
    // Later additions are appended at the end; the list does not stay sorted.
    void Sort() { core_.sort(); }

private:
    THashlistCore core_;
};

} // namespace ferrant
