// The collision tree (see Collision_RTree.h): fat boxes, leaf insertion by
// the surface-area heuristic with rotations, removal, the rectangle and
// line searches and the search for overlapping pairs.
#include "instance/Collision_RTree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
const RTreeRect kUnbounded{-kInfinity, -kInfinity, kInfinity, kInfinity};

// The fat box's margin on every side: a quarter of the box's larger side,
// within these bounds (room units). A mover re-enters the tree about once
// per margin's worth of travel beyond its prediction.
constexpr float kMinMargin = 2.0f;
constexpr float kMaxMargin = 32.0f;
// The fat box also reaches this many last moves ahead of the box, so a
// steady mover stays inside it for several steps; the reach is capped at
// a few margins so that a jump does not leave a long box behind.
constexpr float kPredictedMoves = 4.0f;
constexpr float kMaxReachInMargins = 3.0f;
// A fat box that reaches more than this many margins beyond the farthest a
// fresh one could is put back in at a fresh size (a box that shrank).
constexpr float kLooseInMargins = 4.0f;
// Costs clip boxes to this range, so that infinite boxes give large but
// comparable costs.
constexpr float kCostRange = 1e30f;

RTreeRect Union(const RTreeRect& a, const RTreeRect& b)
{
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX),
            std::max(a.maxY, b.maxY)};
}

bool Overlap(const RTreeRect& a, const RTreeRect& b)
{
    return !(a.minX > b.maxX || b.minX > a.maxX || a.minY > b.maxY || b.minY > a.maxY);
}

