/*
 * Exercises a list that pairs text keys with object pointers, reached either by position or by a
 * key lookup that ignores case. Positions follow insertion until a delete or a sort moves items,
 * and the lookups must agree with the new positions afterwards. The list does not own its objects:
 * removing items, clearing or destroying it leaves them alive, and FreeAll is the one call here
 * that deletes them.
 */
#include "core/search/hashlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ferrant {
namespace {

// Writes its id into a shared vector when destroyed, which shows both whether and in what order
// objects were freed. The vector must outlive every tracked object.
struct TTracked {
    TTracked(int id, std::vector<int>* freed) : id(id), freed(freed) {}
    ~TTracked() { freed->push_back(id); }
    int id;
    std::vector<int>* freed;
};

std::vector<std::string> keysOf(const TmyHashlist<int>& list) {
    std::vector<std::string> keys;
    for (int i = 0; i < list.Count(); ++i)
        keys.push_back(list.Keys(i));
    return keys;
}

// With "Alpha" at 0 and "ALPHA" at 2, a lookup of "alpha" gives 0: the first of several equal keys
// wins.
TEST(Hashlist, AddKeepsOrderAndDuplicatesAndLookupIgnoresCase) {
    int a = 1, b = 2, c = 3;
    TmyHashlist<int> list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Add("Alpha", &a), 0);
    EXPECT_EQ(list.Add("beta", &b), 1);
    EXPECT_EQ(list.Add("ALPHA", &c), 2); // Add appends even when the key is present
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(keysOf(list), (std::vector<std::string>{"Alpha", "beta", "ALPHA"}));
    EXPECT_EQ(list.Objects(2), &c);

    EXPECT_EQ(list.IndexOf("BETA"), 1);
    EXPECT_EQ(list.Find("Beta"), &b);
    EXPECT_EQ(list.IndexOf("alpha"), 0);
    EXPECT_EQ(list.IndexOf("gamma"), -1);
    EXPECT_EQ(list.Find("gamma"), nullptr);
    EXPECT_EQ(list.IndexOf(""), -1);
}

TEST(Hashlist, AddUniqueRefusesKeysEqualWithoutCase) {
    int a = 1;
    TmyHashlist<int> list;
    EXPECT_EQ(list.AddUnique("/Home/Docs/", &a), 0);
    EXPECT_EQ(list.AddUnique("/home/docs/", &a), -1);
    EXPECT_EQ(list.AddUnique("Ärger", nullptr), 1);
    EXPECT_EQ(list.AddUnique("äRGER", nullptr), -1);     // non-ASCII letters fold too
    EXPECT_EQ(list.AddUnique("\xff\xfe-X", nullptr), 2); // invalid UTF-8 key
    EXPECT_EQ(list.AddUnique("\xff\xfe-x", nullptr), -1);
    // The empty text is an ordinary key: it can be stored once, and the second attempt is refused
    // like any other duplicate.
    EXPECT_EQ(list.AddUnique("", nullptr), 3);
    EXPECT_EQ(list.AddUnique("", nullptr), -1);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Keys(1), "Ärger");
}

// Find returns null both for a key without an object and for a missing key, so only IndexOf tells
// the two apart.
TEST(Hashlist, AddKeyHasNoObjectButCanBeFound) {
    TmyHashlist<int> list;
    EXPECT_EQ(list.AddKey("only-a-key"), 0);
    EXPECT_EQ(list.Objects(0), nullptr);
    EXPECT_EQ(list.IndexOf("ONLY-A-KEY"), 0);
    EXPECT_EQ(list.Find("only-a-key"), nullptr);
}

