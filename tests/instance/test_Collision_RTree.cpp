// The collision tree against brute force: random inserts, small moves,
// jumps and removals; moves inside and outside the fat boxes; ids that no
// longer name their leaf; boxes that are not finite; the line search, also
// against brute force.
#include <gtest/gtest.h>

#include <cmath>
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

struct Live {
    int32_t proxy;
    RTreeRect rect;
};

// Every query answers as a test of every live box would.
void ExpectMatchesBruteForce(const RTree& tree, const std::map<CInstance*, Live>& live, const RTreeRect& query)
{
    std::set<CInstance*> expected;
    for (auto& [t, l] : live)
        if (Overlaps(query, l.rect)) expected.insert(t);
    EXPECT_EQ(Found(tree, query), expected);
}

// The line search reports every leaf whose box the line meets, once each:
// the fat boxes it prunes by never hide one.
void ExpectLineMatchesBruteForce(const RTree& tree, const std::map<CInstance*, Live>& live, float x1, float y1,
                                 float x2, float y2)
{
    const RTreeLine line = x2 > x1 ? RTreeLine{x1, y1, x2 - x1, y2 - y1} : RTreeLine{x2, y2, x1 - x2, y1 - y2};
    std::set<CInstance*> expected;
    for (auto& [t, l] : live)
        if (RTree::LineOverlap(line, l.rect)) expected.insert(t);
    std::vector<CInstance*> out;
    EXPECT_EQ(tree.SearchLine(x1, y1, x2, y2, Collect, &out), int(out.size()));
    const std::set<CInstance*> unique(out.begin(), out.end());
    EXPECT_EQ(unique.size(), out.size()) << "a leaf reported twice";
    EXPECT_EQ(unique, expected) << x1 << "," << y1 << " " << x2 << "," << y2;
}

TEST(CollisionRTree, RandomInsertsMovesAndRemovalsMatchBruteForce)
{
    std::mt19937 rng(12345);
    RTree tree(16);  // a small start: the node array grows and reuses freed nodes
    std::map<CInstance*, Live> live;
    int next = 0;
    int moves = 0, reinserted = 0;
    std::uniform_int_distribution<int> op(0, 19);
    std::uniform_real_distribution<float> step(-2, 2);
    for (int round = 0; round < 20000; ++round) {
        const int choice = op(rng);
        if (live.empty() || choice < 3) {
            CInstance* t = Token(next++);
            const RTreeRect r = RandomRect(rng);
            live[t] = {tree.Insert(r, t), r};
        } else {
            auto it = live.begin();
            std::advance(it, std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng));
            Live& l = it->second;
            if (choice < 16) {  // a small move, mostly inside the fat box
                const float dx = step(rng), dy = step(rng);
                l.rect = {l.rect.minX + dx, l.rect.minY + dy, l.rect.maxX + dx, l.rect.maxY + dy};
                reinserted += tree.Move(l.proxy, l.rect) ? 1 : 0;
                ++moves;
            } else if (choice < 18) {  // a jump
                l.rect = RandomRect(rng);
                tree.Move(l.proxy, l.rect);
            } else {
                tree.Remove(l.proxy);
                EXPECT_EQ(tree.InstanceOf(l.proxy), nullptr);
                live.erase(it);
            }
        }
        if (round % 1000 == 0 || round == 19999) {
            ASSERT_TRUE(tree.Validate()) << "round " << round;
            ASSERT_EQ(tree.LeafCount(), int32_t(live.size()));
            for (auto& [t, l] : live) ASSERT_EQ(tree.InstanceOf(l.proxy), t);
            for (int q = 0; q < 20; ++q) ExpectMatchesBruteForce(tree, live, RandomRect(rng));
            // Point-sized and edge-touching queries: touching boxes meet.
            const Live& some = live.begin()->second;
            ExpectMatchesBruteForce(tree, live, {some.rect.maxX, some.rect.maxY, some.rect.maxX, some.rect.maxY});
            // Lines in every direction, some ending on a box's edges, its
            // widened far edges or the pixel inside them.
            std::uniform_real_distribution<float> at(-50, 1050);
            for (int q = 0; q < 20; ++q) ExpectLineMatchesBruteForce(tree, live, at(rng), at(rng), at(rng), at(rng));
            const RTreeRect& r = some.rect;
            ExpectLineMatchesBruteForce(tree, live, r.minX - 30, r.minY, r.maxX + 1, r.maxY + 1);
            ExpectLineMatchesBruteForce(tree, live, r.maxX + 0.5f, r.minY - 30, r.maxX + 0.5f, r.maxY + 30);
            ExpectLineMatchesBruteForce(tree, live, r.maxX + 1, r.maxY + 1, r.minX - 30, r.maxY + 1);
            ExpectLineMatchesBruteForce(tree, live, r.minX, r.minY, r.minX, r.minY);
        }
    }
    // The fat boxes keep most small moves out of the tree's structure.
    EXPECT_LT(reinserted, moves / 2);
    // And the tree stays shallow (a balanced tree of 1000 leaves has 10).
    EXPECT_LT(tree.Height(), 30);
}

