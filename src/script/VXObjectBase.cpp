// VXObjectBase: member storage, the virtual operations of the base class,
// allocation through the per-kind pools, the member-by-name helpers and
// freeing (see VXObjectBase.h for the ownership rules).
#include "script/VXObjectBase.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <typeinfo>
#include <unordered_map>

#include "host/Memory_Manager.h"
#include "host/Timing.h"
#include "script/GC_Barrier.h"
#include "script/JS_Conversions.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/RefString.h"
#include "script/Object_Calls.h"
#include "script/Object_Semantics.h"
#include "script/Script_Hooks.h"
#include "script/Script_Var.h"
#include "script/Variable_Names.h"

namespace {

// Free pools of plain objects, one per object kind: a list through
// poolNext/poolPrev, newest at the head.
struct ObjectPool {
    // The newest object of the list. Its poolPrev is null, and whoever takes it off must clear the
    // poolPrev of the object that follows.
    VXObjectBase* head = nullptr;
    // Kept in step with the list by hand: a splice adds the length it is told, and each object
    // taken off subtracts one.
    int32_t count = 0;
};

// The array is zeroed before its first use and lives as long as the program. The index is not
// checked here, so callers bring a kind from 0 to OBJECT_KIND_COUNT - 1.
ObjectPool* Pools()
{
    static ObjectPool pools[OBJECT_KIND_COUNT];
    return pools;
}

// The sanitizer build's VXObjectBase_IsPooledKind does not call this, hence maybe_unused.
[[maybe_unused]] bool IsPooledKind(int32_t kind)
{
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY;
}

RValue* NewCell(int32_t defaultKind)
{
    // Value, flags and kind are all written below, so nothing depends on what the cell held
    // before. Until a map takes it, the cell belongs to the caller.
    RValue* cell = GCValueCell_Alloc();
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = uint32_t(defaultKind);
    return cell;
}

// Releases a member value and gives its cell back.
void DropCell(RValue* cell)
{
    // The reference must go first: once the cell is given back, nothing else knows what it held.
    RValue_ReleaseRefs(cell);
    GCValueCell_Free(cell);
}

// Releases every value of a slot array and frees its block (which starts
// at block). With a defer list (the collector's destruction, perhaps on its
// thread), values that only the main thread may release go onto it, and so
// does the block, freed after them; strings are released here.
void FreeSlots(RValue*& slots, void* block, uint32_t count, GCDeferList* defer)
{
    // A second call does nothing, because the end of this function nulls the caller's own pointer
    // (slots is a reference to it).
    if (!slots) return;
    bool deferred = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (defer && GCDeferList_MainThreadOnly(&slots[i])) {
            // The entry points into the block itself. The false says the value is no cell of its
            // own, unlike the entries ReleaseMembers pushes for map cells.
            defer->decref.push_back({&slots[i], false});
            deferred = true;
        } else {
            RValue_ReleaseRefs(&slots[i]);
        }
    }
    // One deferred value is enough to keep the whole block, since its entry still points into it.
    if (deferred) defer->deferredBlocks.push_back(block);
    else MemoryManager::Free(block);
    slots = nullptr;
}

// The "@@Dispose@@" id, looked up once it exists. The cached id is checked
// against the name: the variable tables start afresh on a restart.
int32_t DisposeId()
{
    static constexpr const char* kName = "@@Dispose@@";
    // Stays negative while the name has no id, so each call looks again and finds a name added
    // later.
    static int32_t id = -1;
    const char* cached = id >= 0 ? Variable_GetName(id) : nullptr;
    if (!cached || std::strcmp(cached, kName) != 0) id = Variable_FindName(kName);
    return id;
}

}  // namespace

// --- Construction and destruction.

VXObjectBase::VXObjectBase(uint32_t count, int32_t defaultValueKind)
    : slotCount(count), slotCapacity(count), creationPass(GC_CurrentPass()), defaultKind(defaultValueKind)
{
}

// Safe to run after BeforeDestroy and ReleaseMembers: they leave null pointers and zero counts, so
// the loops and frees here find nothing to do twice.
VXObjectBase::~VXObjectBase()
{
    // Weak references still listing this object would dangle.
    for (uint32_t i = 0; i < weakRefCount; ++i) {
        if (weakRefs[i]) weakRefs[i]->target = nullptr;
    }
    FreeStorage();
    MemoryManager::Free(weakRefs);
    weakRefs = nullptr;
    weakRefCount = 0;
    prototype = nullptr;
}