bool Same(const RTreeRect& a, const RTreeRect& b)
{
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

bool Contains(const RTreeRect& outer, const RTreeRect& inner)
{
    return outer.minX <= inner.minX && outer.minY <= inner.minY && outer.maxX >= inner.maxX &&
           outer.maxY >= inner.maxY;
}

bool Finite(const RTreeRect& r)
{
    return std::isfinite(r.minX) && std::isfinite(r.minY) && std::isfinite(r.maxX) && std::isfinite(r.maxY);
}

bool IsUnbounded(const RTreeRect& r)
{
    return r.minX == -kInfinity && r.minY == -kInfinity && r.maxX == kInfinity && r.maxY == kInfinity;
}

// Half the perimeter, of the box clipped to the cost range. Node boxes hold
// no NaN (fat boxes are finite or infinite), so neither does the cost.
float Perimeter(const RTreeRect& r)
{
    const float minX = std::max(r.minX, -kCostRange), maxX = std::min(r.maxX, kCostRange);
    const float minY = std::max(r.minY, -kCostRange), maxY = std::min(r.maxY, kCostRange);
    return (maxX - minX) + (maxY - minY);
}

float Margin(const RTreeRect& r)
{
    const float side = std::max(r.maxX - r.minX, r.maxY - r.minY) * 0.25f;
    return std::clamp(side, kMinMargin, kMaxMargin);
}

// The fat box of a tight box that moved by (dx, dy).
RTreeRect Fatten(const RTreeRect& tight, float dx, float dy)
{
    if (!Finite(tight)) return kUnbounded;
    const float m = Margin(tight);
    RTreeRect fat{tight.minX - m, tight.minY - m, tight.maxX + m, tight.maxY + m};
    const float reach = kMaxReachInMargins * m;
    // A move that is not finite predicts nothing (and is clamped to 0).
    const float ax = std::clamp(std::isfinite(dx) ? dx * kPredictedMoves : 0.0f, -reach, reach);
    const float ay = std::clamp(std::isfinite(dy) ? dy * kPredictedMoves : 0.0f, -reach, reach);
    (ax < 0 ? fat.minX : fat.maxX) += ax;
    (ay < 0 ? fat.minY : fat.maxY) += ay;
    return fat;
}

// The fat box has grown far larger than a fresh one would be.
bool TooLoose(const RTreeRect& fat, const RTreeRect& tight)
{
    if (!Finite(tight)) return !IsUnbounded(fat);
    const float m = Margin(tight) * (1 + kMaxReachInMargins + kLooseInMargins);
    const RTreeRect loose{tight.minX - m, tight.minY - m, tight.maxX + m, tight.maxY + m};
    return !Contains(loose, fat);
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

// A child reference names a node by its index and a leaf by ~id.
bool IsLeaf(int32_t ref) { return ref < 0; }

// The root of an empty tree.
constexpr int32_t kNoRoot = std::numeric_limits<int32_t>::min();

// The nodes still to open in a search: a fixed buffer that spills to the
// heap for a tree deeper than any balanced one.
class NodeStack {
public:
    void Push(int32_t index)
    {
        if (m_count < kInline) [[likely]] m_inline[m_count] = index;
        else m_spill.push_back(index);
        ++m_count;
    }
    bool Empty() const { return m_count == 0; }
    int32_t Pop()
    {
        --m_count;
        if (m_count < kInline) [[likely]] return m_inline[m_count];
        const int32_t index = m_spill.back();
        m_spill.pop_back();
        return index;
    }

private:
    static constexpr int kInline = 128;
    int32_t m_inline[kInline];
    int m_count = 0;
    std::vector<int32_t> m_spill;
};

}  // namespace

RTreeRect RTreeRect_FromCorners(float x1, float y1, float x2, float y2)
{
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

RTreeRect RTree::CoverOf(const Node& node) { return Union(node.box[0], node.box[1]); }

int32_t RTree::HeightOf(const Node& node) { return 1 + std::max(node.childHeight[0], node.childHeight[1]); }

RTree::RTree(int32_t initialCapacity) : m_root(kNoRoot)
{
    const size_t capacity = size_t(std::max<int32_t>(initialCapacity, 16));
    m_nodes.reserve(capacity);
    m_leafData.reserve(capacity);
}

// --- Nodes, leaves and places.

int32_t RTree::AllocNode()
{
    int32_t index = m_freeNodes;
    if (index != kNull) {
        m_freeNodes = m_nodes[size_t(index)].parent;
    } else {
        index = int32_t(m_nodes.size());
        m_nodes.emplace_back();
    }
    m_nodes[size_t(index)] = Node{{{0, 0, 0, 0}, {0, 0, 0, 0}}, {0, 0}, {0, 0}, kNull};
    return index;
}

void RTree::FreeNode(int32_t index)
{
    Node& node = m_nodes[size_t(index)];
    node.childHeight[0] = node.childHeight[1] = -1;
    node.parent = m_freeNodes;
    m_freeNodes = index;
}

int32_t& RTree::ParentOf(int32_t ref)
{
    return IsLeaf(ref) ? m_leafData[size_t(~ref)].parent : m_nodes[size_t(ref)].parent;
}

RTree::Place RTree::PlaceOf(int32_t ref)
{
    const int32_t parent = ParentOf(ref);
    if (parent == kNull) return {kNull, 0};
    return {parent, m_nodes[size_t(parent)].child[0] == ref ? 0 : 1};
}

void RTree::SetAt(Place place, int32_t ref, const RTreeRect& box, int32_t height)
{
    if (place.node == kNull) {
        m_root = ref;
        m_rootBox = box;
        m_rootHeight = height;
    } else {
        Node& n = m_nodes[size_t(place.node)];
        n.child[place.slot] = ref;
        n.box[place.slot] = box;
        n.childHeight[place.slot] = height;
    }
    ParentOf(ref) = place.node;
}

void RTree::Refit(int32_t node, bool rotate)
{
    for (int32_t index = node;;) {
        if (rotate) Rotate(index);
        const Node& n = m_nodes[size_t(index)];
        const RTreeRect cover = CoverOf(n);
        const int32_t height = HeightOf(n);
        if (n.parent == kNull) {
            m_rootBox = cover;
            m_rootHeight = height;
            return;
        }
        Node& p = m_nodes[size_t(n.parent)];
        const int slot = p.child[0] == index ? 0 : 1;
        if (p.childHeight[slot] == height && Same(p.box[slot], cover)) return;
        p.box[slot] = cover;
        p.childHeight[slot] = height;
        index = n.parent;
    }
}

CInstance* RTree::InstanceOf(int32_t id) const
{
    if (id < 0 || size_t(id) >= m_leafData.size() || !m_leafData[size_t(id)].live) return nullptr;
    return m_leafData[size_t(id)].instance;
}

RTreeRect RTree::FatBox(int32_t id) const { return m_leafData[size_t(id)].fat; }

RTreeRect RTree::RootCover() const { return m_root == kNoRoot ? RTreeRect{0, 0, 0, 0} : m_rootBox; }

int32_t RTree::Height() const { return m_root == kNoRoot ? 0 : m_rootHeight; }

// --- Leaves.

int32_t RTree::Insert(const RTreeRect& rect, CInstance* instance)
{
    int32_t id = m_freeLeaves;
    if (id != kNull) {
        m_freeLeaves = m_leafData[size_t(id)].parent;
    } else {
        id = int32_t(m_leafData.size());
        m_leafData.emplace_back();
    }
    const RTreeRect fat = Fatten(rect, 0, 0);
    m_leafData[size_t(id)] = Leaf{rect, fat, instance, kNull, true};
    InsertLeaf(id, fat, kNull);
    ++m_leaves;
    return id;
}

bool RTree::Move(int32_t id, const RTreeRect& rect)
{
    Leaf& leaf = m_leafData[size_t(id)];
    const float dx = rect.minX - leaf.tight.minX, dy = rect.minY - leaf.tight.minY;
    leaf.tight = rect;
    const RTreeRect& fat = leaf.fat;
    if ((IsUnbounded(fat) || Contains(fat, rect)) && !TooLoose(fat, rect)) return false;
    // A leaf that left its box has seldom gone far: it goes back in below
    // the nearest former ancestor whose box holds its new one (the nodes
    // above that one do not grow, wherever below it the leaf goes).
    int32_t near = RemoveLeaf(id);
    const RTreeRect newFat = Fatten(rect, dx, dy);
    leaf.fat = newFat;
    while (near != kNull && !Contains(CoverOf(m_nodes[size_t(near)]), newFat)) near = m_nodes[size_t(near)].parent;
    InsertLeaf(id, newFat, near);
    return true;
}

void RTree::Remove(int32_t id)
{
    RemoveLeaf(id);
    Leaf& leaf = m_leafData[size_t(id)];
    leaf.live = false;
    leaf.instance = nullptr;
    leaf.parent = m_freeLeaves;
    m_freeLeaves = id;
    --m_leaves;
}

// --- Linking and unlinking leaves.

// The child to pair the new box with, at or below start. Pairing it with a
// child C costs the perimeter of their new parent (C's box grown by the new
// one) plus the growth of every ancestor of C up to start (start's own
// ancestors hold the box, or start is the root, so they grow alike wherever
// it goes): the descent follows the child whose lower bound of that cost is
// least, and stops when no child can beat the best pairing found.
int32_t RTree::PickSibling(const RTreeRect& box, int32_t startRef, const RTreeRect& startBox) const
{
    int32_t best = startRef;
    float bestCost = Perimeter(Union(startBox, box));
    if (IsLeaf(startRef)) return best;
    const float boxPerimeter = Perimeter(box);
    float ancestorsGrowth = bestCost - Perimeter(startBox);
    int32_t index = startRef;
    for (;;) {
        const Node& node = m_nodes[size_t(index)];
        float bound[2];
        for (int k = 0; k < 2; ++k) {
            const float grown = Perimeter(Union(node.box[k], box));
            if (grown + ancestorsGrowth < bestCost) {
                bestCost = grown + ancestorsGrowth;
                best = node.child[k];
            }
            // Below a node child, the child grows as it would here and the
            // new parent is at least the new box; a leaf has nothing below.
            bound[k] = IsLeaf(node.child[k])
                           ? kInfinity
                           : ancestorsGrowth + grown + std::min(0.0f, boxPerimeter - Perimeter(node.box[k]));
        }
        if (!(bound[0] < bestCost) && !(bound[1] < bestCost)) break;
        int pick;
        if (bound[0] != bound[1]) {
            pick = bound[0] < bound[1] ? 0 : 1;
        } else {
            // Both children hold the box (equal bounds): the nearer centre,
            // then the shallower child, keeps clusters of like boxes apart
            // and the tree level.
            const float cx = box.minX + box.maxX, cy = box.minY + box.maxY;
            float distance[2];
            for (int k = 0; k < 2; ++k) {
                const float ex = node.box[k].minX + node.box[k].maxX - cx;
                const float ey = node.box[k].minY + node.box[k].maxY - cy;
                distance[k] = ex * ex + ey * ey;
            }
            if (distance[0] != distance[1]) pick = distance[0] < distance[1] ? 0 : 1;
            else pick = node.childHeight[0] <= node.childHeight[1] ? 0 : 1;
        }
        const float grownPick = Perimeter(Union(node.box[pick], box));
        ancestorsGrowth += grownPick - Perimeter(node.box[pick]);
        index = node.child[pick];
    }
    return best;
}

void RTree::InsertLeaf(int32_t leaf, const RTreeRect& fat, int32_t start)
{
    const int32_t ref = ~leaf;
    if (m_root == kNoRoot) {
        SetAt({kNull, 0}, ref, fat, 0);
        return;
    }
    const int32_t startRef = start == kNull ? m_root : start;
    const RTreeRect startBox = start == kNull ? m_rootBox : CoverOf(m_nodes[size_t(start)]);
    const int32_t sibling = PickSibling(fat, startRef, startBox);
    const Place at = PlaceOf(sibling);
    RTreeRect siblingBox = m_rootBox;
    int32_t siblingHeight = m_rootHeight;
    if (at.node != kNull) {
        siblingBox = m_nodes[size_t(at.node)].box[at.slot];
        siblingHeight = m_nodes[size_t(at.node)].childHeight[at.slot];
    }
    // The new parent of the sibling and the leaf takes the sibling's place.
    const int32_t parent = AllocNode();
    SetAt({parent, 0}, sibling, siblingBox, siblingHeight);
    SetAt({parent, 1}, ref, fat, 0);
    const Node& p = m_nodes[size_t(parent)];
    SetAt(at, parent, CoverOf(p), HeightOf(p));
    if (at.node != kNull) Refit(at.node, true);
}

int32_t RTree::RemoveLeaf(int32_t leaf)
{
    const int32_t ref = ~leaf;
    const int32_t parent = m_leafData[size_t(leaf)].parent;
    if (parent == kNull) {
        m_root = kNoRoot;
        m_rootBox = {0, 0, 0, 0};
        m_rootHeight = 0;
        return kNull;
    }
    // The sibling takes the parent's place.
    const Node& p = m_nodes[size_t(parent)];
    const int other = p.child[0] == ref ? 1 : 0;
    const int32_t sibling = p.child[other];
    const RTreeRect siblingBox = p.box[other];
    const int32_t siblingHeight = p.childHeight[other];
    const Place at = PlaceOf(parent);
    FreeNode(parent);
    SetAt(at, sibling, siblingBox, siblingHeight);
    if (at.node == kNull) return IsLeaf(sibling) ? kNull : sibling;
    Refit(at.node, false);
    return at.node;
}

// At node A with children B and C: swapping B with a child of C (or C with
// a child of B) leaves A's cover as it is and changes only the box of the
// child that takes the swapped node in. Of the four swaps, the one that
// shrinks that box's perimeter most is made, when any does.
void RTree::Rotate(int32_t a)
{
    Node& nodeA = m_nodes[size_t(a)];
    int bestDown = -1, bestUp = 0;
    float bestGain = 0;
    for (int down = 0; down < 2; ++down) {
        const int32_t receiver = nodeA.child[1 - down];
        if (IsLeaf(receiver)) continue;
        const Node& r = m_nodes[size_t(receiver)];
        const float before = Perimeter(nodeA.box[1 - down]);
        for (int up = 0; up < 2; ++up) {
            const float gain = before - Perimeter(Union(nodeA.box[down], r.box[1 - up]));
            if (gain > bestGain) {
                bestGain = gain;
                bestDown = down;
                bestUp = up;
            }
        }
    }
    if (bestDown < 0) return;
    const int down = bestDown, keep = 1 - bestDown;
    const int32_t receiverIndex = nodeA.child[keep];
    Node& r = m_nodes[size_t(receiverIndex)];
    const int32_t moved = nodeA.child[down];
    const RTreeRect movedBox = nodeA.box[down];
    const int32_t movedHeight = nodeA.childHeight[down];
    const int32_t up = r.child[bestUp];
    const RTreeRect upBox = r.box[bestUp];
    const int32_t upHeight = r.childHeight[bestUp];
    SetAt({receiverIndex, bestUp}, moved, movedBox, movedHeight);
    SetAt({a, down}, up, upBox, upHeight);
    nodeA.box[keep] = CoverOf(r);
    nodeA.childHeight[keep] = HeightOf(r);
}

// --- Searches.

template <class Hits, class LeafHits>
int RTree::Walk(Hits&& hits, LeafHits&& leafHits, Callback callback, void* context) const
{
    if (m_root == kNoRoot || !hits(m_rootBox)) return 0;
    if (IsLeaf(m_root)) {
        const Leaf& leaf = m_leafData[size_t(~m_root)];
        if (!leafHits(leaf.tight)) return 0;
        callback(leaf.instance, context);
        return 1;
    }
    int found = 0;
    NodeStack stack;
    stack.Push(m_root);
    while (!stack.Empty()) {
        const Node& node = m_nodes[size_t(stack.Pop())];
        for (int k = 0; k < 2; ++k) {
            if (!hits(node.box[k])) continue;
            const int32_t child = node.child[k];
            if (!IsLeaf(child)) {
                stack.Push(child);
                continue;
            }
            const Leaf& leaf = m_leafData[size_t(~child)];
            if (!leafHits(leaf.tight)) continue;
            ++found;
            if (!callback(leaf.instance, context)) return found;
        }
    }
    return found;
}

int RTree::Search(const RTreeRect& rect, Callback callback, void* context) const
{
    const auto hits = [&rect](const RTreeRect& box) { return Overlap(rect, box); };
    return Walk(hits, hits, callback, context);
}

namespace {

// A line's end points as the line tests take them (the start is the one
// with the smaller x), with its lower and higher y.
struct LineSpan {
    float x0, y0, x1, y1, lowY, highY;
};

LineSpan SpanOf(const RTreeLine& line)
{
    const float x0 = line.x, y0 = line.y;
    const float x1 = x0 + line.extentX, y1 = y0 + line.extentY;
    return LineSpan{x0, y0, x1, y1, std::min(y0, y1), std::max(y0, y1)};
}

// Whether the rectangle, taken one unit wider to the right and bottom,
// reaches the line's bounding box. A rectangle that holds another reaches
// every line the other does, so a fat box that fails this holds no tight
// box the line meets, and the search skips it without dividing.
bool SpanReaches(const LineSpan& s, const RTreeRect& r)
{
    // Bitwise, not short-circuit: the four outcomes are too irregular for
    // branches to predict.
    return !((s.x0 >= r.maxX + 1) | (r.minX > s.x1) | (s.lowY >= r.maxY + 1) | (r.minY > s.highY));
}

bool SpanMeets(const LineSpan& s, const RTreeRect& r)
{
    if (!SpanReaches(s, r)) return false;
    const float x0 = s.x0, y0 = s.y0, x1 = s.x1, y1 = s.y1;
    const float e = r.maxX + 1, f = r.maxY + 1;
    // The line's y where it enters the columns and where it leaves them.
    // Past the test above, neither division is by zero.
    float ya = y0, xa = x0;
    if (r.minX > x0) {
        ya = y0 + ((r.minX - x0) * (y1 - y0)) / (x1 - x0);
        xa = r.minX;
    }
    const float yb = x1 > e ? y1 + ((e - x1) * (y1 - ya)) / (x1 - xa) : y1;
    if (r.minY > ya && r.minY > yb) return false;  // above the rectangle there
    if (ya >= f && yb >= f) return false;          // below it
    return true;
}

}  // namespace

bool RTree::LineOverlap(const RTreeLine& line, const RTreeRect& r) { return SpanMeets(SpanOf(line), r); }

int RTree::SearchLine(float x1, float y1, float x2, float y2, Callback callback, void* context) const
{
    // Taken from the end point with the smaller x: the second one unless
    // it lies further right.
    const RTreeLine line = x2 > x1 ? RTreeLine{x1, y1, x2 - x1, y2 - y1} : RTreeLine{x2, y2, x1 - x2, y1 - y2};
    const LineSpan span = SpanOf(line);
    // The fat boxes prune with the closed segment test, which holds every
    // line LineOverlap lets through, once they reach the line's bounding
    // box at all; the tight boxes decide.
    const auto fatHits = [=, &span](const RTreeRect& box) {
        return SpanReaches(span, box) && SegmentCrosses(x1, y1, x2, y2, box);
    };
    return Walk(fatHits, [&span](const RTreeRect& box) { return SpanMeets(span, box); }, callback, context);
}

namespace {

// Two children whose boxes meet, still to be searched for the pairs across
// them: the taller (a node) is opened next, the other is kept with its box.
struct PairWork {
    int32_t open;
    int32_t other;
    int32_t otherHeight;
    RTreeRect otherBox;
};

struct LeafPair {
    int32_t a, b;
};

}  // namespace

// Every pair of leaves has one lowest common ancestor, where it lies across
// that node's two children: each node's children are searched against each
// other, the taller side opened until both sides are leaves. The nodes are
// taken in array order (a plain scan, not a descent), and each step writes
// its outcome unconditionally and advances the lists by the test results,
// as the outcomes of box tests are too irregular for branches to predict.
// Leaf pairs whose fat boxes meet are tested on their tight boxes last.
int RTree::SearchPairs(PairCallback callback, void* context) const
{
    if (m_root == kNoRoot || IsLeaf(m_root)) return 0;
    std::vector<PairWork> work(64);
    std::vector<LeafPair> candidates(size_t(m_leaves) + 64);
    size_t top = 0, found = 0;
    auto consider = [&](int32_t a, const RTreeRect& boxA, int32_t heightA, int32_t b, const RTreeRect& boxB,
                        int32_t heightB) {
        const bool meet = !(boxA.minX > boxB.maxX) & !(boxB.minX > boxA.maxX) & !(boxA.minY > boxB.maxY) &
                          !(boxB.minY > boxA.maxY);
        const bool leaves = (heightA | heightB) == 0;
        candidates[found] = LeafPair{a, b};
        found += size_t(meet & leaves);
        const bool openB = heightB > heightA;
        PairWork& next = work[top];
        next.open = openB ? b : a;
        next.other = openB ? a : b;
        next.otherHeight = openB ? heightA : heightB;
        next.otherBox = *(openB ? &boxA : &boxB);
        top += size_t(meet & !leaves);
    };
    // Each step writes at most two entries to each list.
    auto makeRoom = [&] {
        if (top + 2 > work.size()) [[unlikely]] work.resize(work.size() * 2);
        if (found + 2 > candidates.size()) [[unlikely]] candidates.resize(candidates.size() * 2);
    };
    for (const Node& node : m_nodes) {
        if (node.childHeight[0] < 0) continue;  // free
        makeRoom();
        consider(node.child[0], node.box[0], node.childHeight[0], node.child[1], node.box[1], node.childHeight[1]);
        while (top > 0) {
            makeRoom();
            --top;
            const Node& open = m_nodes[size_t(work[top].open)];
            const int32_t other = work[top].other;
            const int32_t otherHeight = work[top].otherHeight;
            const RTreeRect otherBox = work[top].otherBox;
            consider(open.child[0], open.box[0], open.childHeight[0], other, otherBox, otherHeight);
            consider(open.child[1], open.box[1], open.childHeight[1], other, otherBox, otherHeight);
        }
    }
    int reported = 0;
    for (size_t k = 0; k < found; ++k) {
        const Leaf& la = m_leafData[size_t(~candidates[k].a)];
        const Leaf& lb = m_leafData[size_t(~candidates[k].b)];
        if (!Overlap(la.tight, lb.tight)) continue;
        ++reported;
        callback(la.instance, lb.instance, context);
    }
    return reported;
}

// --- Structure check.

bool RTree::Validate() const
{
    size_t freeNodes = 0, freeLeaves = 0;
    for (int32_t index = m_freeNodes; index != kNull; index = m_nodes[size_t(index)].parent)
        if (m_nodes[size_t(index)].childHeight[0] != -1 || ++freeNodes > m_nodes.size()) return false;
    for (int32_t id = m_freeLeaves; id != kNull; id = m_leafData[size_t(id)].parent)
        if (m_leafData[size_t(id)].live || ++freeLeaves > m_leafData.size()) return false;
    if (m_root == kNoRoot) return m_leaves == 0 && freeNodes == m_nodes.size() && freeLeaves == m_leafData.size();

    struct Item {
        int32_t ref, parent, height;
        RTreeRect box;
    };
    std::vector<Item> stack{{m_root, kNull, m_rootHeight, m_rootBox}};
    size_t nodes = 0;
    int32_t leaves = 0;
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        if (IsLeaf(item.ref)) {
            const Leaf& leaf = m_leafData[size_t(~item.ref)];
            if (!leaf.live || leaf.parent != item.parent || item.height != 0) return false;
            if (!Same(leaf.fat, item.box)) return false;
            if (!IsUnbounded(item.box) && !Contains(item.box, leaf.tight)) return false;
            if (++leaves > m_leaves) return false;
            continue;
        }
        const Node& n = m_nodes[size_t(item.ref)];
        if (n.childHeight[0] < 0 || n.childHeight[1] < 0 || n.parent != item.parent) return false;
        if (item.height != HeightOf(n) || !Same(item.box, CoverOf(n))) return false;
        if (++nodes > m_nodes.size()) return false;
        for (int k = 0; k < 2; ++k) stack.push_back({n.child[k], item.ref, n.childHeight[k], n.box[k]});
    }
    return leaves == m_leaves && nodes + freeNodes == m_nodes.size() &&
           size_t(leaves) + freeLeaves == m_leafData.size();
}