// Removing position 1 shifts k2, k3 and k4 down by one, so any index remembered for them must be
// renewed: k3 was at 3 and is now found at 2.
TEST(Hashlist, DeleteMovesLaterItemsUpAndKeepsLookupsRight) {
    int objs[5] = {0, 1, 2, 3, 4};
    TmyHashlist<int> list;
    for (int i = 0; i < 5; ++i)
        list.Add("k" + std::to_string(i), &objs[i]);
    list.Delete(1);
    EXPECT_EQ(keysOf(list), (std::vector<std::string>{"k0", "k2", "k3", "k4"}));
    EXPECT_EQ(list.IndexOf("K3"), 2);
    EXPECT_EQ(list.Find("k4"), &objs[4]);
    EXPECT_EQ(list.IndexOf("k1"), -1);

    list.DeleteKey("K0");
    EXPECT_EQ(keysOf(list), (std::vector<std::string>{"k2", "k3", "k4"}));
    list.DeleteKey("absent"); // no such item: nothing changes
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(objs[2], 2); // the objects themselves are never touched

    // Three items are left, so 3 is the first position past the end. Bad positions throw, whereas
    // an unknown key given to DeleteKey is ignored.
    EXPECT_THROW(list.Delete(3), std::out_of_range);
    EXPECT_THROW(list.Delete(-1), std::out_of_range);
    EXPECT_THROW(list.Objects(3), std::out_of_range);
    EXPECT_THROW(list.Keys(-1), std::out_of_range);
}

TEST(Hashlist, DeletingTheFirstOfTwoEqualKeysFindsTheOther) {
    int a = 1, b = 2;
    TmyHashlist<int> list;
    list.AddKey("x");
    list.Add("Dup", &a);
    list.Add("DUP", &b);
    // Only the first match goes. "DUP" then moves from position 2 to 1 and must become the one
    // that lookups find.
    list.DeleteKey("dup");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf("dup"), 1);
    EXPECT_EQ(list.Find("dup"), &b);
    list.DeleteKey("dup");
    EXPECT_EQ(list.IndexOf("dup"), -1);
}

// Comparing plain bytes would put "Bravo" and "Charlie" before "alpha". Sorting is a single action
// and not a lasting state: "Aardvark" would belong at 0 but is appended at 4, and lookups still
// find it there.
TEST(Hashlist, SortOrdersOnceWithoutCaseAndLaterAddsAppend) {
    TmyHashlist<int> list;
    for (const char* k : {"delta", "Bravo", "alpha", "Charlie"})
        list.AddKey(k);
    list.Sort();
    EXPECT_EQ(keysOf(list), (std::vector<std::string>{"alpha", "Bravo", "Charlie", "delta"}));
    EXPECT_EQ(list.IndexOf("CHARLIE"), 2);
    EXPECT_EQ(list.AddKey("Aardvark"), 4); // no re-sorting after the fact
    EXPECT_EQ(list.Keys(4), "Aardvark");
    EXPECT_EQ(list.IndexOf("aardvark"), 4);
}

TEST(Hashlist, ClearAndDestructionLeaveObjectsAlone) {
    // Declared before the owners and so destroyed after them, because their destructors still
    // write to it.
    std::vector<int> freed;
    std::vector<std::unique_ptr<TTracked>> owners;
    for (int i = 0; i < 3; ++i)
        owners.push_back(std::make_unique<TTracked>(i, &freed));
    {
        TmyHashlist<TTracked> list;
        for (auto& o : owners)
            list.Add(std::to_string(o->id), o.get());
        list.Delete(0);
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.IndexOf("1"), -1);
        // Leaves one item in the list at the end of the block, so that the destructor is tested on
        // a list that is not empty.
        list.Add("again", owners[2].get());
    }
    EXPECT_TRUE(freed.empty());
    EXPECT_EQ(owners[2]->id, 2); // still alive and intact
}

// The ids 7, 3, 5 follow neither key order nor number order, so the result can only come from
// walking the positions. The item without an object is passed over, and release() hands ownership
// to the raw pointers that FreeAll deletes.
TEST(Hashlist, FreeAllDeletesInPositionOrderAndEmptiesTheList) {
    std::vector<int> freed;
    TmyHashlist<TTracked> list;
    list.Add("b", std::make_unique<TTracked>(7, &freed).release());
    list.AddKey("no object");
    list.Add("a", std::make_unique<TTracked>(3, &freed).release());
    list.Add("c", std::make_unique<TTracked>(5, &freed).release());
    list.FreeAll();
    EXPECT_EQ(freed, (std::vector<int>{7, 3, 5}));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOf("a"), -1);
}

TEST(Hashlist, MovedListKeepsItsItems) {
    int a = 1;
    TmyHashlist<int> list;
    list.Add("key", &a);
    TmyHashlist<int> moved(std::move(list));
    EXPECT_EQ(moved.Find("KEY"), &a);
}

} // namespace
} // namespace ferrant
