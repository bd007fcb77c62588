// The engine-wide instance bookkeeping: the event-pass counter, the id
// counter, the instance-id table, the step's pointer lists, and the answers
// the variable and `with` code ask of the instance layer.
#include <algorithm>

#include "extension/Extension_Runtime.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Instance_ObjectWalk.h"
#include "instance/Instance_WithList.h"
#include "instance/Object_Names.h"
#include "instance/Object_Table.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Object_Family.h"
#include "script/Script_With.h"
#include "script/Variable_Instances.h"
#include "instance/Instance_Rollback.h"

namespace {

// Keeps engine-wide state behind functions that return references to local statics, so each
// counter, flag or list is created on first use and then shared. Instances are found by id through
// a chained hash table whose nodes the instances point back to, and by object through the object's
// own list plus the pending change and activation lists. A target is one number: -1, -2 and -3 are
// special, values from kFirstInstanceId up are instance ids, and smaller non-negative ones are
// object indices. Instance_InstallHooks hands the file-local functions to the extension, variable
// and with code, which reach instances through them.
constexpr int32_t kIdBuckets = 512;

// Chains are doubly linked, so a node can be taken out without walking its bucket. count covers
// the nodes of all buckets and must change with each link and unlink.
struct IdTable {
    IdNode* heads[kIdBuckets] = {};
    int32_t count = 0;
};

IdTable& Ids()
{
    static IdTable table;
    return table;
}

}  // namespace

int64_t& Instance_EventPassCounter()
{
    static int64_t counter = 0;
    return counter;
}

bool& Instance_MotionNoted()
{
    static bool noted = true;
    return noted;
}

int32_t& Instance_IdCounter()
{
    static int32_t counter = kFirstInstanceId;
    return counter;
}

// --- The instance-id table.

CInstance* CInstance_Find(int32_t id)
{
    // Negative ids are turned away first, since the mask below would still map them to a bucket.
    if (id < 0) return nullptr;
    // The mask works as a remainder because kIdBuckets is a power of two. Ids 1030 and 1542 both
    // land in bucket 6, so the full id is compared along the chain.
    for (IdNode* node = Ids().heads[id & (kIdBuckets - 1)]; node; node = node->next)
        if (node->id == id) return node->instance;
    return nullptr;
}

void Instance_AddToIdMap(CInstance* instance)
{
    // idNode doubles as the mark of being listed, so adding an instance a second time does
    // nothing.
    if (instance->idNode) return;
    IdTable& table = Ids();
    // A reference to the bucket's slot, so assigning head below changes the table itself. New
    // nodes go in front: if two instances shared an id, CInstance_Find would return the one added
    // last.
    IdNode*& head = table.heads[instance->id & (kIdBuckets - 1)];
    IdNode* node = static_cast<IdNode*>(MemAlloc(sizeof(IdNode), true));
    node->id = instance->id;
    node->instance = instance;
    node->previous = nullptr;
    node->next = head;
    if (head) head->previous = node;
    head = node;
    instance->idNode = node;
    ++table.count;
}

void Instance_RemoveFromIdMap(CInstance* instance)
{
    IdNode* node = instance->idNode;
    if (!node) return;
    IdTable& table = Ids();
    // The bucket comes from the id stored in the node, so it is the one the node was linked into
    // even if instance->id has changed since.
    IdNode*& head = table.heads[node->id & (kIdBuckets - 1)];
    // A node without a previous one is the first of its chain, so the bucket's head has to move on
    // instead.
    if (node->previous) node->previous->next = node->next;
    else head = node->next;
    if (node->next) node->next->previous = node->previous;
    MemoryManager::Free(node);
    instance->idNode = nullptr;
    --table.count;
}

int32_t Instance_IdMapCount() { return Ids().count; }

// Empties the table but leaves the instances alive. Each idNode is cleared so that the instance
// can be added again and a later Instance_RemoveFromIdMap does not touch a freed node. The listed
// instances must still exist, because they are written to here.
void Instance_IdMapClear()
{
    IdTable& table = Ids();
    for (IdNode*& head : table.heads) {
        for (IdNode* node = head; node;) {
            IdNode* next = node->next;
            node->instance->idNode = nullptr;
            MemoryManager::Free(node);
            node = next;
        }
        head = nullptr;
    }
    table.count = 0;
}

// Frees the listed instances too. They are copied out first because clearing destroys the chains
// that lead to them, and the table is cleared before the first instance is freed because
// Instance_IdMapClear writes to each of them.
void Instance_IdMapFreeAll()
{
    std::vector<CInstance*> listed;
    for (IdNode* head : Ids().heads)
        for (IdNode* node = head; node; node = node->next) listed.push_back(node->instance);
    Instance_IdMapClear();
    for (CInstance* instance : listed) {
        instance->Unlink();
        GCContainer_Remove(instance);
        instance->FreeObject(false);
    }
}

