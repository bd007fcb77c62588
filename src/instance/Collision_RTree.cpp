// The collision R-tree (see Collision_RTree.h): insertion with the
// quadratic split, removal with re-insertion of underfull nodes, and the
// rectangle and line searches.
#include "instance/Collision_RTree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

float Area(const RTreeRect& r) { return (r.maxX - r.minX) * (r.maxY - r.minY); }

RTreeRect Combine(const RTreeRect& a, const RTreeRect& b)
{
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX),
            std::max(a.maxY, b.maxY)};
}

bool Overlap(const RTreeRect& a, const RTreeRect& b)
{
    return !(a.minX > b.maxX || b.minX > a.maxX || a.minY > b.maxY || b.minY > a.maxY);
}

// The segment from (x1, y1) to (x2, y2) against the rectangle widened by one
// unit at its right and bottom: clips the segment's parameter range to each
// slab in turn.
bool SegmentCrosses(float x1, float y1, float x2, float y2, const RTreeRect& r)
{
    float t0 = 0, t1 = 1;
    const float d[2] = {x2 - x1, y2 - y1};
    const float p[2] = {x1, y1};
    const float lo[2] = {r.minX, r.minY};
    const float hi[2] = {r.maxX + 1, r.maxY + 1};
    for (int axis = 0; axis < 2; ++axis) {
        if (d[axis] == 0) {
            if (p[axis] < lo[axis] || p[axis] > hi[axis]) return false;
            continue;
        }
        float ta = (lo[axis] - p[axis]) / d[axis];
        float tb = (hi[axis] - p[axis]) / d[axis];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

// Picks the branch needing the least enlargement to take rect; ties go to
// the smaller area, then to the first.
int PickBranch(const RTreeRect& rect, const RTree::Node* node)
{
    int best = 0;
    float bestIncrease = 0, bestArea = 0;
    for (int i = 0; i < node->count; ++i) {
        const float area = Area(node->branch[i].rect);
        const float increase = Area(Combine(rect, node->branch[i].rect)) - area;
        if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
            best = i;
            bestIncrease = increase;
            bestArea = area;
        }
    }
    return best;
}

void DisconnectBranch(RTree::Node* node, int index)
{
    node->branch[index] = node->branch[node->count - 1];
    --node->count;
}

}  // namespace

