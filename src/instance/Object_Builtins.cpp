// The object resource builtins: querying and changing object definitions at
// run time, adding and deleting objects, re-parenting.
#include "instance/Object_Builtins.h"

#include "host/Console.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Game_Builtin_Args.h"
#include "instance/CObject.h"
#include "instance/Object_Lists.h"
#include "instance/Object_Names.h"
#include "instance/Object_Table.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"

namespace {

CObject* ObjectArg(RValue* args, int n) { return Object_Data(VXGI32(args, n)); }

void F_ObjectExists(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    Builtin_ResultReal(result, Object_Exists(VXGI32(args, 0)) ? 1 : 0);
}

void F_ObjectGetName(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const char* name = Object_Name(VXGI32(args, 0));
    RValue_SetString(&result, name ? name : "");
}

template <int32_t CObject::*Field>
void F_ObjectGetIndex(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const CObject* object = ObjectArg(args, 0);
    Builtin_ResultReal(result, object ? object->*Field : -1);
}

template <uint32_t Flag>
void F_ObjectGetFlag(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const CObject* object = ObjectArg(args, 0);
    Builtin_ResultReal(result, object && (object->flags & Flag) ? 1 : 0);
}

void F_ObjectGetPhysics(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const CObject* object = ObjectArg(args, 0);
    Builtin_ResultReal(result, object && object->usesPhysics ? 1 : 0);
}

void F_ObjectIsAncestor(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const CObject* object = ObjectArg(args, 0);
    Builtin_ResultReal(result, object && Object_IsAncestor(object, VXGI32(args, 1)) ? 1 : 0);
}

template <int32_t CObject::*Field>
void F_ObjectSetIndex(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CObject* object = ObjectArg(args, 0)) object->*Field = VXGI32(args, 1);
}

template <uint32_t Flag>
void F_ObjectSetFlag(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    CObject* object = ObjectArg(args, 0);
    if (!object) return;
    if (VXGB(args, 1)) object->flags |= Flag;
    else object->flags &= ~Flag;
}

void F_ObjectSetParent(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    Object_SetParent(VXGI32(args, 0), VXGI32(args, 1));
}

void F_ObjectAdd(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { Builtin_ResultReal(result, Object_AddInternal()); }

void F_ObjectDelete(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const int32_t index = VXGI32(args, 0);
    if (!Object_Exists(index)) {
        Builtin_ResultReal(result, 0);
        Error_Raise("Trying to delete non-existing object.");
        return;
    }
    Object_Forget(index);
    Object_DeleteDeferred(index);
    Builtin_ResultReal(result, 1);
}

void F_ObjectEventClear(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const CObject* object = ObjectArg(args, 0);
    // Compiled event code cannot be taken out of the map; only the lists
    // are rebuilt for an object's own handler.
    if (object && object->GetOwnEvent(VXGI32(args, 1), VXGI32(args, 2))) ObjectLists_Build();
}

void F_ObjectEventAdd(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    DebugConsole.Output("object_event_add :: deprecated function\n");
}

// An ancestor's instances-with-descendants list holds the instances of the
// object's whole subtree (the object's own such list). When the object
// leaves its parent chain they leave every ancestor's list; when it joins a
// chain they join every new ancestor's. Otherwise an ancestor would keep
// instances that are freed later (destroying an instance walks the chain it
// has then) and miss those it now has.
void LeaveAncestorLists(CObject* object)
{
    for (CObject* ancestor = object->parent; ancestor; ancestor = ancestor->parent)
        for (auto* node = object->instancesWithDescendants.first; node; node = node->next)
            ancestor->instancesWithDescendants.Remove(node->item);
}

void JoinAncestorLists(CObject* object)
{
    for (CObject* ancestor = object->parent; ancestor; ancestor = ancestor->parent)
        for (auto* node = object->instancesWithDescendants.first; node; node = node->next)
            ancestor->instancesWithDescendants.Append(node->item);
}

}  // namespace

