// The object instance list: order kept, removal by item, an item listed
// twice; the walk over it while its visits change it.
#include <gtest/gtest.h>

#include <algorithm>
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

// The walk visits as a walk along the nodes does, the next item fixed
// before each visit; an item removed before its turn is passed over, and
// the look-ahead never names a removed item either.
TEST(SLinkedList, TheWalkFollowsChangesMadeByItsVisits)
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
        // The next item, fixed before the visit, was the last: the walk
        // ends as on the last item, and the append is not reached.
        {"the last removed and another appended", &c,
         [&](SLinkedList<int*>& l) {
             l.Remove(&d);
             l.Append(&e);
         },
         {&a, &b, &c}},
        {"every later item removed", &a,
         [&](SLinkedList<int*>& l) {
             for (int* p : {&b, &c, &d}) l.Remove(p);
         },
         {&a}},
        {"the list cleared", &b, [](SLinkedList<int*>& l) { l.Clear(); }, {&a, &b}},
        // A walk nested in a visit ends before the outer one: the node it
        // saw removed stays readable for the outer walk, which stands on it.
        {"the next item removed by a nested walk", &b,
         [&](SLinkedList<int*>& l) {
             l.WalkAll(
                 0, [](int*) {},
                 [&](int* item) {
                     if (item == &c) l.Remove(&c);
                 });
         },
         {&a, &b, &d}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SLinkedList<int*> list;
        for (int* p : {&a, &b, &c, &d}) list.Append(p);
        std::vector<int*> visited;
        std::vector<int*> fetched;
        list.WalkAll(
            1,
            [&](int* ahead) {
                // Never a removed item.
                const std::vector<int*> listed = Items(list);
                EXPECT_NE(std::find(listed.begin(), listed.end(), ahead), listed.end());
                fetched.push_back(ahead);
            },
            [&](int* item) {
                visited.push_back(item);
                if (item == k.at) k.change(list);
            });
        EXPECT_EQ(fetched.front(), &a);
        EXPECT_EQ(visited, k.visited);
    }
}

}  // namespace
