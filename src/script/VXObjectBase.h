// VXObjectBase: the script-visible object that every kind 6 value points at
// (structs, instances, methods, arrays, weak references, accessors, native
// properties and proxies). It holds members by variable id, a prototype for
// lookups that miss, and the collector's bookkeeping.
//
// Ownership and lifetime: objects belong to the collector. Values hold
// plain pointers and never count; an object is freed by the collector's
// sweep (which releases contents with DestroyOnGCThread and runs no script
// code) or by FreeObject (explicit teardown outside the collector), never
// by a value's release.
// Plain objects (kinds 0, 2, 4) then wait in a free pool of their kind for
// reuse (in the memory pass-through build they are deleted instead, so that
// the address sanitizer sees every use after free).
//
// Member storage, in these forms:
// - the member map: variable id -> value cell (16-byte cells from the
//   collector's value-cell pool). Cells never move, so a slot pointer stays
//   valid until its member is removed or the object is freed.
// - a slot array (objects made with slots): slot i holds the member whose
//   key is slotBase + i. slotBase is kFirstVariableId for objects whose
//   members are variables, 0 for internal objects whose slots are small
//   numbered members (accessors, native properties, element stores). Every
//   access goes through SlotIndex, which bounds-checks; a key outside the
//   slot array falls back to the member map.
// - a laid-out slot array (instances of an object kind that has a slot
//   layout, VXSlotLayout): slot i holds the member whose id is the layout's
//   ids[i]; the layout's table maps an id to its slot. Ids the layout does
//   not name live in the member map. SlotIndex answers for both forms, and
//   SlotId gives a slot's id back.
#pragma once
#include <cstdint>

#include "script/CHashMap.h"
#include "script/Code_Table.h"
#include "script/RValue.h"

class CWeakRef;
struct GCDeferList;

// Variable ids of named members start here (below are builtin variables).
constexpr int32_t kFirstVariableId = 100000;

enum ObjectKind : int32_t {
    OBJECT_KIND_STRUCT = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR = 2,
    OBJECT_KIND_METHOD = 3,
    OBJECT_KIND_PROPERTY = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7,
    OBJECT_KIND_COUNT = 29,
};

enum ObjectFlags : uint32_t {
    OBJECT_FLAG_EXTENSIBLE = 0x1,
    OBJECT_FLAG_DISPOSED = 0x2,
    OBJECT_FLAG_CONSTRUCTOR = 0x4,
    OBJECT_FLAG_CLASSNAME_FIXED = 0x8,
    OBJECT_FLAG_QUEUED = 0x10,
    OBJECT_FLAG_REMEMBERED = 0x20,
    OBJECT_FLAG_CARDS_QUEUED = 0x40,  // an array whose cards wait in the marking queue
    OBJECT_FLAG_CARDED = 0x80,        // an array on the collector's list of carded arrays
    // Set by whoever freeing the object knows no root stack entry holds it,
    // so that forgetting it need not scan the root stack.
    OBJECT_FLAG_OFF_ROOT_STACK = 0x100,
    // The slot array is laid out by a slot layout, held in the SlotArrayHead
    // just before slots[0].
    OBJECT_FLAG_SLOT_LAYOUT = 0x200,
};

// Property hooks of the script object semantics (installed per object).
using GetOwnPropertyHook = void (*)(VXObjectBase* object, RValue* out, const char* name);
using DeletePropertyHook = void (*)(VXObjectBase* object, RValue* out, const char* name, bool strict);
using DefineOwnPropertyHook = int (*)(VXObjectBase* object, const char* name, RValue* value, bool strict);

using MemberMap = CHashMap<int32_t, RValue*>;

// The slots of an object kind's members: the ids its instances keep in a
// compact slot array, in slot order, and the table from an id to its slot.
// Made once per kind (VXObjectBase_SetSlotLayout) and never freed, so an
// object may point at its layout for its whole life.
struct VXSlotLayout {
    // The limits a layout is made within; a kind beyond them gets none and
    // its instances keep every member in their map.
    static constexpr uint32_t kMaxEntries = 256;
    static constexpr int32_t kIdSpan = 65536;  // ids from kFirstVariableId, below it + kIdSpan
    static constexpr int32_t kMaxKinds = 16384;

    int32_t firstId = 0;   // the lowest id named
    uint32_t span = 0;     // highest id - firstId + 1 (at most kIdSpan)
    uint32_t count = 0;    // slots (at most kMaxEntries)
    const int32_t* ids = nullptr;    // count ids, in slot order
    const int16_t* index = nullptr;  // span entries: the slot of firstId + i, or -1

    // The slot of id, or -1.
    int32_t IndexOf(int32_t id) const
    {
        const uint32_t d = uint32_t(id) - uint32_t(firstId);
        return d < span ? int32_t(index[d]) : -1;
    }
};

