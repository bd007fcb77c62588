// Variable access through targets and ids, with the reports of failed
// accesses (see Variable_Targets.h).
//
// Writes to several instances first collect them, then write: a write can
// run script code (a setter), which must not change a list being walked.
// An instance that stopped being active meanwhile is skipped.
#include "script/Variable_Targets.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/Error.h"
#include "script/GC_Barrier.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Access.h"
#include "script/Variable_Global.h"
#include "script/Variable_Instances.h"
#include "script/Variable_Names.h"

namespace {

// Resolves a target to zero, one or several objects, then hands the access to Variable_GetMember,
// Variable_SetMember or the instance's own slot. Reads settle on a single object, the first
// without a skipped flag, while writes by object index or `all` go to a collected list. The by-id
// reads clear the shared access-error state before the lookup, and ReportFailedRead later picks
// its message from what the lookup and the member read left there. Nothing may therefore clear
// that state between a failure and its report.
constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetNoone = -4;
constexpr int32_t kTargetGlobal = -5;
constexpr int32_t kFirstInstanceId = 100000;

// Reads skip these; writes skip destroy-pending instances as well.
constexpr uint32_t kSkipForRead = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED;
// An instance pending destruction can still be read through its object index, but a write that
// collects instances passes it by.
constexpr uint32_t kSkipForWrite = kSkipForRead | INSTANCE_FLAG_DESTROY_PENDING;

// The two id ranges meet without overlap: 99999 is the last object index and 100000 the first
// instance id. The negative special ids fail this test as well.
bool IsObjectIndex(int32_t id) { return id >= 0 && id < kFirstInstanceId; }

// Carries the flags to skip and the result through the walk's void pointer, since the callback
// captures nothing.
struct FirstSearch {
    uint32_t skip;
    VXObjectBase* found;
};

VXObjectBase* FirstIn(InstanceList list, int32_t objectIndex, uint32_t skip)
{
    FirstSearch search{skip, nullptr};
    Instance_ForEach(
        list, objectIndex,
        [](VXObjectBase* instance, void* context) {
            auto* s = static_cast<FirstSearch*>(context);
            // Returning true goes on to the next instance and returning false ends the walk, so
            // the first instance with none of the skipped flags is the one kept.
            if (Instance_Flags(instance) & s->skip) return true;
            s->found = instance;
            return false;
        },
        &search);
    return search.found;
}

// The first instance of the object's list, then of the two pending lists.
VXObjectBase* FirstOfObject(int32_t objectIndex, uint32_t skip)
{
    // Each later list is tried only when the earlier ones gave nothing, so an object whose sole
    // instance is still waiting for activation resolves to that one.
    VXObjectBase* found = FirstIn(INSTANCE_LIST_OBJECT, objectIndex, skip);
    if (!found) found = FirstIn(INSTANCE_LIST_CHANGED, objectIndex, skip);
    if (!found) found = FirstIn(INSTANCE_LIST_ACTIVATION, objectIndex, skip);
    return found;
}

struct Collection {
    uint32_t skip;
    std::vector<VXObjectBase*>* out;
    // Kept apart from `out`, so that a caller can tell a list with no matching instance from one
    // whose matches were all skipped.
    bool anyVisited;  // an instance of the list matched, whatever its flags
};

// Appends the list's instances that are not skipped and not collected yet.
// Returns whether the list held any matching instance at all.
bool CollectFrom(InstanceList list, int32_t objectIndex, uint32_t skip, std::vector<VXObjectBase*>* out)
{
    Collection c{skip, out, false};
    Instance_ForEach(
        list, objectIndex,
        [](VXObjectBase* instance, void* context) {
            auto* c = static_cast<Collection*>(context);
            // Has to be set before the flag test, or a list holding only skipped instances would
            // look empty to Variable_SetByIdOrReport.
            c->anyVisited = true;
            if (Instance_Flags(instance) & c->skip) return true;
            // Callers gather several lists into one vector, and an instance met in two of them
            // must be written only once. The order of first meeting is kept.
            if (std::find(c->out->begin(), c->out->end(), instance) == c->out->end()) c->out->push_back(instance);
            return true;
        },
        &c);
    return c.anyVisited;
}

// Asked again just before each write of a collected list, because a setter run by an earlier write
// may have destroyed or deactivated this instance after it was collected.
bool StillWritable(VXObjectBase* instance) { return !(Instance_Flags(instance) & kSkipForWrite); }

const char* ObjectNameOr(int32_t objectIndex, const char* fallback)
{
    const char* name = Instance_ObjectName(objectIndex);
    return name ? name : fallback;
}

// The id used in messages for an object read directly.
int32_t TargetIdOf(const VXObjectBase* object)
{
    return (object && object->kind == OBJECT_KIND_INSTANCE) ? Instance_Id(object) : -1;
}

enum class ReadReport { ById, OnObject };

void ReportFailedRead(ReadReport kind, int32_t targetId, int32_t id, int32_t index)
{
    // The most specific cause goes first: reading index 5 of an array of length 3 reports
    // "Variable Index [5] out of range [3]", even if another message could apply too.
    const VariableIndexError& e = Variable_IndexError();
    if (e.set) {
        Error_Raise("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", e.index, e.length, targetId, id, id,
                    index);
        return;
    }
    if (Variable_InstanceMissing()) {
        Error_Raise("Unable to find any instance for object index '%d' name '%s'", targetId,
                    ObjectNameOr(targetId, "<undefined>"));
        return;
    }
    if (kind == ReadReport::OnObject) {
        Error_Raise("Unable to get variable %s from object %p\n", Variable_GetName(id),
                    static_cast<void*>(Variable_InterpreterSelf()));
        return;
    }
    // Swaps the special id -1 for the running instance's real id, so the message names something
    // that can be looked up. A struct as self has no such id and leaves -1.
    if (targetId == kTargetSelf) {
        if (VXObjectBase* self = Variable_InterpreterSelf()) targetId = TargetIdOf(self);
    }
    Error_Raise("Variable Get %d (%d, %d)", targetId, id, index);
}

// The kinds whose value is taken as an id. The callers return false for strings, undefined and the
// rest without converting them.
bool IsNumberKind(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
           kind == VALUE_REF;
}

// Writes one plain member slot of an instance.
void WritePlain(VXObjectBase* instance, int32_t id, int32_t index, const RValue* value)
{
    // The scope covers the whole slot write. The value goes straight into the slot returned by
    // GetSlotForWrite, without the setter and builtin handling of Variable_SetMember.
    GCRootScope parent(instance);
    RValue_SetIndexed(instance->GetSlotForWrite(id), value, instance, index);
}

void SetOut(RValue* out, uint32_t kind)
{
    // The old value's references are released before its fields are overwritten, so `out` must
    // already hold a valid value when it gets here.
    RValue_ReleaseRefs(out);
    out->v64 = 0;
    out->flags = 0;
    out->kind = kind;
}

}  // namespace