// --- Pointer lists.

int32_t InstancePointerList::AddUnique(CInstance* instance)
{
    // The linear search keeps the list free of duplicates. The index returned is that of the
    // existing entry or of the new last one, and it goes stale once Remove erases an earlier
    // entry.
    const auto it = std::find(items.begin(), items.end(), instance);
    if (it != items.end()) return int32_t(it - items.begin());
    items.push_back(instance);
    return int32_t(items.size()) - 1;
}

bool InstancePointerList::Remove(CInstance* instance)
{
    const auto it = std::find(items.begin(), items.end(), instance);
    if (it == items.end()) return false;
    items.erase(it);
    return true;
}

bool InstancePointerList::Contains(const CInstance* instance) const
{
    return std::find(items.begin(), items.end(), instance) != items.end();
}

InstancePointerList& Instance_ActivationChangeList()
{
    static InstancePointerList list;
    return list;
}

InstancePointerList& Instance_ChangedObjectList()
{
    static InstancePointerList list;
    return list;
}

InstancePointerList& Instance_LayerChangeList()
{
    static InstancePointerList list;
    return list;
}

bool& Instance_ActiveListsDirty()
{
    static bool dirty = false;
    return dirty;
}

// --- Lookups by target.

bool Instance_MatchesObject(const CInstance* instance, int32_t objectIndex)
{
    // An instance without an object matches nothing. An instance of a descendant answers to its
    // ancestor's index as well.
    return instance->object &&
           (instance->object->index == objectIndex || Object_IsAncestor(instance->object, objectIndex));
}

CInstance* Instance_FindFirstById(VXObjectBase* self, VXObjectBase* other, int32_t id)
{
    // The first instance the target's walk reaches, the room's deactivated
    // list left out; the caller judges the flags.
    if (id == -1) return Instance_Cast(self);
    if (id == -2) return Instance_Cast(other);
    if (id == -3) {  // all: the room's first active instance
        const CRoom* room = Room_Current();
        return room ? room->activeHead : nullptr;
    }
    // This test has to come before the object lookup, since the same number range is split here:
    // from kFirstInstanceId up it names an instance, below that an object.
    if (id >= kFirstInstanceId) return CInstance_Find(id);
    if (id < 0) return nullptr;
    const CObject* object = Object_Data(id);
    if (!object) return nullptr;
    // The object's listed instances, then those changed into it or being
    // activated this step, before either reaches the object's lists.
    CInstance* first = nullptr;
    // Returning false stops the walk at the first instance; when the walk meets none, first stays
    // null.
    Instance_WalkObject(*object, [&](CInstance* i) {
        first = i;
        return false;
    });
    return first;
}