// What a laid-out slot array carries just before its slot 0 (the array's
// block starts here): its layout. Sized so that the slots keep the
// alignment of the block.
struct SlotArrayHead {
    const VXSlotLayout* layout;
    uint64_t count;
};

// The root of the script-visible class hierarchy: only the table of
// virtual operations.
class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
};

class VXObjectBase : public CInstanceBase {
public:
    // Slot count and capacity set to slotCount (the slot array itself is not
    // allocated here), flags extensible, not registered, kind 0.
    VXObjectBase(uint32_t slotCount, int32_t defaultKind);
    // Releases every member and slot and frees the storage.
    ~VXObjectBase() override;
    VXObjectBase(const VXObjectBase&) = delete;
    VXObjectBase& operator=(const VXObjectBase&) = delete;

    // --- Virtual operations, in their fixed order (0 is the destructor).
    // 1. Own map, then the prototypes' maps; missing everywhere: a new cell
    //    (default kind) in this object's own map. A cell holding a native
    //    property yields the property's value, read into a temporary value
    //    (Script_TempValue: valid until that ring of temporaries comes round).
    virtual RValue* GetSlotForRead(int32_t id);
    // 2. Own map only, creating the cell (default kind) when missing.
    virtual RValue* GetSlotForWrite(int32_t id);
    // 3-5. Marking (the collector queues through VXObjectBase::Mark). An
    //    override calls the base MarkForGC first and, when it returns true,
    //    queues (Mark) every object it holds beyond the base's members.
    virtual bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force);
    virtual void MarkSelfForGC(uint32_t* markBits, int32_t bitCount);
    virtual void MarkChildrenForGC(uint32_t* markBits, int32_t bitCount);
    // 6. BeforeDestroy, then ReleaseMembers; subclasses that are not pooled
    //    (VXSelfDeletingObject) delete themselves here.
    virtual void Destroy(bool keepMap);
    // 7. The collector's form (on its thread or the main thread): the base
    //    releases the members with the defer list (ReleaseMembers); every
    //    subclass deletes itself afterwards (VXSelfDeletingObject; an array
    //    hands itself to the defer list instead). The object has left the table
    //    and had BeforeDestroy run; it may touch nothing but itself.
    virtual void DestroyOnGCThread(bool keepMap, GCDeferList* defer);
    // 8. Clears every weak reference to this object.
    virtual void BeforeDestroy();
    // 9. The "@@Dispose@@" member holding a method, or null.
    virtual RValue* FindDisposeMethod();

    // --- Member slots. Pointers stay valid as described at the top.
    // The slot of id: the slot array when id maps into it, else the member
    // map (created when missing).
    RValue* SlotAt(int32_t id);
    // A readers' shortcut for building a fresh object: the slot of an id the
    // object does not hold yet (a new cell of the default kind in the member
    // map, or the id's slot-array entry when that is unset); null when the
    // object holds the id already.
    RValue* AddNewSlot(int32_t id);
    // Own member map only; null when missing (never creates).
    RValue* FindSlot(int32_t id) const;
    // SlotAt of the name's variable id (added when new).
    RValue* GetOrCreateMemberByName(const char* name);
    // Null when the name has no variable id, else SlotAt of it.
    RValue* FindMemberByName(const char* name);
    // True when the own map, or a laid-out slot, holds the name's id with a
    // value that is set.
    bool HasMember(const char* name) const;
    void CreateMemberMap();
    // Removes member id from whichever form holds it: a slot is left unset
    // (free for the member to come back), a map cell is released and given
    // back to the value-cell pool. False when the object holds no such
    // member.
    bool RemoveMember(int32_t id);
    // Gives the object a laid-out slot array of the layout's slots, all
    // unset. Nothing happens for a null layout or an object that has a slot
    // array already.
    void LayOutSlots(const VXSlotLayout* layout);
    // The slot-array index of id, or -1 when id does not map into it.
    int32_t SlotIndex(int32_t id) const
    {
        if (!slots) return -1;
        if (flags & OBJECT_FLAG_SLOT_LAYOUT) return Head()->layout->IndexOf(id);
        const int64_t i = int64_t(id) - slotBase;
        return (i >= 0 && i < int64_t(slotCount)) ? int32_t(i) : -1;
    }
    // The id slot i holds (i below slotCount).
    int32_t SlotId(uint32_t i) const
    {
        return (flags & OBJECT_FLAG_SLOT_LAYOUT) ? Head()->layout->ids[i] : slotBase + int32_t(i);
    }
    // The layout of the slot array, or null when it has none.
    const VXSlotLayout* SlotLayout() const { return (flags & OBJECT_FLAG_SLOT_LAYOUT) ? Head()->layout : nullptr; }
    // The laid-out slots holding a value, with their ids; none for an object
    // without a layout. Walkers of the member map add these before it.
    template <class Visit>
    void VisitLaidOutMembers(Visit&& visit) const
    {
        const VXSlotLayout* layout = SlotLayout();
        if (!layout) return;
        for (uint32_t i = 0; i < slotCount; ++i)
            if (slots[i].Kind() != VALUE_UNSET) visit(layout->ids[i], &slots[i]);
    }
    // The own members with their ids: the slots of a slot array that holds
    // variables (laid out or by id) in slot order, passing over unset ones
    // (storage, not members), then the member map's occupied entries in
    // entry order, whatever their values' kinds.
    template <class Visit>
    void VisitOwnMembers(Visit&& visit) const
    {
        if (slots && slotBase == kFirstVariableId)
            for (uint32_t i = 0; i < slotCount; ++i)
                if (slots[i].Kind() != VALUE_UNSET) visit(SlotId(i), &slots[i]);
        if (members)
            for (int32_t i = 0; members->entries && i < members->capacity; ++i) {
                const auto& entry = members->entries[i];
                if (entry.hash != 0 && entry.value) visit(entry.key, entry.value);
            }
    }

    // --- Members by name for native code; nothing happens on an object
    // that is not extensible. flags: the attribute bits stored in the value.
    void AddString(const char* name, const char* text, uint32_t flags);
    void AddValue(const char* name, const RValue* value, uint32_t flags);
    void AddInt(const char* name, int32_t value, uint32_t flags);
    void AddReal(const char* name, double value, uint32_t flags);
    void AddObject(const char* name, VXObjectBase* object, uint32_t flags);
    void AddPointer(const char* name, void* pointer, uint32_t flags);
    void AddInt64(const char* name, int64_t value, uint32_t flags);
    void AddBool(const char* name, bool value, uint32_t flags);

    // A native class: extensible, standard hooks, class name; builds the
    // shared prototype into *holder once (one native "Property" member per
    // table row) and makes it this object's prototype.
    struct NativeProperty {
        const char* name;
        CompiledFunction getter;
        CompiledFunction setter;
    };
    void InitNativeClass(VXObjectBase** holder, const char* className, const char* prototypeClassName,
                         const NativeProperty* properties, int count);

    // Appends a weak reference to weakRefs (one entry more per call).
    void AddWeakRef(CWeakRef* weakRef);

    // Main-thread freeing outside the collector: leaves the object table
    // (the collector forgets the object first), runs a struct's "dispose"
    // method, releases the members; plain objects then go to their kind's
    // pool, every other class deletes itself. The pointer is dead
    // afterwards. Nothing may still refer to the object: the collector
    // would otherwise find the dangling reference in its next pass.
    void FreeObject(bool keepMap);
    // Releases slot values (frees the slot array) and member values; keepMap
    // keeps a small (capacity 8) map, emptied, for reuse. With a defer list
    // (the collector's destruction, possibly on its thread), the values
    // GCDeferList_MustDefer names are handed to it instead, with their cells
    // or their slot array, which are freed after them.
    void ReleaseMembers(bool keepMap, GCDeferList* defer);

    // Queues the object for marking when a pass is under way and the object
    // is neither queued nor marked (without force: nor older than the pass
    // collects).
    void Mark(bool force);

    // Element stores of array-like objects (Object_Semantics.cpp): stores a
    // counted copy of value as element index (attribute bits 6), growing the
    // slot array; elements skipped over become undefined. False for a
    // negative or too large index, or an object whose slots hold variables.
    bool SetElement(int32_t index, const RValue* value);
    // Compiled constructors: this object's prototype becomes the static
    // struct, whose prototype becomes the parent constructor's static struct.
    void LinkStatics(VXObjectBase* staticStruct, VXObjectBase* parentStatic);

    bool IsMethod() const { return kind == OBJECT_KIND_METHOD; }
    bool IsExtensible() const { return (flags & OBJECT_FLAG_EXTENSIBLE) != 0; }

    // --- Fields, in layout order. What a member read of an instance needs
    // (slots, members and the slot bounds) shares the record's second cache
    // line; the kind comes last, on the line of an instance's hot fields
    // (CInstance), so that reading a placed variable touches that line alone.
    VXObjectBase* poolNext = nullptr;
    union {
        // In a pool: the newer neighbour.
        VXObjectBase* poolPrev = nullptr;
        // A live locals object's link to the locals of the function that
        // encloses its call (a method's captured scope); null in every other
        // live object. Marked with the object; cleared when it is pooled.
        VXObjectBase* enclosingLocals;
    };
    VXObjectBase* prototype = nullptr;
    const char* className = nullptr;  // not owned
    GetOwnPropertyHook getOwnProperty = nullptr;
    DeletePropertyHook deleteProperty = nullptr;
    DefineOwnPropertyHook defineOwnProperty = nullptr;
    CWeakRef** weakRefs = nullptr;
    RValue* slots = nullptr;
    MemberMap* members = nullptr;
    uint32_t weakRefCount = 0;
    uint32_t slotCount = 0;
    uint32_t flags = OBJECT_FLAG_EXTENSIBLE;
    uint32_t slotCapacity = 0;
    uint32_t lastMarkPass = 0;
    int32_t generation = 0;
    uint32_t creationPass = 0;
    int32_t tableIndex = -1;
    int32_t defaultKind = VALUE_UNSET;
    int32_t slotBase = kFirstVariableId;
    int32_t kind = OBJECT_KIND_STRUCT;

