/*
 * Keeps items in a list addressed by position, with an index from the case-folded key to a
 * position. Duplicate keys may stand in the list, but the index knows just the first of them, and
 * that is the one indexOf finds. Whatever shifts positions has to rebuild the index.
 */
#include "core/search/hashlist.h"

#include "core/platform/text.h"

#include <algorithm>
#include <stdexcept>

namespace ferrant {

int THashlistCore::add(std::string_view key, void* object) {
    int position = count();
    std::string folded = platform::foldCase(key);
    index_.emplace(folded, position); // keeps an earlier item with the same key
    items_.push_back(TItem{std::string(key), std::move(folded), object});
    return position;
}

int THashlistCore::addUnique(std::string_view key, void* object) {
    if (indexOf(key) >= 0) return -1;
    return add(key, object);
}

const THashlistCore::TItem& THashlistCore::itemAt(int position) const {
    if (position < 0 || position >= count())
        throw std::out_of_range("TmyHashlist: position " + std::to_string(position) + " outside 0.." +
                                std::to_string(count() - 1));
    return items_[static_cast<std::size_t>(position)];
}

void* THashlistCore::objectAt(int position) const {
    return itemAt(position).object;
}

const std::string& THashlistCore::keyAt(int position) const {
    return itemAt(position).key;
}

int THashlistCore::indexOf(std::string_view key) const {
    auto it = index_.find(platform::foldCase(key));
    return it == index_.end() ? -1 : it->second;
}

void THashlistCore::remove(int position) {
    // Called for its range check: a bad position throws before anything is changed.
    itemAt(position);
    items_.erase(items_.begin() + position);
    rebuildIndex();
}

void THashlistCore::clear() {
    items_.clear();
    index_.clear();
}

void THashlistCore::sort() {
    std::stable_sort(items_.begin(), items_.end(), [](const TItem& a, const TItem& b) {
        return platform::collateNoCase(a.key, b.key) < 0;
    });
    rebuildIndex();
}

// Walks the list upwards because emplace keeps the first entry of a key; after the first of two
// equal keys is removed, the later one becomes findable.
void THashlistCore::rebuildIndex() {
    index_.clear();
    index_.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i)
        index_.emplace(items_[i].folded, static_cast<int>(i));
}

} // namespace ferrant