// --- Reads.

bool Variable_GetOnTarget(const RValue* target, int32_t id, int32_t index, RValue* out, VXObjectBase* self,
                          VXObjectBase* other)
{
    const uint32_t kind = target->Kind();
    // A null object gives false without a report.
    if (kind == VALUE_OBJECT) return target->obj && Variable_GetMember(target->obj, id, index, out, false, false);
    if (!IsNumberKind(kind)) return false;
    int32_t targetId = RValue_ToInt32(target);
    if (targetId == kTargetSelf || targetId == kTargetOther) {
        VXObjectBase* object = targetId == kTargetSelf ? self : other;
        // Self or other may be a struct, which has no instance id to look up.
        if (object && object->kind != OBJECT_KIND_INSTANCE) {
            Variable_ClearAccessErrors();
            return Variable_GetMember(object, id, index, out, false, false);
        }
        // An instance is replaced by its id and looked up again: with self 100005, target -1 is
        // read as 100005 and passes the same flag checks as any other id. When self is null, -1
        // goes on unchanged, matches no instance below and is reported as missing.
        if (object) targetId = Instance_Id(object);
    }
    return Variable_GetByIdOrReport(targetId, id, index, out);
}

bool Variable_GetOnTargetChecked(const RValue* target, int32_t id, int32_t index, RValue* out, bool write,
                                 bool grow)
{
    // Unlike Variable_GetOnTarget, this converts every kind but objects to an id, and it has no
    // self or other to put in place of -1 and -2.
    if (target->Kind() != VALUE_OBJECT) return Variable_GetById(RValue_ToInt32(target), id, index, out, write, grow);
    Variable_ClearAccessErrors();
    VXObjectBase* object = target->obj;
    if (Variable_GetMember(object, id, index, out, write, grow)) return true;
    ReportFailedRead(ReadReport::OnObject, TargetIdOf(object), id, index);
    return false;
}