// Frees map and slots at once, with no defer list, so values only the main thread may release must
// already be gone when this runs elsewhere.
void VXObjectBase::FreeStorage()
{
    if (members) {
        for (auto& e : *members) {
            RValue* cell = e.value;
            DropCell(cell);
        }
        delete members;
        members = nullptr;
    }
    FreeLaidOutSlots(nullptr);
}

void VXObjectBase::FreeLaidOutSlots(GCDeferList* defer)
{
    // A laid-out array sits behind a SlotArrayHead in one allocation, so the address to free is
    // the head's, not that of slots. It must be worked out before FreeSlots nulls slots.
    void* block = (flags & OBJECT_FLAG_SLOT_LAYOUT) ? const_cast<SlotArrayHead*>(Head()) : static_cast<void*>(slots);
    FreeSlots(slots, block, slotCount, defer);
    // Left set, the flag would make a plain array given to this object later look as if a head lay
    // before it.
    flags &= ~uint32_t(OBJECT_FLAG_SLOT_LAYOUT);
}

// --- Member slots.

void VXObjectBase::CreateMemberMap()
{
    // The starting size matches the limit in ReleaseMembers, which keeps a map for reuse only up
    // to a capacity of 8.
    if (!members) members = new MemberMap(8);
}

// Looks at this object alone: the slot array first, then the map. A laid-out slot is returned even
// while it is VALUE_UNSET, so a caller that asks whether the member exists must look at the kind
// too.
RValue* VXObjectBase::FindSlot(int32_t id) const
{
    const int32_t i = SlotIndex(id);
    if (i >= 0) return &slots[i];
    if (!members) return nullptr;
    auto* e = members->Find(id);
    return e ? e->value : nullptr;
}

// Returns the existing value, or adds a map cell of defaultKind. Prototypes are not consulted, so
// a write lands on this object even when a prototype has the same member.
RValue* VXObjectBase::GetSlotForWrite(int32_t id)
{
    if (RValue* found = FindSlot(id)) return found;
    CreateMemberMap();
    RValue* cell = NewCell(defaultKind);
    try {
        // Insert may throw while growing the map. The cell is in no map then, so it is freed here
        // before the exception goes on.
        members->Insert(id, cell);
    } catch (...) {
        GCValueCell_Free(cell);
        throw;
    }
    return cell;
}

// Searches the object, then its prototypes. If neither has the id, the member is created on this
// object, so a read can add a member and the result is usable without a null check.
RValue* VXObjectBase::GetSlotForRead(int32_t id)
{
    RValue* cell = FindSlot(id);
    // Prototypes are looked at to a bounded depth, so a prototype cycle
    // cannot hang the lookup.
    int hops = 0;
    for (VXObjectBase* p = prototype; !cell && p && hops < 1024; p = p->prototype, ++hops) cell = p->FindSlot(id);
    if (!cell) cell = GetSlotForWrite(id);
    if (Property_Is(cell)) {
        // A property runs its getter with this object as self, even when it was found on a
        // prototype. The result lies in a temporary value, so writing through the returned pointer
        // does not change the member.
        RValue* temp = Script_TempValue();
        Property_Get(cell->obj, this, temp, kNoArrayIndex);
        return temp;
    }
    return cell;
}

RValue* VXObjectBase::SlotAt(int32_t id) { return GetSlotForWrite(id); }

// Gives a slot only when the member does not exist yet; null means it was already there and has
// been left untouched.
RValue* VXObjectBase::AddNewSlot(int32_t id)
{
    const int32_t i = SlotIndex(id);
    // A laid-out slot has its place from the start, so "new" here means still VALUE_UNSET. It
    // stays unset until the caller writes a value.
    if (i >= 0) return slots[i].Kind() == VALUE_UNSET ? &slots[i] : nullptr;
    CreateMemberMap();
    RValue* cell = NewCell(defaultKind);
    try {
        // InsertNew refuses an id the map already holds. Control then falls to the free below, as
        // the spare cell belongs to nobody.
        if (members->InsertNew(id, cell)) return cell;
    } catch (...) {
        GCValueCell_Free(cell);
        throw;
    }
    GCValueCell_Free(cell);
    return nullptr;
}

RValue* VXObjectBase::GetOrCreateMemberByName(const char* name)
{
    // AddName gives an unknown name an id, so this can extend the variable tables, while
    // FindMemberByName only looks the name up.
    const int32_t id = Variable_AddName(name);
    return id < 0 ? nullptr : SlotAt(id);
}

RValue* VXObjectBase::FindMemberByName(const char* name)
{
    const int32_t id = Variable_FindName(name);
    // Null means the name has no id. For a name that has one, SlotAt creates the member if this
    // object lacks it; use HasMember for a plain test.
    return id < 0 ? nullptr : SlotAt(id);
}

