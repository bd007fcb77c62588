// The collision R-tree against brute force: random inserts, moves and
// removals, the split of a full node, the re-insertion of an underfull
// one, and the line search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "instance/Collision_RTree.h"

namespace {

// The tree never dereferences its instance pointers: plain tokens do.
CInstance* Token(int k) { return reinterpret_cast<CInstance*>(uintptr_t(k + 1) * 16); }

bool Collect(CInstance* c, void* context)
{
    static_cast<std::vector<CInstance*>*>(context)->push_back(c);
    return true;
}

std::set<CInstance*> Found(const RTree& tree, const RTreeRect& r)
{
    std::vector<CInstance*> out;
    const int count = tree.Search(r, Collect, &out);
    EXPECT_EQ(count, int(out.size()));
    std::set<CInstance*> unique(out.begin(), out.end());
    EXPECT_EQ(unique.size(), out.size()) << "a leaf reported twice";
    return unique;
}

bool Overlaps(const RTreeRect& a, const RTreeRect& b)
{
    return !(a.minX > b.maxX || b.minX > a.maxX || a.minY > b.maxY || b.minY > a.maxY);
}

RTreeRect RandomRect(std::mt19937& rng)
{
    std::uniform_real_distribution<float> at(0, 1000), size(0, 40);
    const float x = at(rng), y = at(rng);
    return RTreeRect_FromCorners(x, y, x + size(rng), y + size(rng));
}

TEST(CollisionRTree, RandomInsertsMovesAndRemovalsMatchBruteForce)
{
    std::mt19937 rng(12345);
    RTree tree(16);  // small blocks: the pool grows and reuses freed nodes
    std::map<CInstance*, RTreeRect> live;
    int next = 0;
    std::uniform_int_distribution<int> op(0, 9);
    for (int step = 0; step < 6000; ++step) {
        const int choice = op(rng);
        if (live.empty() || choice < 4) {
            CInstance* t = Token(next++);
            live[t] = RandomRect(rng);
            tree.Insert(live[t], t);
        } else {
            auto it = live.begin();
            std::advance(it, std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng));
            ASSERT_TRUE(tree.Remove(it->second, it->first)) << "step " << step;
            if (choice < 8) {  // a move: out under the old box, in under the new
                it->second = RandomRect(rng);
                tree.Insert(it->second, it->first);
            } else {
                live.erase(it);
            }
        }
        if (step % 500 == 0 || step == 5999) {
            ASSERT_TRUE(tree.Validate()) << "step " << step;
            ASSERT_EQ(tree.LeafCount(), int32_t(live.size()));
            for (int q = 0; q < 20; ++q) {
                const RTreeRect query = RandomRect(rng);
                std::set<CInstance*> expected;
                for (auto& [t, r] : live)
                    if (Overlaps(query, r)) expected.insert(t);
                ASSERT_EQ(Found(tree, query), expected) << "step " << step;
            }
        }
    }
}

TEST(CollisionRTree, RemoveReportsWhetherItRemoved)
{
    RTree tree;
    for (int k = 0; k < 40; ++k) tree.Insert(RTreeRect{float(k * 30), 0, float(k * 30 + 10), 10}, Token(k));
    ASSERT_GT(tree.Root()->level, 0);
    const RTreeRect r{30, 0, 40, 10};
    EXPECT_FALSE(tree.Remove(RTreeRect{900, 500, 910, 510}, Token(1)));  // not under that rectangle
    EXPECT_FALSE(tree.Remove(r, Token(99)));                             // never inserted
    EXPECT_TRUE(tree.Remove(r, Token(1)));
    EXPECT_FALSE(tree.Remove(r, Token(1)));  // already gone
    EXPECT_EQ(tree.LeafCount(), 39);
    EXPECT_TRUE(tree.Remove(tree.RootCover(), Token(2)));  // the whole tree as the fallback
    EXPECT_TRUE(tree.Validate());
}