bool Variable_GetByIdQuiet(int32_t targetId, int32_t id, int32_t index, RValue* out, bool write, bool grow)
{
    Variable_ClearAccessErrors();
    VXObjectBase* instance = nullptr;
    if (targetId == kTargetAll) {
        // The room list is walked with object index 0, and the first readable instance stands for
        // `all`.
        instance = FirstIn(INSTANCE_LIST_ROOM, 0, kSkipForRead);
    } else if (IsObjectIndex(targetId)) {
        instance = FirstOfObject(targetId, kSkipForRead);
    } else if (targetId >= kFirstInstanceId) {
        instance = Instance_Find(targetId);
        // An instance id also reaches a deactivated instance, which the object-index path skips.
        // Pending destruction is the reverse: refused here, still readable through the object
        // index.
        if (instance && (Instance_Flags(instance) & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DESTROY_PENDING)))
            instance = nullptr;
    }
    // Ids with no branch above, such as -1, -4 and -5, end here too and count as a missing
    // instance.
    if (!instance) {
        SetOut(out, VALUE_UNSET);
        Variable_InstanceMissing() = true;
        return false;
    }
    return Variable_GetMember(instance, id, index, out, write, grow);
}

bool Variable_GetByIdOrReport(int32_t targetId, int32_t id, int32_t index, RValue* out)
{
    // Relies on the quiet read having cleared the error state first and left the cause of its
    // failure there for the report.
    if (Variable_GetByIdQuiet(targetId, id, index, out, false, false)) return true;
    ReportFailedRead(ReadReport::ById, targetId, id, index);
    return false;
}

bool Variable_GetById(int32_t targetId, int32_t id, int32_t index, RValue* out, bool write, bool grow)
{
    Variable_ClearAccessErrors();
    VXObjectBase* object = nullptr;
    // Reading from noone succeeds with undefined, whereas an instance that is gone gives unset
    // below. Both return true, so only the kind of `out` tells them apart.
    if (targetId == kTargetNoone) {
        SetOut(out, VALUE_UNDEFINED);
        return true;
    }
    if (targetId >= kFirstInstanceId || IsObjectIndex(targetId)) {
        // Reading from an instance that is gone, or an object with none, is
        // quietly nothing.
        if (targetId >= kFirstInstanceId) {
            object = Instance_Find(targetId);
            if (object && (Instance_Flags(object) & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DESTROY_PENDING)))
                object = nullptr;
        } else {
            object = FirstOfObject(targetId, kSkipForRead);
        }
        if (!object) {
            SetOut(out, VALUE_UNSET);
            return true;
        }
    } else if (targetId == kTargetAll) {
        object = FirstIn(INSTANCE_LIST_ROOM, 0, kSkipForRead);
        // `all` with no readable instance is a reported failure, unlike an object index without
        // instances. The flag selects the "Unable to find any instance" message.
        if (!object) Variable_InstanceMissing() = true;
    } else if (targetId == kTargetGlobal) {
        object = Variable_GlobalObject();
    }
    if (object && Variable_GetMember(object, id, index, out, write, grow)) return true;
    // Reached without an object for `all` in an empty room, and for ids such as -1 and -2 that
    // this function does not resolve. When there was an object, `out` stays as Variable_GetMember
    // left it.
    if (!object) SetOut(out, VALUE_UNSET);
    ReportFailedRead(ReadReport::ById, targetId, id, index);
    return false;
}