bool VXObjectBase::HasMember(const char* name) const
{
    const VXSlotLayout* layout = SlotLayout();
    // With neither map nor layout there can be no named member, so the name lookup is spared.
    if (!members && !layout) return false;
    const int32_t id = Variable_FindName(name);
    if (id < 0) return false;
    // A laid-out slot is a member that the map would otherwise hold.
    if (layout)
        if (const int32_t i = layout->IndexOf(id); i >= 0) return slots[i].Kind() != VALUE_UNSET;
    if (!members) return false;
    auto* e = members->Find(id);
    // A map cell may exist and still be VALUE_UNSET, which does not count as a member. Prototypes
    // are not searched.
    return e && e->value->Kind() != VALUE_UNSET;
}

bool VXObjectBase::RemoveMember(int32_t id)
{
    // A laid-out slot cannot leave the array, so it is emptied and marked unset. The result tells
    // whether it held a member before, which matches what the map branch reports for an id it
    // lacks.
    if (const int32_t i = SlotIndex(id); i >= 0) {
        RValue* slot = &slots[i];
        const bool held = slot->Kind() != VALUE_UNSET;
        RValue_ReleaseRefs(slot);
        slot->v64 = 0;
        slot->flags = 0;
        slot->kind = VALUE_UNSET;
        return held;
    }
    if (!members) return false;
    const MemberMap::Entry* e = members->Find(id);
    if (!e) return false;
    // The cell pointer is copied out before Remove, because the entry is not valid after it. The
    // map forgets the cell before the value is released.
    RValue* cell = e->value;
    members->Remove(id);
    DropCell(cell);
    return true;
}

void VXObjectBase::LayOutSlots(const VXSlotLayout* layout)
{
    // An object that has an array keeps it. Lookups try the array before the map, so lay out the
    // slots before the map holds any of the layout's ids, or those members would be hidden.
    if (!layout || slots || layout->count == 0) return;
    // The values start right after the head, so its size must be a multiple of their alignment.
    static_assert(sizeof(SlotArrayHead) % alignof(RValue) == 0);
    void* block = MemAlloc(sizeof(SlotArrayHead) + uint64_t(layout->count) * sizeof(RValue), true);
    if (!block) throw std::bad_alloc();
    auto* head = static_cast<SlotArrayHead*>(block);
    head->layout = layout;
    head->count = layout->count;
    auto* laid = reinterpret_cast<RValue*>(head + 1);
    // Unset marks each slot as "no member yet", which is what HasMember, AddNewSlot and
    // RemoveMember test for.
    for (uint32_t i = 0; i < layout->count; ++i) laid[i].kind = VALUE_UNSET;
    slots = laid;
    slotCount = slotCapacity = layout->count;
    slotBase = kFirstVariableId;
    flags |= OBJECT_FLAG_SLOT_LAYOUT;
}

// --- Slot layouts by object kind.

namespace {

// A layout with its tables in one block.
struct LayoutBlock {
    // Its ids and index pointers refer to the two vectors below, which must not be resized once
    // the layout is handed out.
    VXSlotLayout layout;
    std::vector<int32_t> ids;
    std::vector<int16_t> index;
};

struct LayoutTable {
    // Every layout ever made: objects keep pointing at theirs after the
    // table forgets them.
    std::vector<std::unique_ptr<LayoutBlock>> made;
    // By kind: null while unsettled; kRefused for a kind settled with none.
    std::vector<const VXSlotLayout*> byKind;
    // The variable tables' generation that byKind was filled under. Ids from other tables would
    // name other variables.
    int32_t generation = -1;
};

// A marker that is only compared, not dereferenced. It is non-null, so a refused kind differs from
// an unsettled one, and its address is too low for a real layout.
const VXSlotLayout* const kRefused = reinterpret_cast<const VXSlotLayout*>(alignof(VXSlotLayout));

LayoutTable& Layouts()
{
    // Never destroyed: an object freed late in the program's end may still
    // look at its layout.
    static LayoutTable* table = new LayoutTable;
    const int32_t generation = Variable_TablesGeneration();
    if (table->generation != generation) {
        // Only the choice per kind is dropped; the layouts stay in made for the objects that use
        // them.
        table->byKind.clear();
        table->generation = generation;
    }
    return *table;
}

}  // namespace

