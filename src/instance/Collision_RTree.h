// RTree: the two-dimensional R-tree of instance bounding boxes that the
// collision pass and the collision, place and position queries search.
// Guttman's tree with the quadratic split: at most 6 branches per node and
// at least 2 (the root excepted), leaves at level 0.
//
// Rectangles are stored normalised (min <= max on each axis) and overlap
// when neither lies strictly beyond the other, so touching rectangles meet.
//
// Nodes come from blocks of nodesPerBlock zeroed nodes with a free list;
// blocks are released only with the tree. The tree never dereferences the
// instance pointers it stores.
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

class RTree {
public:
    static constexpr int kMaxBranches = 6;
    static constexpr int kMinBranches = 2;

    // A search callback: false stops the search.
    using Callback = bool (*)(CInstance* candidate, void* context);

    explicit RTree(int nodesPerBlock = 1024);
    ~RTree();
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    void Insert(const RTreeRect& rect, CInstance* instance);
    // Removes the instance's leaf, looking only under rect. True when it was
    // found and removed, false when it was not under rect.
    bool Remove(const RTreeRect& rect, CInstance* instance);
    // Calls back for every leaf overlapping rect, in branch order; returns
    // the number of leaves visited.
    int Search(const RTreeRect& rect, Callback callback, void* context) const;
    // The leaves whose rectangle the segment crosses, each rectangle taken
    // one unit wider to the right and bottom (the pixel its far edges
    // cover).
    int SearchLine(float x1, float y1, float x2, float y2, Callback callback, void* context) const;

    struct Node;
    struct Branch {
        RTreeRect rect;
        Node* child;          // inner nodes
        CInstance* instance;  // leaves
    };
    struct Node {
        int32_t count;
        int32_t level;  // 0 leaf
        Branch branch[kMaxBranches];
    };

    // The rectangle covering every branch of a node.
    static RTreeRect Cover(const Node* node);
    RTreeRect RootCover() const { return Cover(m_root); }
    const Node* Root() const { return m_root; }
    int32_t RootBranchCount() const { return m_root->count; }
    // Leaves stored (kept as they come and go).
    int32_t LeafCount() const { return m_leaves; }
    // Checks the structure: levels, fill, covers that hold their children;
    // true when sound (tests).
    bool Validate() const;

private:
    Node* AllocNode();
    void FreeNode(Node* node);
    void InsertAtLevel(const Branch& branch, int level);
    bool InsertRect(const Branch& branch, Node* node, Node** newNode, int level);
    bool AddBranch(const Branch& branch, Node* node, Node** newNode);
    void SplitNode(Node* node, const Branch& branch, Node** newNode);
    bool RemoveRect(const RTreeRect& rect, CInstance* instance, Node* node, std::vector<Node*>& reinsert);

    std::vector<Node*> m_blocks;
    // The underfull nodes of the running removal (kept to spare an
    // allocation per removal).
    std::vector<Node*> m_reinsert;
    int m_nodesPerBlock;
    int m_usedInNewest;
    Node* m_freeList = nullptr;
    Node* m_root;
    int32_t m_leaves = 0;
};