// --- Writes.

bool Variable_SetOnTarget(const RValue* target, int32_t id, int32_t index, const RValue* value)
{
    if (target->Kind() == VALUE_OBJECT) return target->obj && Variable_SetMember(target->obj, id, index, value);
    return Variable_SetById(RValue_ToInt32(target), id, index, value);
}

bool Variable_SetById(int32_t targetId, int32_t id, int32_t index, const RValue* value)
{
    std::vector<VXObjectBase*> instances;
    if (targetId == kTargetAll) {
        CollectFrom(INSTANCE_LIST_ROOM, 0, kSkipForWrite, &instances);
    } else if (targetId >= kFirstInstanceId) {
        VXObjectBase* instance = Instance_Find(targetId);
        // The result is true whether or not the instance exists, so a write to a destroyed one is
        // dropped without the caller being told.
        if (instance && !(Instance_Flags(instance) & INSTANCE_FLAG_DESTROYED)) WritePlain(instance, id, index, value);
        return true;
    } else if (IsObjectIndex(targetId)) {
        CollectFrom(INSTANCE_LIST_OBJECT, targetId, kSkipForWrite, &instances);
        CollectFrom(INSTANCE_LIST_CHANGED, targetId, kSkipForWrite, &instances);
    } else {
        return false;
    }
    for (VXObjectBase* instance : instances) {
        // The flags are tested per instance inside the loop, not once before it, since each write
        // can change the instances still to come.
        if (StillWritable(instance)) WritePlain(instance, id, index, value);
    }
    return true;
}

bool RValue_SetVariableOn(const RValue* target, int32_t id, int32_t index, const RValue* value)
{
    const uint32_t kind = target->Kind();
    if (kind == VALUE_OBJECT) return target->obj && Variable_SetMember(target->obj, id, index, value);
    if (IsNumberKind(kind)) return Variable_SetByIdOrReport(RValue_ToInt32(target), id, index, value);
    return false;
}

bool Variable_SetByIdOrReport(int32_t targetId, int32_t id, int32_t index, const RValue* value)
{
    std::vector<VXObjectBase*> instances;
    if (targetId == kTargetAll) {
        CollectFrom(INSTANCE_LIST_ROOM, 0, kSkipForWrite, &instances);
        // Empty also when the room has instances but every one was skipped, so that case is
        // reported as well.
        if (instances.empty()) {
            Error_Raise("Unable to find any instance for object index '%d'", targetId);
            return false;
        }
    } else if (targetId >= kFirstInstanceId) {
        VXObjectBase* instance = Instance_Find(targetId);
        if (!instance) {
            Error_Raise("Unable to find any instance for object index '%d'", targetId);
            return false;
        }
        // A destroyed instance fails without a message. Only an id that finds nothing at all is
        // reported.
        if (Instance_Flags(instance) & INSTANCE_FLAG_DESTROYED) return false;
        return Variable_SetMember(instance, id, index, value);
    } else if (IsObjectIndex(targetId)) {
        CollectFrom(INSTANCE_LIST_OBJECT, targetId, kSkipForWrite, &instances);
        // Taken before the pending lists add to the same vector, so it speaks for the object's own
        // list alone.
        const bool listHadActive = !instances.empty();
        const bool changedAny = CollectFrom(INSTANCE_LIST_CHANGED, targetId, kSkipForWrite, &instances);
        const bool activationAny = CollectFrom(INSTANCE_LIST_ACTIVATION, targetId, kSkipForWrite, &instances);
        // The object's own list counts only with a writable instance, the pending lists with any
        // match. One skipped instance in the object's list is reported as none found, while the
        // same instance in a pending list gives true with nothing written.
        if (!listHadActive && !changedAny && !activationAny) {
            Error_Raise("Unable to find any instance for object index '%d' name '%s'", targetId,
                        ObjectNameOr(targetId, "(null)"));
            return false;
        }
    } else {
        return false;
    }
    for (VXObjectBase* instance : instances) {
        if (StillWritable(instance)) Variable_SetMember(instance, id, index, value);
    }
    return true;
}