// Null covers both an unsettled kind and a refused one; VXObjectBase_SlotLayoutSettled tells them
// apart.
const VXSlotLayout* VXObjectBase_SlotLayoutFor(int32_t kind)
{
    const LayoutTable& t = Layouts();
    if (kind < 0 || size_t(kind) >= t.byKind.size()) return nullptr;
    const VXSlotLayout* layout = t.byKind[size_t(kind)];
    return layout == kRefused ? nullptr : layout;
}

bool VXObjectBase_SlotLayoutSettled(int32_t kind)
{
    const LayoutTable& t = Layouts();
    return kind >= 0 && size_t(kind) < t.byKind.size() && t.byKind[size_t(kind)] != nullptr;
}

// Settles a kind once per generation of the variable tables: later calls return the first outcome
// and ignore their ids. The order of ids and repeats among them do not matter.
const VXSlotLayout* VXObjectBase_SetSlotLayout(int32_t kind, const int32_t* ids, int32_t count)
{
    if (kind < 0 || kind >= VXSlotLayout::kMaxKinds) return nullptr;
    LayoutTable& t = Layouts();
    if (size_t(kind) >= t.byKind.size()) t.byKind.resize(size_t(kind) + 1, nullptr);
    // A reference into byKind, so the resize has to come before it; a later one would leave it
    // dangling.
    const VXSlotLayout*& entry = t.byKind[size_t(kind)];
    if (entry) return entry == kRefused ? nullptr : entry;
    std::vector<int32_t> sorted;
    for (int32_t i = 0; ids && i < count; ++i)
        if (ids[i] >= kFirstVariableId) sorted.push_back(ids[i]);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // No usable ids, too many, or ids spread too far apart settle the kind as refused, and its
    // objects keep their members in the map. A null ids array ends here too.
    if (sorted.empty() || sorted.size() > VXSlotLayout::kMaxEntries ||
        int64_t(sorted.back()) - sorted.front() >= VXSlotLayout::kIdSpan) {
        entry = kRefused;
        return nullptr;
    }
    auto block = std::make_unique<LayoutBlock>();
    block->ids = std::move(sorted);
    const int32_t first = block->ids.front();
    block->index.assign(size_t(block->ids.back() - first) + 1, int16_t(-1));
    // For example, ids 100007, 100003, 100007 become 100003, 100007. The first id is 100003 and
    // index has five entries: 0, -1, -1, -1, 1. Id 100007 is at offset 4 and so gets slot 1, while
    // 100005 at offset 2 gives -1, no slot.
    for (size_t i = 0; i < block->ids.size(); ++i) block->index[size_t(block->ids[i] - first)] = int16_t(i);
    VXSlotLayout& layout = block->layout;
    layout.firstId = first;
    layout.span = uint32_t(block->index.size());
    layout.count = uint32_t(block->ids.size());
    layout.ids = block->ids.data();
    layout.index = block->index.data();
    // The layout lives in the heap block, so its address holds when the owning pointer moves into
    // made.
    entry = &layout;
    t.made.push_back(std::move(block));
    return entry;
}

// Every kind becomes unsettled again, while objects already laid out keep their layouts.
void VXObjectBase_ResetSlotLayouts() { Layouts().byKind.clear(); }

// --- Members by name.

namespace {

// The slot a by-name add writes, released and ready; null when the object
// takes no new members.
RValue* AddSlot(VXObjectBase* object, const char* name)
{
    // Asked before the name is looked up, so a refused add neither registers a name nor creates a
    // member.
    if (!object->IsExtensible()) return nullptr;
    RValue* slot = object->GetOrCreateMemberByName(name);
    // The Add functions that use this overwrite the value outright, which would lose a reference
    // the slot still held.
    if (slot) RValue_ReleaseRefs(slot);
    return slot;
}

}  // namespace

void VXObjectBase::AddString(const char* name, const char* text, uint32_t attributes)
{
    if (!IsExtensible()) return;
    // RValue_SetString copies the text before it releases the old value,
    // which may be the very text given.
    if (RValue* slot = GetOrCreateMemberByName(name)) {
        RValue_SetString(slot, text);
        slot->flags = attributes;
    }
}

void VXObjectBase::AddValue(const char* name, const RValue* value, uint32_t attributes)
{
    if (!IsExtensible()) return;
    // Taken without AddSlot, so the old value is still in place for RValue_Assign: releasing it
    // first would spoil a value that is this very slot.
    RValue* slot = GetOrCreateMemberByName(name);
    if (!slot) return;
    GCRootScope parent(this);
    RValue_Assign(slot, value);
    // Set after the assign, so the given attributes replace whatever flags the copy left.
    slot->flags = attributes;
}

void VXObjectBase::AddInt(const char* name, int32_t value, uint32_t attributes)
{
    if (RValue* slot = AddSlot(this, name)) {
        slot->InitInt(value);
        slot->flags = attributes;
    }
}