namespace {

VXObjectBase* HookFind(int32_t id) { return CInstance_Find(id); }

// Visits one list until visit returns false. objectIndex plays no part for the room list, and a
// missing room or object simply means no visits.
void HookForEach(InstanceList list, int32_t objectIndex, InstanceVisitor visit, void* context)
{
    switch (list) {
    case INSTANCE_LIST_ROOM: {
        CRoom* room = Room_Current();
        if (!room) return;
        for (CInstance* i = room->activeHead; i;) {
            // The link is read before the visit, so the visitor may unlink the current instance
            // without breaking the walk.
            CInstance* next = i->next;
            if (!visit(i, context)) return;
            i = next;
        }
        return;
    }
    case INSTANCE_LIST_OBJECT: {
        const CObject* object = Object_Data(objectIndex);
        if (!object) return;
        for (auto* node = object->instancesWithDescendants.first; node;) {
            auto* next = node->next;
            if (!visit(node->item, context)) return;
            node = next;
        }
        return;
    }
    case INSTANCE_LIST_CHANGED:
    case INSTANCE_LIST_ACTIVATION: {
        const InstancePointerList& pending =
            list == INSTANCE_LIST_CHANGED ? Instance_ChangedObjectList() : Instance_ActivationChangeList();
        // The walk runs over a copy, so a visitor that adds to or removes from the pending list
        // does not invalidate the iteration.
        const std::vector<CInstance*> items = pending.items;
        for (CInstance* i : items)
            if (Instance_MatchesObject(i, objectIndex) && !visit(i, context)) return;
        return;
    }
    }
}

// The script layer reads the instance's flags by its own names for them.
static_assert(uint32_t(INSTANCE_FLAG_DESTROYED) == INSTANCE_DESTROYED &&
              uint32_t(INSTANCE_FLAG_DEACTIVATED) == INSTANCE_DEACTIVATED &&
              uint32_t(INSTANCE_FLAG_IN_DEACTIVATED_LIST) == INSTANCE_IN_DEACTIVATED_LIST &&
              uint32_t(INSTANCE_FLAG_DESTROY_PENDING) == INSTANCE_DESTROY_PENDING &&
              uint32_t(INSTANCE_FLAG_MANAGED) == INSTANCE_MANAGED);
// The casts in these three functions are unchecked: the object passed must be a CInstance.
uint32_t HookFlags(const VXObjectBase* o) { return static_cast<const CInstance*>(o)->instanceFlags; }
int32_t HookId(const VXObjectBase* o) { return static_cast<const CInstance*>(o)->id; }
int32_t HookObjectIndex(const VXObjectBase* o) { return static_cast<const CInstance*>(o)->objectIndex; }

const char* HookObjectName(int32_t objectIndex)
{
    // Null means there is no such object, while an object without a name gives an empty string, so
    // the two cases stay distinguishable.
    const CObject* object = Object_Data(objectIndex);
    return object ? (object->name ? object->name : "") : nullptr;
}

uint32_t HookObjectFlags(int32_t objectIndex)
{
    const CObject* object = Object_Data(objectIndex);
    return object ? object->flags : 0;
}

// `with` targets: all active instances, an object's walk (with descendants
// and this step's changes, Instance_ObjectWalk.h), or one instance, in walk
// order; the statement visits them last first.
void CollectWithTargets(int32_t id, std::vector<VXObjectBase*>& out)
{
    if (id == -3) {
        CRoom* room = Room_Current();
        if (!room) return;
        for (CInstance* i = room->activeHead; i; i = i->next)
            if (!i->Has(kInstanceSkipMask)) out.push_back(i);
        return;
    }
    if (id >= kFirstInstanceId) {
        CInstance* i = CInstance_Find(id);
        if (i && !i->Has(kInstanceSkipMask)) out.push_back(i);
        return;
    }
    const CObject* object = Object_Data(id);
    if (!object) return;
    // Gathered through the with list: an instance reached twice is visited
    // once.
    const size_t from = out.size();
    out.reserve(from + size_t(object->instancesWithDescendants.count) + Instance_ChangedObjectList().items.size() +
                Instance_ActivationChangeList().items.size());
    Instance_WalkObject(*object, [&out](CInstance* i) {
        if (!i->Has(kInstanceSkipMask)) WithList_AppendCheck(i, out);
        return true;
    });
    // WithList_AppendCheck marks what it gathers, and the marks have to come off here, or a later
    // gathering would take these instances for ones already met.
    WithList_EndGathering(out, from);
}

}  // namespace

namespace {

// Extensions' start-up and shut-down functions run with a temporary
// instance as self, let go right after the call (the collector frees it:
// the function may have kept a reference).
VXObjectBase* MakeTemporaryInstance(int32_t objectIndex)
{
    // The increment comes first, so the instance gets the new counter value and that id is used
    // up.
    auto* instance = new CInstance(0, 0, ++Instance_IdCounter(), objectIndex, false);
    GCContainer_Add(instance);
    return instance;
}

void FreeTemporaryInstance(VXObjectBase* object)
{
    CInstance* instance = Instance_Cast(object);
    if (!instance) return;
    instance->Unlink();
    GCContainer_Remove(instance);
}

// The variable writes of managed instances are checked while a rollback
// game exists.
bool HookManagedLock(int32_t* depth, const char** explanation)
{
    // Without a rollback game the outputs stay unwritten, so they mean something only when the
    // result is true.
    if (!RollbackMode_Get()) return false;
    *depth = ManagedInstanceLock_Depth();
    *explanation = ManagedInstanceLock_Reason();
    return true;
}

}  // namespace

void Instance_InstallHooks()
{
    Extension_SetInstanceHook(ExtensionInstanceHook{MakeTemporaryInstance, FreeTemporaryInstance});
    // Static because its address is handed on and must outlive this call. It is filled on the
    // first call only, so RollbackMode_Switch is called just once.
    static const VariableInstanceHooks hooks = {
        HookFind, HookForEach, HookFlags, HookId, HookObjectIndex, HookObjectName, HookObjectFlags, HookManagedLock,
        RollbackMode_Switch(),
    };
    Variable_SetInstanceHooks(&hooks);
    Script_SetWithInstanceCollector(CollectWithTargets);
}