TEST(CollisionRTree, AMoveInsideTheFatBoxKeepsItAndALeavingMoveReachesAhead)
{
    RTree tree;
    for (int k = 0; k < 20; ++k) tree.Insert({float(k * 40), 0, float(k * 40 + 16), 16}, Token(k));
    const int32_t p = tree.Insert({100, 100, 116, 116}, Token(99));
    const RTreeRect fat = tree.FatBox(p);
    EXPECT_LT(fat.minX, 100);
    EXPECT_GT(fat.maxX, 116);

    EXPECT_FALSE(tree.Move(p, {101, 100, 117, 116}));
    EXPECT_EQ(tree.FatBox(p).minX, fat.minX);
    EXPECT_EQ(Found(tree, {116.5f, 100, 116.5f, 100}), std::set<CInstance*>{Token(99)});  // the tight box moved
    EXPECT_TRUE(Found(tree, {100, 100, 100.5f, 116}).empty());

    // Steady moves right until the box leaves: the new fat box reaches
    // further right than left.
    float x = 101;
    bool left = false;
    for (int k = 0; k < 50 && !left; ++k) {
        x += 2;
        left = tree.Move(p, {x, 100, x + 16, 116});
    }
    ASSERT_TRUE(left);
    const RTreeRect ahead = tree.FatBox(p);
    EXPECT_GT(ahead.maxX - (x + 16), x - ahead.minX);
    EXPECT_TRUE(tree.Validate());

    // A box that shrinks to a point inside its fat box is put back in at a
    // size that fits it.
    tree.Move(p, {x, 100, x + 400, 116});
    EXPECT_TRUE(tree.Move(p, {x, 100, x + 1, 101}));
    EXPECT_LT(tree.FatBox(p).maxX, x + 100);
    EXPECT_TRUE(tree.Validate());
}

TEST(CollisionRTree, AnIdNamesItsInstanceOnlyWhileItsLeafLives)
{
    RTree tree;
    const int32_t a = tree.Insert({0, 0, 10, 10}, Token(1));
    const int32_t b = tree.Insert({20, 0, 30, 10}, Token(2));
    EXPECT_EQ(tree.InstanceOf(a), Token(1));
    EXPECT_EQ(tree.InstanceOf(b), Token(2));
    for (int32_t id : {-1, 2, 1000}) EXPECT_EQ(tree.InstanceOf(id), nullptr) << id;
    tree.Remove(a);
    EXPECT_EQ(tree.InstanceOf(a), nullptr);
    // A reused id names the new leaf's instance, never the old one's.
    const int32_t c = tree.Insert({40, 0, 50, 10}, Token(3));
    for (int32_t id : {a, b, c}) EXPECT_NE(tree.InstanceOf(id), Token(1));
    tree.Remove(b);
    tree.Remove(c);
    EXPECT_EQ(tree.LeafCount(), 0);
    EXPECT_TRUE(tree.Validate());
    EXPECT_EQ(tree.Search(tree.RootCover(), Collect, nullptr), 0);
}