void VXObjectBase::AddReal(const char* name, double value, uint32_t attributes)
{
    if (RValue* slot = AddSlot(this, name)) {
        slot->InitReal(value);
        slot->flags = attributes;
    }
}

void VXObjectBase::AddObject(const char* name, VXObjectBase* object, uint32_t attributes)
{
    if (RValue* slot = AddSlot(this, name)) {
        slot->obj = object;
        slot->kind = VALUE_OBJECT;
        slot->flags = attributes;
        // The collector is told of each object reference stored into another object, and only
        // after the store.
        GC_WriteBarrier(this, object);
    }
}

void VXObjectBase::AddPointer(const char* name, void* pointer, uint32_t attributes)
{
    if (RValue* slot = AddSlot(this, name)) {
        slot->ptr = pointer;
        slot->kind = VALUE_PTR;
        // The pointer stays the caller's: without this mask an attribute could make the slot its
        // owner.
        slot->flags = attributes & ~uint32_t(VALUE_FLAG_OWNS_PTR);
    }
}

void VXObjectBase::AddInt64(const char* name, int64_t value, uint32_t attributes)
{
    if (RValue* slot = AddSlot(this, name)) {
        slot->v64 = value;
        slot->kind = VALUE_INT64;
        slot->flags = attributes;
    }
}

void VXObjectBase::AddBool(const char* name, bool value, uint32_t attributes)
{
    if (RValue* slot = AddSlot(this, name)) {
        slot->InitBool(value);
        slot->flags = attributes;
    }
}

// --- Native classes and weak references.

void VXObjectBase::InitNativeClass(VXObjectBase** holder, const char* name, const char* prototypeClassName,
                                   const NativeProperty* properties, int count)
{
    flags |= OBJECT_FLAG_EXTENSIBLE;
    JS_InstallStandardHooks(this);
    className = name;
    // Without a holder there is no shared prototype: the object gets its hooks and class name
    // only.
    if (!holder) return;
    // The prototype's members are keyed by variable id: tables made again
    // (another game's names) need a prototype made again. The old one stays
    // with the collector's container until the objects are freed.
    static std::unordered_map<VXObjectBase**, int32_t> madeWith;
    // One map serves all native classes, keyed by the holder's address. A holder filled under
    // other variable tables, or not filled by this function, is emptied so that the prototype is
    // built anew.
    auto made = madeWith.find(holder);
    if (*holder && (made == madeWith.end() || made->second != Variable_TablesGeneration())) *holder = nullptr;
    if (!*holder) {
        madeWith[holder] = Variable_TablesGeneration();
        VXObjectBase* proto = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        proto->flags |= OBJECT_FLAG_EXTENSIBLE;
        proto->className = prototypeClassName;
        proto->getOwnProperty = JS_GetOwnProperty;
        for (int i = 0; i < count; ++i) {
            // Each property becomes one object on the shared prototype, and GetSlotForRead passes
            // the reading object as self, so all instances share the getters and setters.
            VXObjectBase* property = Property_Create(nullptr, properties[i].getter, properties[i].setter);
            proto->AddObject(properties[i].name, property, VALUE_FLAG_MEMBER);
        }
        // The prototype is handed to the collector's container before the holder publishes it, as
        // the holder is a plain pointer.
        GCContainer_Add(proto);
        *holder = proto;
    }
    prototype = *holder;
    GC_WriteBarrier(this, prototype);
}

void VXObjectBase::AddWeakRef(CWeakRef* weakRef)
{
    // The result goes into its own variable first, so when growing fails, weakRefs and its count
    // still describe the old array.
    void* grown = MemRealloc(weakRefs, uint64_t(weakRefCount + 1) * sizeof(CWeakRef*));
    if (!grown) throw std::bad_alloc();
    weakRefs = static_cast<CWeakRef**>(grown);
    weakRefs[weakRefCount++] = weakRef;
    GC_WriteBarrier(this, weakRef);
}

// --- Virtual operations of the base.

