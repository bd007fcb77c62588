// RTree: the bounding-volume tree of instance boxes that the collision pass
// and the collision, place and position queries search.
//
// A binary tree kept in flat arrays addressed by index: inner nodes in one,
// leaves (proxies: the id Insert hands out) in another. An inner node holds
// both of its children's boxes, so a search that opens a node reads one
// cache line and tests both children without visiting them. A child is
// named by a reference: a node's index, or ~id for a leaf.
//
// Each leaf holds the instance's box exactly as given (the tight box); its
// parent holds, for the tree, that box enlarged by a margin and stretched
// ahead of the last move (the fat box). A node's box in its parent covers
// its children's boxes.
// - A leaf that moves within its fat box only rewrites its tight box; the
//   tree does not change. One that leaves it (or whose fat box has grown
//   far larger than it needs) is taken out and put back in with a new fat
//   box, below the nearest former ancestor that holds it.
// - Searches descend through fat boxes and report a leaf only when its
//   tight box meets the query, so they answer exactly as a test of every
//   tight box would; only the order of the answers follows the tree.
// - The pair search finds every two leaves whose tight boxes overlap in one
//   walk of the tree, for a pass in which most leaves would search.
// - Insertion pairs the new leaf with the node whose boxes grow least in
//   perimeter (the surface-area heuristic) and, on the way up, swaps a
//   child with a grandchild wherever that shrinks a box.
//
// Rectangles are normalised (min <= max on each axis) and overlap when
// neither lies strictly beyond the other, so touching rectangles meet. A
// tight box with a coordinate that is not finite gets the unbounded fat box
// (every coordinate infinite), so it is visited by every search and its
// tight box decides, as it would in a test of every box; placement costs
// measure boxes clipped to a finite range, so such boxes never make a cost
// that is not a number.
//
// Leaf ids stay valid until Remove; a removed id may be handed out again.
// The tree never dereferences the instance pointers it stores.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

class CInstance;

struct RTreeRect {
    float minX, minY, maxX, maxY;
};

// A normalised rectangle from any two corners.
RTreeRect RTreeRect_FromCorners(float x1, float y1, float x2, float y2);

// A segment as the line search takes it: its start is the end point with
// the smaller x, so extentX is never negative; the end is start + extent.
struct RTreeLine {
    float x, y, extentX, extentY;
};

class RTree {
public:
    static constexpr int32_t kNull = -1;

    // A search callback: false stops the search.
    using Callback = bool (*)(CInstance* candidate, void* context);
    // A pair callback: the two instances of a pair, in no particular order.
    using PairCallback = void (*)(CInstance* a, CInstance* b, void* context);

    explicit RTree(int32_t initialCapacity = 1024);
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // A new leaf; returns its id.
    int32_t Insert(const RTreeRect& rect, CInstance* instance);
    // The leaf's new tight box. True when it left its fat box (or the fat
    // box was far too large) and the leaf was put back in.
    bool Move(int32_t id, const RTreeRect& rect);
    void Remove(int32_t id);
    // The instance of a live leaf, or null for any other id (so a caller can
    // check that an id it kept still names its own leaf).
    CInstance* InstanceOf(int32_t id) const;

    // Calls back for every leaf whose tight box overlaps rect; returns the
    // number of leaves reported.
    int Search(const RTreeRect& rect, Callback callback, void* context) const;
    // The leaves whose tight box the segment meets by LineOverlap.
    int SearchLine(float x1, float y1, float x2, float y2, Callback callback, void* context) const;
    // Whether the line meets the rectangle taken one unit wider to the right
    // and bottom (the pixel its far edges cover): the left and top edges
    // count, the widened right and bottom ones do not. The line is clipped
    // to the rectangle's columns and tested against its rows, in 32-bit
    // floats.
    static bool LineOverlap(const RTreeLine& line, const RTreeRect& r);
    // Calls back once for every two leaves whose tight boxes overlap;
    // returns the number of pairs reported. Far cheaper than a search per
    // leaf when most leaves would search.
    int SearchPairs(PairCallback callback, void* context) const;

    // The cover of every fat box (a rectangle that finds every leaf), or an
    // empty rectangle at 0 for an empty tree.
    RTreeRect RootCover() const;
    RTreeRect FatBox(int32_t id) const;
    int32_t LeafCount() const { return m_leaves; }
    // Levels of inner nodes above the leaves (0 for one leaf or none).
    int32_t Height() const;
    // Checks the structure: parent links, heights, boxes that hold what is
    // below them, tight boxes inside fat boxes, the free lists and the leaf
    // count; true when sound (tests).
    bool Validate() const;

private:
    struct alignas(64) Node {
        RTreeRect box[2];        // a leaf child's fat box, a node child's cover
        int32_t child[2];        // a node's index, or ~id for a leaf
        int32_t childHeight[2];  // 0 for a leaf; -1 in both while the node is free
        int32_t parent;          // kNull at the root; the next free node while free
    };
    struct Leaf {
        RTreeRect tight;
        // A copy of the fat box its parent holds, so that a move within it
        // reads only the leaf.
        RTreeRect fat;
        CInstance* instance;
        int32_t parent;  // the node holding the fat box; kNull at the root; the next free leaf while free
        bool live;
    };
    // Where a child sits: its parent node (kNull for the root) and slot.
    struct Place {
        int32_t node;
        int slot;
    };

    static RTreeRect CoverOf(const Node& node);
    static int32_t HeightOf(const Node& node);
    int32_t AllocNode();
    void FreeNode(int32_t index);
    int32_t& ParentOf(int32_t ref);
    Place PlaceOf(int32_t ref);
    // Puts ref with its box and height into a place (the root, or a slot).
    void SetAt(Place place, int32_t ref, const RTreeRect& box, int32_t height);
    // Carries a node's changed cover and height up to its ancestors,
    // rotating where that helps, up to the first ancestor that does not
    // change.
    void Refit(int32_t node, bool rotate);
    // Links a leaf with its fat box into the tree, below start (a node
    // index; the root when kNull).
    void InsertLeaf(int32_t leaf, const RTreeRect& fat, int32_t start);
    // Unlinks a leaf; returns its lowest former ancestor still in the tree,
    // or kNull.
    int32_t RemoveLeaf(int32_t leaf);
    int32_t PickSibling(const RTreeRect& box, int32_t startRef, const RTreeRect& startBox) const;
    void Rotate(int32_t index);
    // Descends through the boxes `hits` accepts and reports the leaves
    // whose tight box `leafHits` accepts.
    template <class Hits, class LeafHits>
    int Walk(Hits&& hits, LeafHits&& leafHits, Callback callback, void* context) const;

    std::vector<Node> m_nodes;
    std::vector<Leaf> m_leafData;
    // The root: a node's index or ~id of a single leaf, with its box and
    // height (meaningful while the tree holds a leaf; a marker that names
    // nothing while it is empty).
    int32_t m_root;
    RTreeRect m_rootBox{0, 0, 0, 0};
    int32_t m_rootHeight = 0;
    int32_t m_freeNodes = kNull;
    int32_t m_freeLeaves = kNull;
    int32_t m_leaves = 0;
};