VXObjectBase* Instance_FindForTarget(int32_t targetId)
{
    VXObjectBase* found = nullptr;
    if (IsObjectIndex(targetId)) {
        found = FirstIn(INSTANCE_LIST_OBJECT, targetId, kSkipForWrite);
        // An instance waiting in a pending list is the more recent one.
        if (VXObjectBase* changed = FirstIn(INSTANCE_LIST_CHANGED, targetId, kSkipForWrite)) found = changed;
        // The later assignment wins: an instance awaiting activation is preferred to a changed
        // one, and that to one from the object's own list.
        if (VXObjectBase* activated = FirstIn(INSTANCE_LIST_ACTIVATION, targetId, kSkipForWrite)) found = activated;
    }
    // Instance ids arrive here directly, and no flags are checked on this path, so the caller may
    // get an instance that is deactivated or pending destruction.
    if (!found) found = Instance_Find(targetId);
    if (!found) {
        Error_Raise("Unable to find any instance for object index '%d' name '%s'", targetId,
                    ObjectNameOr(targetId, "(null)"));
    }
    return found;
}

const char* Object_DescribeId(VXObjectBase* self, VXObjectBase* other, int32_t targetId)
{
    // The id names what a `with` over it would take first: instances that
    // are destroyed, deactivated or pending destruction name nothing.
    constexpr uint32_t kSkipForWith = kSkipForWrite;
    // Stays null for noone and for ids with no branch below, which then end as "<unknown_object>".
    VXObjectBase* object = nullptr;
    if (targetId == kTargetSelf) object = self;
    else if (targetId == kTargetOther) object = other;
    else if (targetId == kTargetAll) object = FirstIn(INSTANCE_LIST_ROOM, 0, kSkipForWith);
    else if (targetId == kTargetGlobal) object = Variable_GlobalObject();
    else if (IsObjectIndex(targetId)) object = FirstOfObject(targetId, kSkipForWith);
    else if (targetId >= kFirstInstanceId) {
        object = Instance_Find(targetId);
        if (object && (Instance_Flags(object) & kSkipForWith)) object = nullptr;
    }

    const char* name = nullptr;
    if (object) {
        switch (object->kind) {
        case OBJECT_KIND_INSTANCE: name = Instance_ObjectName(Instance_ObjectIndex(object)); break;
        case OBJECT_KIND_ACCESSOR: name = "accessor"; break;
        case OBJECT_KIND_METHOD: name = "function"; break;
        default:
            // Both prefixes are compared by their exact lengths, 12 and 11. "___struct___7"
            // becomes "struct", and "dvl_Script_Vec" becomes "Vec" by moving the pointer past the
            // prefix, so the text still belongs to the object.
            name = object->className;
            if (name && std::strncmp(name, "___struct___", 12) == 0) name = "struct";
            else if (name && std::strncmp(name, "dvl_Script_", 11) == 0) name += 11;
            break;
        }
    }
    // The empty test also catches a class name that was nothing but the 11-character prefix.
    if (!name || !*name) {
        Variable_InstanceMissing() = true;
        return "<unknown_object>";
    }
    return name;
}