void Object_Forget(int32_t index)
{
    CObject* object = Object_Data(index);
    if (!object) return;
    LeaveAncestorLists(object);
    // Instances keep their object index but no longer reach the freed
    // definition; children lose their parent.
    for (auto* node = object->instances.first; node; node = node->next) node->item->object = nullptr;
    for (const auto& child : object->children) {
        child.value->parent = nullptr;
        child.value->parentIndex = -1;
    }
    if (object->parent) object->parent->children.Remove(index);
}

void Object_SetParent(int32_t index, int32_t parentIndex)
{
    if (index == parentIndex) return;
    CObject* object = Object_Data(index);
    if (!object) return;
    object->RemoveInheritedEvents();
    // The events of the (new) parent chain come back however this ends;
    // the per-event lists are rebuilt after that, so that they include the
    // events the object now inherits.
    struct Reinherit {
        CObject* object;
        bool rebuildLists = false;
        ~Reinherit()
        {
            object->CopyInheritedEvents();
            if (rebuildLists) ObjectLists_Build();
        }
    } reinherit{object};
    auto detach = [&] {
        LeaveAncestorLists(object);
        if (object->parent) object->parent->children.Remove(index);
        object->parent = nullptr;
        object->parentIndex = -1;
    };
    if (parentIndex < 0) {
        detach();
        return;
    }
    CObject* parent = Object_Data(parentIndex);
    if (!parent) {
        Error_Raise("Setting a non-existing parent.");
        return;
    }
    if (Object_IsAncestor(parent, index)) {
        Error_Raise("Creating a cycle in the parent relation.");
        return;
    }
    detach();
    object->parentIndex = parentIndex;
    object->parent = parent;
    parent->children.Insert(index, object);
    JoinAncestorLists(object);
    reinherit.rebuildLists = true;
}

void Object_RegisterBuiltins()
{
    Function_Add("object_exists", F_ObjectExists, 1, 0);
    Function_Add("object_get_name", F_ObjectGetName, 1, 0);
    Function_Add("object_get_sprite", F_ObjectGetIndex<&CObject::sprite>, 1, 0);
    Function_Add("object_get_solid", F_ObjectGetFlag<OBJECT_SOLID>, 1, 0);
    Function_Add("object_get_visible", F_ObjectGetFlag<OBJECT_VISIBLE>, 1, 0);
    Function_Add("object_get_persistent", F_ObjectGetFlag<OBJECT_PERSISTENT>, 1, 0);
    Function_Add("object_get_mask", F_ObjectGetIndex<&CObject::mask>, 1, 0);
    Function_Add("object_get_parent", F_ObjectGetIndex<&CObject::parentIndex>, 1, 0);
    Function_Add("object_get_physics", F_ObjectGetPhysics, 1, 0);
    Function_Add("object_is_ancestor", F_ObjectIsAncestor, 2, 0);
    Function_Add("object_set_sprite", F_ObjectSetIndex<&CObject::sprite>, 2, 0);
    Function_Add("object_set_solid", F_ObjectSetFlag<OBJECT_SOLID>, 2, 0);
    Function_Add("object_set_visible", F_ObjectSetFlag<OBJECT_VISIBLE>, 2, 0);
    Function_Add("object_set_persistent", F_ObjectSetFlag<OBJECT_PERSISTENT>, 2, 0);
    Function_Add("object_set_mask", F_ObjectSetIndex<&CObject::mask>, 2, 0);
    Function_Add("object_set_parent", F_ObjectSetParent, 2, 0);
    Function_Add("object_add", F_ObjectAdd, 0, 0);
    Function_Add("object_delete", F_ObjectDelete, 1, 0);
    Function_Add("object_event_clear", F_ObjectEventClear, 3, 0);
    Function_Add("object_event_add", F_ObjectEventAdd, 4, 0);
}