TEST(CollisionRTree, BoxesThatAreNotFiniteAreFoundAsABoxTestFindsThem)
{
    // An instance moved to an infinite or undefined coordinate: its box is
    // found exactly when a direct test of the box meets the query, and the
    // tree stays sound and shallow around it.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const RTreeRect odd[] = {{inf, 0, inf, 16}, {-inf, 0, 16, 16}, {nan, 0, nan, 16}, {0, -inf, 16, inf}};
    for (const RTreeRect& o : odd) {
        RTree tree;
        std::map<CInstance*, Live> live;
        std::mt19937 rng(7);
        for (int k = 0; k < 300; ++k) {
            const RTreeRect r = (k % 50 == 3) ? o : RandomRect(rng);
            live[Token(k)] = {tree.Insert(r, Token(k)), r};
        }
        ASSERT_TRUE(tree.Validate());
        EXPECT_LT(tree.Height(), 30);
        for (int q = 0; q < 20; ++q) ExpectMatchesBruteForce(tree, live, RandomRect(rng));
        ExpectMatchesBruteForce(tree, live, {inf, 0, inf, 16});
        ExpectMatchesBruteForce(tree, live, {0, 0, inf, inf});
        // Back to finite boxes and out again.
        for (auto& [t, l] : live) {
            l.rect = RandomRect(rng);
            tree.Move(l.proxy, l.rect);
        }
        ASSERT_TRUE(tree.Validate());
        for (int q = 0; q < 20; ++q) ExpectMatchesBruteForce(tree, live, RandomRect(rng));
        for (auto& [t, l] : live) tree.Remove(l.proxy);
        EXPECT_EQ(tree.LeafCount(), 0);
        EXPECT_TRUE(tree.Validate());
    }
}

TEST(CollisionRTree, ManyEqualBoxesAreAllFound)
{
    RTree tree;
    std::map<CInstance*, Live> live;
    for (int k = 0; k < 2000; ++k) {
        const RTreeRect r = k % 2 ? RTreeRect{50, 50, 66, 66} : RTreeRect{float(k), 500, float(k) + 16, 516};
        live[Token(k)] = {tree.Insert(r, Token(k)), r};
    }
    ASSERT_TRUE(tree.Validate());
    ExpectMatchesBruteForce(tree, live, {60, 60, 61, 61});
    ExpectMatchesBruteForce(tree, live, {1000, 510, 1001, 511});
}

TEST(CollisionRTree, LineSearchCrossesWidenedTightBoxes)
{
    RTree tree;
    tree.Insert(RTreeRect{10, 10, 20, 20}, Token(1));
    tree.Insert(RTreeRect{50, 10, 60, 20}, Token(2));
    std::vector<CInstance*> out;
    EXPECT_EQ(tree.SearchLine(0, 15, 100, 15, Collect, &out), 2);
    out.clear();
    // Just right of the first box's far edge, inside the widened pixel; the
    // fat box reaches further but does not count.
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

// The rectangle 10..20 on both axes covers x and y from 10 up to, not
// including, 21; a line is taken between its two end points, in either
// order.
TEST(CollisionRTree, LineOverlapEdges)
{
    const RTreeRect r{10, 10, 20, 20};
    struct Case {
        float x1, y1, x2, y2;
        bool overlaps;
    } cases[] = {
        {10, 10, 10, 10, true},          // a point on the top left corner
        {20.9f, 20.9f, 20.9f, 20.9f, true},
        {21, 15, 21, 15, false},         // a point on the widened right edge
        {15, 21, 15, 21, false},         // ... and on the widened bottom edge
        {9.99f, 15, 9.99f, 15, false},
        {20.5f, 30, 20.5f, 0, true},     // vertical, between max x and max x + 1
        {20.5f, 0, 20.5f, 30, true},
        {20.5f, 21, 20.5f, 30, false},   // starts at the widened bottom edge
        {20.5f, 0, 20.5f, 10, true},     // ends on the top edge
        {21, 15, 40, 15, false},         // starts at max x + 1
        {0, 15, 10, 15, true},           // ends on the left edge
        {10, 15, 0, 15, true},
        {0, 0, 40, 20, true},            // rises into the rectangle's columns
        {0, 0, 40, 15, false},           // passes above it within its columns
        {0, 40, 40, 20, false},          // passes below it
        {0, 40, 40, 0, true},            // crosses it
    };
    for (const Case& c : cases) {
        const RTreeLine line = c.x2 > c.x1 ? RTreeLine{c.x1, c.y1, c.x2 - c.x1, c.y2 - c.y1}
                                           : RTreeLine{c.x2, c.y2, c.x1 - c.x2, c.y1 - c.y2};
        EXPECT_EQ(RTree::LineOverlap(line, r), c.overlaps) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        // The search answers the same for the leaf of that box.
        RTree tree;
        tree.Insert(r, Token(1));
        std::vector<CInstance*> out;
        EXPECT_EQ(tree.SearchLine(c.x1, c.y1, c.x2, c.y2, Collect, &out), c.overlaps ? 1 : 0)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

}  // namespace