protected:
    // Frees the slot array and the member map with their values.
    void FreeStorage();
    // Releases the slot values and frees the slot array (a laid-out one with
    // its head); with a defer list as ReleaseMembers describes.
    void FreeLaidOutSlots(GCDeferList* defer);

private:
    const SlotArrayHead* Head() const
    {
        return reinterpret_cast<const SlotArrayHead*>(reinterpret_cast<const char*>(slots) - sizeof(SlotArrayHead));
    }
};

// The classes of script objects that no pool recycles (methods, weak
// references, the container, arrays, instances): each deletes itself once
// the base has released what it holds, on either freeing path.
class VXSelfDeletingObject : public VXObjectBase {
public:
    using VXObjectBase::VXObjectBase;
    void Destroy(bool keepMap) override;
    void DestroyOnGCThread(bool keepMap, GCDeferList* defer) override;
};

// A plain object of the given kind (0, 2 or 4) from the kind's pool or new,
// registered in the object table. allocateSlots: give it a slot array of
// count values, each of the default kind (left zero when that is undefined,
// 5). slotBase: the first key held by the slot array; -1 picks the default
// (0 for accessors and native properties, kFirstVariableId otherwise).
VXObjectBase* VXObjectBase_Alloc(uint32_t count, int32_t defaultKind, int32_t kind, bool allocateSlots,
                                 int32_t slotBase = -1);
