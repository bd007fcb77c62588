// The object instance list: order kept, removal by item, an item listed
// twice.
#include <gtest/gtest.h>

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

}  // namespace
