// What every data-structure container shares: how a value is stored in a
// slot, the two marks that make a stored number own a nested map or list,
// the comparison precision, the limits on sizes that come from scripts and
// texts, and the collector proxy through which the collector sees the
// arrays and structs a container holds.
//
// Slots: a container's value slot holds a counted copy of what was stored
// (strings and arrays counted, objects recorded by the write barrier). Slots
// past a container's element count hold no reference (real 0 or undefined),
// so they can be overwritten without a release.
//
// Marks: bit 31 of a stored value's kind word says the number is the index
// of a nested map, bit 30 of a nested list; the holder owns what they name.
// Every routine below RValue masks the kind, so a marked value is still a
// number; values handed out to scripts have their marks cleared.
//
// The proxy (object kind 7) exists from a container's first store of an
// array, struct or accessor until its next clear or its destruction. While
// attached it sits in the keep-alive container, so the collector never
// frees it, and marks everything the container holds. A store of such a
// value runs with the proxy on top of the root stack, so the write barrier
// records the proxy as the referrer. A detached proxy lives until the
// collector finds it unmarked; one freed while still attached (the object
// table's teardown) unhooks itself from its container first.
#pragma once
#include <cstdint>

#include "script/RValue.h"
#include "script/VXObjectBase.h"

constexpr uint32_t kDsMarkMap = 0x80000000u;
constexpr uint32_t kDsMarkList = 0x40000000u;
constexpr uint32_t kDsMarks = kDsMarkMap | kDsMarkList;

// Kind codes: ds_exists, the proxy, the tables.
enum DsKind : int32_t {
    DS_KIND_DETACHED = -1,
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
};

// Limits on sizes that scripts and texts ask for: beyond them a request
// raises an error (or a read is cut) instead of allocating.
constexpr int32_t kDsMapMaxBuckets = 1 << 16;     // ds_map_create (n) is clamped here
constexpr int32_t kDsListMaxIndex = (1 << 27) - 1; // ds_list_set beyond raises
constexpr int64_t kDsGridMaxCells = int64_t(1) << 27;
constexpr int kDsReadNestingLimit = 64;           // arrays inside a text record

// The precision of every comparison inside the containers (1e-08 at start,
// ds_set_precision sets its absolute value). Main thread.
extern double g_DsPrecision;

// The three-way comparison of the containers: 0 equal, negative less,
// positive greater (-2 for kinds that cannot be ordered).
int32_t DsValue_Compare(const RValue* a, const RValue* b);

inline bool DsValue_IsCollectorKind(const RValue* v)
{
    const uint32_t k = v->Kind();
    return k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR;
}

// The store rule: slot takes a counted copy of value (marks kept); the old
// content is released after the copy is taken, so value may alias slot.
inline void DsValue_Store(RValue* slot, const RValue* value) { RValue_Assign(slot, value); }
// Releases and leaves the slot undefined.
inline void DsValue_Clear(RValue* slot)
{
    RValue_ReleaseRefs(slot);
    *slot = RValue_Undefined();
}
// A counted copy for a script, marks cleared.
inline void DsValue_CopyOut(RValue* out, const RValue* slot)
{
    RValue_Assign(out, slot);
    out->kind &= ~kDsMarks;
}
// Moves a slot's value into out (out released first); the slot is left
// real 0 and holds no reference.
inline void DsValue_MoveOut(RValue* out, RValue* slot)
{
    RValue_ReleaseRefs(out);
    *out = *slot;
    out->kind &= ~kDsMarks;
    slot->v64 = 0;
    slot->flags = 0;
    slot->kind = VALUE_REAL;
}

class DS_GCProxy;

// Pushes a write parent on the collector's root stack for a scope, but only
// a real one: stores of plain values (which also run on the threads that
// build asynchronous maps) leave the main thread's root stack alone.
class DsRootScope {
public:
    explicit DsRootScope(VXObjectBase* parent);
    ~DsRootScope();
    DsRootScope(const DsRootScope&) = delete;
    DsRootScope& operator=(const DsRootScope&) = delete;

private:
    bool m_pushed;
};

// Base of the six containers: the proxy and the walk the proxy marks with.
class DS_Container {
public:
    explicit DS_Container(int32_t kind) : m_dsKind(kind) {}
    virtual ~DS_Container();
    DS_Container(const DS_Container&) = delete;
    DS_Container& operator=(const DS_Container&) = delete;

    // GC_MarkValue of every value the container holds.
    virtual void MarkValues(VXObjectBase* referrer) = 0;

    DS_GCProxy* Proxy() const { return m_proxy; }
    // Creates the proxy when there is none.
    DS_GCProxy* EnsureProxy();
    // Lets the proxy go (kind -1, out of the keep-alive container).
    void DetachProxy();
    // A store of `value` into `slot` by the store rule, with the proxy
    // created and pushed when the value is an array, struct or accessor.
    void Store(RValue* slot, const RValue* value)
    {
        if (DsValue_IsCollectorKind(value)) return StoreCollected(slot, value);
        DsValue_Store(slot, value);
    }

private:
    void StoreCollected(RValue* slot, const RValue* value);
    friend class DS_GCProxy;
    DS_GCProxy* m_proxy = nullptr;
    int32_t m_dsKind;
};

class DS_GCProxy final : public VXSelfDeletingObject {
public:
    DS_GCProxy(int32_t kind, DS_Container* container);
    ~DS_GCProxy() override;
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;

    int32_t dsKind;
    DS_Container* container;
};