bool VXObjectBase::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    // An object of a generation above the pass's limit is left alone unless forced. False means
    // that this call marked nothing.
    if (!force && generation > GC_MarkGenerationLimit()) return false;
    if (lastMarkPass >= GC_CurrentPass()) return false;
    // Set before the references are followed, so a cycle leading back here finds the object
    // already marked and stops.
    lastMarkPass = GC_CurrentPass();
    // The dispose-ran flag stays: a hook runs once in an object's life.
    // Marking cannot tell an object reached again from one that a
    // remembered set keeps only conservatively.
    GC_CountMarked();
    // One bit per table index, 32 to a word: index 70 sets bit 6 of word 2. An object outside the
    // table, or beyond the bits given, is marked by its pass number alone.
    if (markBits && tableIndex >= 0 && tableIndex < bitCount) markBits[tableIndex >> 5] |= 1u << (tableIndex & 31);
    if (prototype) prototype->Mark(false);
    if (enclosingLocals) enclosingLocals->Mark(false);
    auto markValue = [](const RValue* v) {
        const uint32_t k = v->Kind();
        if ((k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR) && v->obj) GC_MarkHeld(v->obj);
    };
    if (members) {
        for (auto& e : *members) markValue(e.value);
    }
    if (slots) {
        for (uint32_t i = 0; i < slotCount; ++i) markValue(&slots[i]);
    }
    for (uint32_t i = 0; i < weakRefCount; ++i) {
        // The weak reference objects are kept alive with their target, since destroying the target
        // writes through these pointers.
        if (weakRefs[i]) static_cast<VXObjectBase*>(weakRefs[i])->Mark(false);
    }
    return true;
}

// Marks this object without conditions. Nothing is queued, so what it refers to is not reached
// from here.
void VXObjectBase::MarkSelfForGC(uint32_t* markBits, int32_t bitCount)
{
    lastMarkPass = GC_CurrentPass();
    if (markBits && tableIndex >= 0 && tableIndex < bitCount) markBits[tableIndex >> 5] |= 1u << (tableIndex & 31);
}

// Goes one step only: the prototype, the enclosing locals and the objects held as members are
// marked, but not what those hold in turn. Array values are passed over.
void VXObjectBase::MarkChildrenForGC(uint32_t* markBits, int32_t bitCount)
{
    if (prototype) prototype->MarkSelfForGC(markBits, bitCount);
    if (enclosingLocals) enclosingLocals->MarkSelfForGC(markBits, bitCount);
    auto markValue = [&](const RValue* v) {
        const uint32_t k = v->Kind();
        if ((k == VALUE_OBJECT || k == VALUE_ACCESSOR) && v->obj) v->obj->MarkSelfForGC(markBits, bitCount);
    };
    if (members) {
        for (auto& e : *members) markValue(e.value);
    }
    if (slots) {
        for (uint32_t i = 0; i < slotCount; ++i) markValue(&slots[i]);
    }
}

void VXObjectBase::Mark(bool force)
{
    // Outside a pass there is no queue to join.
    if (!GC_Marking()) return;
    // Noted before the tests below, so the generation counts even when the object is already
    // queued, marked or too old to join.
    GC_NoteQueuedGeneration(generation);
    if (flags & OBJECT_FLAG_QUEUED) return;
    if (lastMarkPass >= GC_CurrentPass()) return;
    if (!force && generation > GC_MarkGenerationLimit()) return;
    // Set before queueing, so an object reached by several references joins the queue once.
    flags |= OBJECT_FLAG_QUEUED;
    GC_QueueObject(this, force);
}

void VXObjectBase::Destroy(bool keepMap)
{
    // Weak references are cut first, so none still points at the object while its members are
    // released.
    BeforeDestroy();
    ReleaseMembers(keepMap, nullptr);
}

// Hands the list on so that main-thread values are put off. Unlike Destroy, it does not run
// BeforeDestroy.
void VXObjectBase::DestroyOnGCThread(bool keepMap, GCDeferList* defer) { ReleaseMembers(keepMap, defer); }

void VXSelfDeletingObject::Destroy(bool keepMap)
{
    VXObjectBase::Destroy(keepMap);
    // The object is gone after this, so a caller must read whatever it needs beforehand, as
    // FreeObject does with its plain test.
    delete this;
}

void VXSelfDeletingObject::DestroyOnGCThread(bool keepMap, GCDeferList* defer)
{
    VXObjectBase::DestroyOnGCThread(keepMap, defer);
    // Deferred cells and blocks are separate allocations that the list now holds, so they outlive
    // the object.
    delete this;
}

void VXObjectBase::BeforeDestroy()
{
    for (uint32_t i = 0; i < weakRefCount; ++i) {
        if (weakRefs[i]) weakRefs[i]->target = nullptr;
    }
    MemoryManager::Free(weakRefs);
    // Null and zero let the destructor run the same steps again without harm.
    weakRefs = nullptr;
    weakRefCount = 0;
}

