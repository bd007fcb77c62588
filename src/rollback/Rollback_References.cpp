// The persistent-reference check (Rollback_CheckPersistentReferences): a
// rollback state keeps references only to the managed instances saved with
// it, so a persistent managed instance that came from another room may hold
// references that a saved state turns into undefined. The check walks the
// variables of those instances and says so on the debug console; it
// changes nothing.
#include <unordered_set>
#include <vector>

#include "host/Console.h"
#include "instance/CInstance.h"
#include "rollback/Rollback_State.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/RefArray.h"
#include "script/RValue.h"
#include "script/Variable_Names.h"
#include "script/VXObjectBase.h"

namespace {

class RollbackReferenceCheck {
public:
    explicit RollbackReferenceCheck(std::unordered_set<int32_t> ids) : m_ids(std::move(ids)) {}

    void CheckInstance(CInstance* instance)
    {
        m_walking = instance;
        Walk(instance);
    }

private:
    bool Visited(const void* address) const { return address == m_walking || m_visited.count(address) != 0; }

    // Every member that is set, with its variable id.
    void Walk(VXObjectBase* object)
    {
        if (object->slots)
            for (uint32_t k = 0; k < object->slotCount; ++k)
                if (object->slots[k].Kind() != VALUE_UNSET) Check(object->SlotId(k), object->slots[k]);
        if (object->members)
            for (const auto& e : *object->members)
                if (e.value && e.value->Kind() != VALUE_UNSET) Check(e.key, *e.value);
    }

    void Check(int32_t variable, const RValue& value)
    {
        switch (value.Kind()) {
        case VALUE_ARRAY: {
            RefDynamicArrayOfRValue* array = value.arr;
            if (!array || Visited(array)) return;
            m_visited.insert(array);
            for (int32_t i = 0; i < array->length; ++i) Check(variable, *array->ElementAt(i));
            return;
        }
        case VALUE_OBJECT: {
            VXObjectBase* object = value.obj;
            if (!object || object->kind == OBJECT_KIND_INSTANCE || Visited(object)) return;
            m_visited.insert(object);
            Walk(object);
            return;
        }
        case VALUE_REF:
            if (m_ids.count(int32_t(uint32_t(value.v64))) == 0)
                DebugConsole.Output("Warning! Object referenced in variable '%s' does not exist in the current room. "
                                    "Likely caused by creating the object in a different room. This reference will "
                                    "be replaced with 'undefined' in Rollback state.\n",
                                    Variable_GetName(variable));
            return;
        default: return;
        }
    }

    std::unordered_set<const void*> m_visited;
    std::unordered_set<int32_t> m_ids;
    const CInstance* m_walking = nullptr;
};

}  // namespace

void Rollback_CheckPersistentReferences()
{
    CRoom* room = Room_Current();
    if (!room) return;
    // The instances a saved state holds: deactivated managed instances are
    // saved too, so a reference to one is kept.
    std::vector<CInstance*> managed;
    for (CInstance* list : {room->activeHead, room->deactivatedHead})
        for (CInstance* i = list; i; i = i->next)
            if (i->Has(INSTANCE_MANAGED) && !i->Has(INSTANCE_DESTROYED | INSTANCE_DESTROY_PENDING))
                managed.push_back(i);
    std::unordered_set<int32_t> ids;
    for (const CInstance* i : managed) ids.insert(i->id);
    RollbackReferenceCheck check(std::move(ids));
    for (CInstance* i : managed)
        if (i->Has(INSTANCE_PERSISTENT)) check.CheckInstance(i);
}