// True for an object of the base class itself (not a subclass): the only
// objects that pools recycle and that the freeing code deletes directly.
bool VXObjectBase_IsPlain(const VXObjectBase* object);
// True when freed plain objects of the kind wait in a pool (kinds 0, 2 and
// 4; none in the memory pass-through build).
bool VXObjectBase_IsPooledKind(int32_t kind);
// Clears what a freed plain object must not carry into its reuse (class
// name, prototype, hooks, flags, pool links). Any thread: the caller owns
// the object, which has left the object table.
void VXObjectBase_ResetForPool(VXObjectBase* object);
// Main thread: a freed plain object (members released, out of the table)
// goes into its kind's pool, or is deleted when the kind is not pooled.
void VXObjectBase_ReturnToPool(VXObjectBase* object);
// Main thread: links a chain of freed objects of one kind (head to tail
// through poolNext, reset for the pool) onto the front of the kind's pool.
void VXObjectBase_SplicePool(int32_t kind, VXObjectBase* head, VXObjectBase* tail, int32_t count);
// Deletes pooled objects from the heads of the pools, kind 0 first, within
// the budget (microseconds; the clock is read after every eighth deletion
// in a pool). Returns the budget left (never below 0).
int64_t VXObjectBase_TrimPools(int64_t budgetMicros);
// Shutdown: deletes every pooled object of every kind.
void VXObjectBase_FreePools();
// Slot layouts by object kind (an instance's object index). The layout of
// a kind, or null while it has none (never made, or beyond the limits).
// The table starts afresh when the variable tables are made again.
const VXSlotLayout* VXObjectBase_SlotLayoutFor(int32_t kind);
// Whether the kind's layout was settled (made, or refused for the limits).
bool VXObjectBase_SlotLayoutSettled(int32_t kind);
// Makes the kind's layout of the given ids (duplicates and ids below
// kFirstVariableId are passed over; slots follow ascending id), once: a
// kind settled already keeps what it has. Refused (the kind settled with
// no layout) for no ids, more than kMaxEntries ids or ids spanning kIdSpan
// or more; a kind outside [0, kMaxKinds) never has one. Returns the kind's
// layout, or null.
const VXSlotLayout* VXObjectBase_SetSlotLayout(int32_t kind, const int32_t* ids, int32_t count);
// Forgets every kind's layout (the layouts themselves stay for the objects
// that use them); tests and a new game.
void VXObjectBase_ResetSlotLayouts();
// Objects waiting in the pool of a kind (tests and the frame trim).
int32_t VXObjectBase_PoolCount(int32_t kind);