RTreeRect RTreeRect_FromCorners(float x1, float y1, float x2, float y2)
{
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

RTree::RTree(int nodesPerBlock) : m_nodesPerBlock(nodesPerBlock > 0 ? nodesPerBlock : 1024), m_usedInNewest(0)
{
    m_blocks.push_back(static_cast<Node*>(std::calloc(size_t(m_nodesPerBlock), sizeof(Node))));
    m_root = AllocNode();
    m_root->level = 0;
}

RTree::~RTree()
{
    for (Node* block : m_blocks) std::free(block);
}

RTree::Node* RTree::AllocNode()
{
    Node* node;
    if (m_freeList) {
        node = m_freeList;
        m_freeList = node->branch[0].child;
    } else {
        if (m_usedInNewest == m_nodesPerBlock) {
            m_blocks.push_back(static_cast<Node*>(std::calloc(size_t(m_nodesPerBlock), sizeof(Node))));
            m_usedInNewest = 0;
        }
        node = &m_blocks.back()[m_usedInNewest++];
    }
    std::memset(static_cast<void*>(node), 0, sizeof(Node));
    node->level = -1;
    return node;
}

void RTree::FreeNode(Node* node)
{
    node->branch[0].child = m_freeList;
    m_freeList = node;
}

RTreeRect RTree::Cover(const Node* node)
{
    RTreeRect r = node->branch[0].rect;
    for (int i = 1; i < node->count; ++i) r = Combine(r, node->branch[i].rect);
    return r;
}

// --- Insertion.

void RTree::Insert(const RTreeRect& rect, CInstance* instance)
{
    Branch branch{rect, nullptr, instance};
    InsertAtLevel(branch, 0);
    ++m_leaves;
}

void RTree::InsertAtLevel(const Branch& branch, int level)
{
    Node* newNode = nullptr;
    if (!InsertRect(branch, m_root, &newNode, level)) return;
    // The root split: a new root one level up holds both halves.
    Node* newRoot = AllocNode();
    newRoot->level = m_root->level + 1;
    Branch a{Cover(m_root), m_root, nullptr};
    Branch b{Cover(newNode), newNode, nullptr};
    AddBranch(a, newRoot, nullptr);
    AddBranch(b, newRoot, nullptr);
    m_root = newRoot;
}

bool RTree::InsertRect(const Branch& branch, Node* node, Node** newNode, int level)
{
    if (node->level > level) {
        const int index = PickBranch(branch.rect, node);
        Node* otherNode = nullptr;
        if (!InsertRect(branch, node->branch[index].child, &otherNode, level)) {
            node->branch[index].rect = Combine(branch.rect, node->branch[index].rect);
            return false;
        }
        node->branch[index].rect = Cover(node->branch[index].child);
        Branch added{Cover(otherNode), otherNode, nullptr};
        return AddBranch(added, node, newNode);
    }
    return AddBranch(branch, node, newNode);
}

bool RTree::AddBranch(const Branch& branch, Node* node, Node** newNode)
{
    if (node->count < kMaxBranches) {
        node->branch[node->count++] = branch;
        return false;
    }
    SplitNode(node, branch, newNode);
    return true;
}

void RTree::SplitNode(Node* node, const Branch& branch, Node** newNode)
{
    constexpr int kTotal = kMaxBranches + 1;
    constexpr int kFull = kTotal - kMinBranches;
    Branch all[kTotal];
    for (int i = 0; i < kMaxBranches; ++i) all[i] = node->branch[i];
    all[kMaxBranches] = branch;

    // Seeds: the pair that would waste the most area together.
    int seed0 = 0, seed1 = 1;
    float worst = 0;
    bool first = true;
    for (int i = 0; i < kTotal - 1; ++i) {
        for (int j = i + 1; j < kTotal; ++j) {
            const float waste = Area(Combine(all[i].rect, all[j].rect)) - Area(all[i].rect) - Area(all[j].rect);
            if (first || waste > worst) {
                worst = waste;
                seed0 = i;
                seed1 = j;
                first = false;
            }
        }
    }
    int group[kTotal];
    std::fill(group, group + kTotal, -1);
    int count[2] = {0, 0};
    RTreeRect cover[2];
    float area[2];
    auto classify = [&](int index, int g) {
        group[index] = g;
        cover[g] = count[g] == 0 ? all[index].rect : Combine(all[index].rect, cover[g]);
        area[g] = Area(cover[g]);
        ++count[g];
    };
    classify(seed0, 0);
    classify(seed1, 1);

    while (count[0] + count[1] < kTotal && count[0] < kFull && count[1] < kFull) {
        float biggest = -1;
        int chosen = -1, chosenGroup = 0;
        for (int i = 0; i < kTotal; ++i) {
            if (group[i] >= 0) continue;
            const float growth0 = Area(Combine(all[i].rect, cover[0])) - area[0];
            const float growth1 = Area(Combine(all[i].rect, cover[1])) - area[1];
            float diff = growth1 - growth0;
            const int preferred = diff >= 0 ? 0 : 1;
            diff = std::fabs(diff);
            // The first candidate always counts, so that an area that is
            // not a number (a box at infinity) cannot leave none chosen.
            if (chosen < 0 || diff > biggest) {
                biggest = diff;
                chosen = i;
                chosenGroup = preferred;
            } else if (diff == biggest && count[preferred] < count[chosenGroup]) {
                chosen = i;
                chosenGroup = preferred;
            }
        }
        classify(chosen, chosenGroup);
    }
    if (count[0] + count[1] < kTotal) {
        const int rest = count[0] >= kFull ? 1 : 0;
        for (int i = 0; i < kTotal; ++i)
            if (group[i] < 0) classify(i, rest);
    }

    const int level = node->level;
    node->count = 0;
    *newNode = AllocNode();
    (*newNode)->level = level;
    node->level = level;
    for (int i = 0; i < kTotal; ++i) {
        Node* target = group[i] == 0 ? node : *newNode;
        target->branch[target->count++] = all[i];
    }
}

// --- Removal.

bool RTree::Remove(const RTreeRect& rect, CInstance* instance)
{
    m_reinsert.clear();
    if (!RemoveRect(rect, instance, m_root, m_reinsert)) return false;
    --m_leaves;
    // Underfull nodes give their branches back at their own level (the
    // re-insertion never removes, so the list stays as it is meanwhile).
    for (Node* node : m_reinsert) {
        for (int i = 0; i < node->count; ++i) InsertAtLevel(node->branch[i], node->level);
        FreeNode(node);
    }
    // A root with a single child hands the root over to it.
    if (m_root->count == 1 && m_root->level > 0) {
        Node* child = m_root->branch[0].child;
        FreeNode(m_root);
        m_root = child;
    }
    return true;
}

bool RTree::RemoveRect(const RTreeRect& rect, CInstance* instance, Node* node, std::vector<Node*>& reinsert)
{
    if (node->level > 0) {
        for (int i = 0; i < node->count; ++i) {
            if (!Overlap(rect, node->branch[i].rect)) continue;
            Node* child = node->branch[i].child;
            if (!RemoveRect(rect, instance, child, reinsert)) continue;
            if (child->count >= kMinBranches) {
                node->branch[i].rect = Cover(child);
            } else {
                reinsert.push_back(child);
                DisconnectBranch(node, i);
            }
            return true;
        }
        return false;
    }
    for (int i = 0; i < node->count; ++i) {
        if (node->branch[i].instance != instance) continue;
        DisconnectBranch(node, i);
        return true;
    }
    return false;
}

// --- Searches.

namespace {

struct SearchState {
    RTreeRect rect;
    float x1, y1, x2, y2;
    bool line;
    RTree::Callback callback;
    void* context;
    int found;
};

bool Hits(const SearchState& s, const RTreeRect& r)
{
    return s.line ? SegmentCrosses(s.x1, s.y1, s.x2, s.y2, r) : Overlap(s.rect, r);
}

bool SearchNode(const RTree::Node* node, SearchState& s)
{
    for (int i = 0; i < node->count; ++i) {
        const RTree::Branch& b = node->branch[i];
        if (!Hits(s, b.rect)) continue;
        if (node->level > 0) {
            if (!SearchNode(b.child, s)) return false;
        } else {
            ++s.found;
            if (!s.callback(b.instance, s.context)) return false;
        }
    }
    return true;
}

}  // namespace

int RTree::Search(const RTreeRect& rect, Callback callback, void* context) const
{
    SearchState s{rect, 0, 0, 0, 0, false, callback, context, 0};
    SearchNode(m_root, s);
    return s.found;
}

int RTree::SearchLine(float x1, float y1, float x2, float y2, Callback callback, void* context) const
{
    // Taken from the end point with the smaller x.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    SearchState s{{}, x1, y1, x2, y2, true, callback, context, 0};
    SearchNode(m_root, s);
    return s.found;
}

// --- Structure check.

namespace {

bool Contains(const RTreeRect& outer, const RTreeRect& inner)
{
    return outer.minX <= inner.minX && outer.minY <= inner.minY && outer.maxX >= inner.maxX &&
           outer.maxY >= inner.maxY;
}

bool ValidateNode(const RTree::Node* node, bool isRoot, int* leaves)
{
    if (node->count > RTree::kMaxBranches) return false;
    if (!isRoot && node->count < RTree::kMinBranches) return false;
    if (node->level == 0) {
        *leaves += node->count;
        return true;
    }
    for (int i = 0; i < node->count; ++i) {
        const RTree::Node* child = node->branch[i].child;
        if (!child || child->level != node->level - 1 || child->count == 0) return false;
        if (!Contains(node->branch[i].rect, RTree::Cover(child))) return false;
        if (!ValidateNode(child, false, leaves)) return false;
    }
    return true;
}

}  // namespace

bool RTree::Validate() const
{
    int leaves = 0;
    if (m_root->level > 0 && m_root->count < 2) return false;
    return ValidateNode(m_root, true, &leaves) && leaves == m_leaves;
}
