// The object instance list: order kept, removal by item, an item listed
// twice; the array of its items and the walk over it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "instance/SLinkedList.h"

namespace {

std::vector<int*> Items(const SLinkedList<int*>& list)
{
    std::vector<int*> out;
    for (auto* node = list.first; node; node = node->next) out.push_back(node->item);
    return out;
}

// The items the array holds, empty entries left out: always the list's.
std::vector<int*> Ordered(const SLinkedList<int*>& list)
{
    std::vector<int*> out;
    for (int* item : list.order)
        if (item) out.push_back(item);
    return out;
}

TEST(SLinkedList, RemovalByItemKeepsTheOrderAndHandlesAnItemListedTwice)
{
    int a = 0, b = 0, c = 0;
    SLinkedList<int*> list;
    for (int* p : {&a, &b, &a, &c}) list.Append(p);
    EXPECT_TRUE(list.Remove(&a));  // the first node of a
    EXPECT_EQ(Items(list), (std::vector<int*>{&b, &a, &c}));
    EXPECT_TRUE(list.Remove(&c));
    EXPECT_TRUE(list.Remove(&a));
    EXPECT_FALSE(list.Remove(&a));
    EXPECT_EQ(Items(list), (std::vector<int*>{&b}));
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.last, list.first);
    list.Append(&c);
    EXPECT_TRUE(list.Remove(&b));
    EXPECT_EQ(Items(list), (std::vector<int*>{&c}));
    list.Clear();
    EXPECT_FALSE(list.Remove(&c));
    EXPECT_EQ(list.first, nullptr);
}

TEST(SLinkedList, TheArrayKeepsTheListsOrderThroughRemovalsAndIsPackedOnlyOutsideWalks)
{
    std::vector<int> items(64);
    SLinkedList<int*> list;
    for (int& i : items) list.Append(&i);
    list.Append(&items[3]);  // listed twice
    for (int k = 0; k < 40; k += 2) list.Remove(&items[size_t(k)]);
    list.Remove(&items[3]);
    EXPECT_EQ(Ordered(list), Items(list));
    // More removals than items left pack the array, unless a walk runs.
    {
        SLinkedList<int*>::OrderedWalk walk(list);
        for (int k = 1; k < 60; k += 2) list.Remove(&items[size_t(k)]);
        EXPECT_GT(list.order.size(), size_t(list.count) * 2);
        EXPECT_EQ(Ordered(list), Items(list));
    }
    list.Remove(&items[60]);
    EXPECT_EQ(list.order.size(), size_t(list.count));
    EXPECT_EQ(Ordered(list), Items(list));
    list.Append(&items[0]);
    EXPECT_EQ(Ordered(list), Items(list));
    list.Clear();
    EXPECT_TRUE(list.order.empty());
}

// The walk visits as a walk along the nodes does, the next item fixed
// before each visit; an item removed before its turn is passed over.
TEST(SLinkedList, TheOrderedWalkFollowsChangesMadeByItsVisits)
{
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    struct Case {
        const char* name;
        int* at;  // the visit that changes the list
        std::function<void(SLinkedList<int*>&)> change;
        std::vector<int*> visited;
    };
    const Case cases[] = {
        {"nothing", &b, [](SLinkedList<int*>&) {}, {&a, &b, &c, &d}},
        {"an append mid-walk is reached", &b, [&](SLinkedList<int*>& l) { l.Append(&e); }, {&a, &b, &c, &d, &e}},
        {"an append on the last item is not", &d, [&](SLinkedList<int*>& l) { l.Append(&e); }, {&a, &b, &c, &d}},
        {"the next item removed", &b, [&](SLinkedList<int*>& l) { l.Remove(&c); }, {&a, &b, &d}},
        {"the item itself removed", &b, [&](SLinkedList<int*>& l) { l.Remove(&b); }, {&a, &b, &c, &d}},
        {"an earlier item removed", &c, [&](SLinkedList<int*>& l) { l.Remove(&a); }, {&a, &b, &c, &d}},
        {"the last removed and another appended", &c,
         [&](SLinkedList<int*>& l) {
             l.Remove(&d);
             l.Append(&e);
         },
         {&a, &b, &c, &e}},
        {"every later item removed", &a,
         [&](SLinkedList<int*>& l) {
             for (int* p : {&b, &c, &d}) l.Remove(p);
         },
         {&a}},
        {"the list cleared", &b, [](SLinkedList<int*>& l) { l.Clear(); }, {&a, &b}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SLinkedList<int*> list;
        for (int* p : {&a, &b, &c, &d}) list.Append(p);
        std::vector<int*> visited;
        SLinkedList<int*>::OrderedWalk walk(list);
        EXPECT_EQ(walk.Ahead(1), &b);
        while (int* item = walk.Next()) {
            visited.push_back(item);
            if (item == k.at) k.change(list);
        }
        EXPECT_EQ(visited, k.visited);
        EXPECT_EQ(walk.Next(), nullptr);
    }
}

}  // namespace