// Looks only at the object's own members, creates nothing and runs no getter. The value is known
// to be an object, but whether it can be called is left to the caller.
RValue* VXObjectBase::FindDisposeMethod()
{
    const int32_t id = DisposeId();
    if (id < 0) return nullptr;
    RValue* cell = FindSlot(id);
    return (cell && cell->Kind() == VALUE_OBJECT) ? cell : nullptr;
}

// --- Freeing.

void VXObjectBase::ReleaseMembers(bool keepMap, GCDeferList* defer)
{
    // Must come before slotCount is zeroed, as the count says how many values to release.
    FreeLaidOutSlots(defer);
    slotCount = 0;
    slotCapacity = 0;
    if (members) {
        for (auto& e : *members) {
            RValue* cell = e.value;
            if (defer && GCDeferList_MustDefer(cell)) {
                // The true marks a cell of its own. The list takes it over, so it is neither
                // released nor freed here.
                defer->decref.push_back({cell, true});
            } else {
                RValue_ReleaseRefs(cell);
                *cell = RValue_Undefined();
                if (defer) defer->cellBatch.push_back(cell);
                else GCValueCell_Free(cell);
            }
        }
        // A small map is emptied and kept for the object's next life in the pool; a larger one
        // would hold on to memory. The cells are already freed or handed over, so clearing drops
        // only stale pointers.
        if (keepMap && members->capacity <= 8) {
            members->Clear();
        } else {
            delete members;
            members = nullptr;
        }
    }
    prototype = nullptr;
}

void VXObjectBase::FreeObject(bool keepMap)
{
    // Leaving the table makes the collector forget the object first
    // (GCObjectTable::Unregister), so nothing it holds points here after.
    GCObjectTable& table = GCObjectTable_Get();
    // Methods skip both the dispose call and the pool, and are deleted directly.
    if (kind == OBJECT_KIND_METHOD) {
        if (tableIndex >= 0) table.Unregister(this);
        BeforeDestroy();
        delete this;
        return;
    }
    if (tableIndex >= 0) table.Unregister(this);
    // The object is out of the table: it is freed even when the dispose
    // method below throws (the exception then goes on).
    struct FreeOnExit {
        VXObjectBase* object;
        bool keepMap;
        ~FreeOnExit()
        {
            // Asked before Destroy, because a subclass may have deleted itself by the time it
            // returns.
            const bool plain = VXObjectBase_IsPlain(object);
            object->Destroy(keepMap);  // the subclasses' overrides delete them
            if (plain) VXObjectBase_ReturnToPool(object);
        }
    } freeOnExit{this, keepMap};
    if (kind == OBJECT_KIND_STRUCT && !slots) {
        // A struct's "dispose" method runs before its members go.
        const int32_t id = Variable_FindName("dispose");
        // A name without an id cannot be a member of any object, so the lookup and call are
        // skipped.
        if (id >= 0) {
            ScriptVar method;
            Variable_GetMember(this, id, kNoArrayIndex, &method.Value(), false, false);
            if (JS_IsCallable(&method.Value())) {
                // The result is discarded. Both it and the method variable end in this inner
                // scope, before freeOnExit destroys the object.
                ScriptVar result;
                Method_CallWithSelf(this, &result.Value(), &method.Value(), 0, nullptr);
            }
        }
    }
}

// True for the exact base class only; a subclass gives false. The object must exist, as typeid
// reads its dynamic type.
bool VXObjectBase_IsPlain(const VXObjectBase* object) { return typeid(*object) == typeid(VXObjectBase); }

bool VXObjectBase_IsPooledKind(int32_t kind)
{
#ifdef RUNNER_MEMORY_PASSTHROUGH
    // No reuse in the sanitizer build: a stale pointer to a freed object
    // then faults at once instead of reading a recycled one.
    (void)kind;
    return false;
#else
    return IsPooledKind(kind);
#endif
}

void VXObjectBase_ResetForPool(VXObjectBase* object)
{
    // The class name and hooks are cleared here because VXObjectBase_Alloc does not set them, and
    // a reused object would otherwise act as its former class.
    object->className = nullptr;
    object->prototype = nullptr;
    object->getOwnProperty = nullptr;
    object->deleteProperty = nullptr;
    object->defineOwnProperty = nullptr;
    object->flags = OBJECT_FLAG_EXTENSIBLE;
    object->poolPrev = nullptr;
    object->poolNext = nullptr;
}

void VXObjectBase_ReturnToPool(VXObjectBase* object)
{
    if (!VXObjectBase_IsPooledKind(object->kind)) {
        delete object;
        return;
    }
    // Has to precede the splice, since it clears the links that the splice sets.
    VXObjectBase_ResetForPool(object);
    VXObjectBase_SplicePool(object->kind, object, object, 1);
}