TEST(CollisionRTree, SeventhRectangleSplitsAFullLeafAndUnderfullLeavesAreReinserted)
{
    RTree tree;
    // Two clusters far apart, so the split keeps them apart.
    const RTreeRect rects[7] = {{0, 0, 1, 1},       {2, 0, 3, 1},       {4, 0, 5, 1},      {500, 0, 501, 1},
                                {502, 0, 503, 1}, {504, 0, 505, 1}, {506, 0, 507, 1}};
    for (int k = 0; k < 6; ++k) tree.Insert(rects[k], Token(k));
    EXPECT_EQ(tree.Root()->level, 0);
    tree.Insert(rects[6], Token(6));
    ASSERT_EQ(tree.Root()->level, 1);
    ASSERT_EQ(tree.RootBranchCount(), 2);
    int sizes[2] = {tree.Root()->branch[0].child->count, tree.Root()->branch[1].child->count};
    std::sort(sizes, sizes + 2);
    EXPECT_EQ(sizes[0], 3);
    EXPECT_EQ(sizes[1], 4);
    EXPECT_TRUE(tree.Validate());

    // Emptying the left cluster down to one leaf: its node falls under the
    // minimum, the last branch goes back into the tree and the root, left
    // with one child, hands over to it.
    EXPECT_TRUE(tree.Remove(rects[0], Token(0)));
    EXPECT_TRUE(tree.Remove(rects[1], Token(1)));
    EXPECT_TRUE(tree.Validate());
    EXPECT_EQ(tree.Root()->level, 0);
    EXPECT_EQ(tree.RootBranchCount(), 5);
    EXPECT_EQ(Found(tree, RTreeRect{4, 0, 5, 1}), std::set<CInstance*>{Token(2)});
}

TEST(CollisionRTree, BoxesAtInfinityNeitherCorruptNorLoseTheTree)
{
    // An instance moved to an infinite coordinate has an infinite box whose
    // area is NaN, and so is every enlargement measured against it. Splits
    // that meet such boxes must still place every branch.
    const float inf = std::numeric_limits<float>::infinity();
    const RTreeRect far{inf, 0, inf, 16};
    for (int first : {0, 3, 6}) {
        RTree tree;
        std::map<CInstance*, RTreeRect> live;
        for (int k = 0; k < 30; ++k) {
            const RTreeRect r = (k % 7 == first) ? far : RTreeRect{float(k * 20), 0, float(k * 20 + 16), 16};
            live[Token(k)] = r;
            tree.Insert(r, Token(k));
        }
        EXPECT_EQ(tree.LeafCount(), 30);
        EXPECT_EQ(Found(tree, RTreeRect{20, 0, 36, 16}).count(Token(1)), 1u);
        for (auto& [t, r] : live) EXPECT_TRUE(tree.Remove(r, t) || tree.Remove(tree.RootCover(), t));
        EXPECT_EQ(tree.LeafCount(), 0);
    }
}

TEST(CollisionRTree, LineSearchCrossesWidenedRectangles)
{
    RTree tree;
    tree.Insert(RTreeRect{10, 10, 20, 20}, Token(1));
    tree.Insert(RTreeRect{50, 10, 60, 20}, Token(2));
    std::vector<CInstance*> out;
    EXPECT_EQ(tree.SearchLine(0, 15, 100, 15, Collect, &out), 2);
    out.clear();
    // Just right of the first box's far edge, inside the widened pixel.
    EXPECT_EQ(tree.SearchLine(20.5f, 0, 20.5f, 30, Collect, &out), 1);
    EXPECT_EQ(out, std::vector<CInstance*>{Token(1)});
    out.clear();
    EXPECT_EQ(tree.SearchLine(21.5f, 0, 21.5f, 30, Collect, &out), 0);
    // From its end point with the larger x, the same answer.
    EXPECT_EQ(tree.SearchLine(30, 0, 0, 30, Collect, &out), 1);

    int calls = 0;
    auto stop = [](CInstance*, void* c) {
        ++*static_cast<int*>(c);
        return false;
    };
    tree.Search(RTreeRect{0, 0, 100, 100}, stop, &calls);
    EXPECT_EQ(calls, 1);
}

}  // namespace