// Puts a ready-made chain in front of a pool without walking it. The chain must already be linked
// from head to tail, and count must be its true length.
void VXObjectBase_SplicePool(int32_t kind, VXObjectBase* head, VXObjectBase* tail, int32_t count)
{
    if (!head || kind < 0 || kind >= OBJECT_KIND_COUNT) return;
    ObjectPool& pool = Pools()[kind];
    tail->poolNext = pool.head;
    if (pool.head) pool.head->poolPrev = tail;
    head->poolPrev = nullptr;
    pool.head = head;
    pool.count += count;
}

int64_t VXObjectBase_TrimPools(int64_t budgetMicros)
{
    const int64_t start = Timing_Time();
    for (int k = 0; k < OBJECT_KIND_COUNT; ++k) {
        ObjectPool& pool = Pools()[k];
        int deleted = 0;
        while (VXObjectBase* object = pool.head) {
            pool.head = object->poolNext;
            if (pool.head) pool.head->poolPrev = nullptr;
            --pool.count;
            delete object;
            // The clock is read after every eighth deletion in a pool, so the budget can be
            // overrun a little. With a budget of 500 and 620 gone, the rest would be -120 and 0 is
            // returned. The pool stays whole, and a later call goes on from there.
            if (++deleted % 8 == 0 && Timing_Time() - start > budgetMicros) {
                const int64_t left = budgetMicros - (Timing_Time() - start);
                return left > 0 ? left : 0;
            }
        }
    }
    const int64_t left = budgetMicros - (Timing_Time() - start);
    return left > 0 ? left : 0;
}

VXObjectBase* VXObjectBase_Alloc(uint32_t count, int32_t defaultKind, int32_t kind, bool allocateSlots,
                                 int32_t slotBase)
{
    // An unknown kind becomes a struct, which also keeps the pool index in range.
    if (kind < 0 || kind >= OBJECT_KIND_COUNT) kind = OBJECT_KIND_STRUCT;
    ObjectPool& pool = Pools()[kind];
    VXObjectBase* object = pool.head;
    if (object) {
        pool.head = object->poolNext;
        if (pool.head) pool.head->poolPrev = nullptr;
        --pool.count;
        // Only a request beyond the capacity changes it; a smaller count reuses what the object
        // has.
        if (object->slotCapacity < count) {
            object->slotCapacity = count;
            if (allocateSlots && object->slots) {
                void* grown = MemRealloc(object->slots, uint64_t(count) * sizeof(RValue));
                if (!grown) throw std::bad_alloc();
                object->slots = static_cast<RValue*>(grown);
            }
        }
        object->slotCount = count;
        if (object->slots) {
            for (uint32_t i = 0; i < count; ++i) {
                if (defaultKind != VALUE_UNDEFINED) object->slots[i].kind = uint32_t(defaultKind);
            }
        }
    } else {
        object = new VXObjectBase(count, defaultKind);
    }
    object->defaultKind = defaultKind;
    object->kind = kind;
    object->poolNext = nullptr;
    object->poolPrev = nullptr;
    object->prototype = nullptr;
    // A negative slotBase asks for the kind's default: accessors and properties number their slots
    // from 0, other kinds from the first variable id.
    object->slotBase = slotBase >= 0 ? slotBase
                       : (kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY) ? 0
                                                                                         : kFirstVariableId;
    if (allocateSlots && !object->slots && count > 0) {
        object->slots = static_cast<RValue*>(MemAlloc(uint64_t(count) * sizeof(RValue), true));
        if (!object->slots) throw std::bad_alloc();
        object->slotCapacity = count;
        if (defaultKind != VALUE_UNDEFINED) {
            for (uint32_t i = 0; i < count; ++i) object->slots[i].kind = uint32_t(defaultKind);
        }
    }
    GCObjectTable_RegisterNew(object);
    // Replaces all flags, for new and reused objects alike, so a caller sets its own flags after
    // the allocation.
    object->flags = OBJECT_FLAG_EXTENSIBLE;
    return object;
}

void VXObjectBase_FreePools()
{
    for (int k = 0; k < OBJECT_KIND_COUNT; ++k) {
        ObjectPool& pool = Pools()[k];
        while (VXObjectBase* object = pool.head) {
            // The next object is read before the delete. The back links need no care, since the
            // whole list goes.
            pool.head = object->poolNext;
            delete object;
        }
        pool.count = 0;
    }
}

int32_t VXObjectBase_PoolCount(int32_t kind)
{
    if (kind < 0 || kind >= OBJECT_KIND_COUNT) return 0;
    return Pools()[kind].count;
}
