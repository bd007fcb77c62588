// Minimal bodies of the script-semantics entry points the value model calls
// (see Script_Hooks.h). Main thread only.
#include "script/Script_Hooks.h"

#include <cstring>
#include <vector>

#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/CHashMap.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/VXObjectBase.h"

namespace {

struct NameRegistry {
    std::vector<char*> names;  // index = id - kFirstVariableId; owned copies
    // Each key is the very pointer stored in names, so an entry must not outlive its copy.
    CHashMap<const char*, int32_t> ids{64};
};

// Made once and never destroyed: names stay valid through the static
// destructors of every other module.
NameRegistry& Names()
{
    static NameRegistry* registry = new NameRegistry;
    return *registry;
}

VXObjectBase* g_globalObject = nullptr;

constexpr int kTempValues = 16;
struct TempRing {
    RValue values[kTempValues];
    int next = 0;
};

TempRing& Temps()
{
    static TempRing ring = [] {
        TempRing r;
        // Script_TempValue releases a slot before handing it out, so each one has to start as a
        // valid undefined value.
        for (RValue& v : r.values) v = RValue_Undefined();
        return r;
    }();
    return ring;
}

}  // namespace

int32_t Variable_FindName(const char* name)
{
    if (!name) return -1;
    auto* e = Names().ids.Find(name);
    return e ? e->value : -1;
}

// Returns the existing id for a known name, so adding twice is harmless. A new name is copied
// first, which lets the caller's buffer go away afterwards. Null, or a failed copy, gives -1 and
// leaves the registry unchanged.
int32_t Variable_AddName(const char* name)
{
    if (!name) return -1;
    int32_t id = Variable_FindName(name);
    if (id >= 0) return id;
    NameRegistry& r = Names();
    char* copy = Code_StrDup(name);
    if (!copy) return -1;
    // Taken before the push, so the size is the new name's index: the first name gets
    // kFirstVariableId itself, the third kFirstVariableId + 2.
    id = kFirstVariableId + int32_t(r.names.size());
    r.names.push_back(copy);
    r.ids.Insert(copy, id);
    return id;
}

const char* Variable_GetName(int32_t id)
{
    NameRegistry& r = Names();
    // The 64-bit subtraction cannot overflow for extreme ids; an id below the base turns negative
    // and is refused.
    const int64_t i = int64_t(id) - kFirstVariableId;
    if (i < 0 || i >= int64_t(r.names.size())) return nullptr;
    return r.names[size_t(i)];
}

void Variable_ClearNames()
{
    NameRegistry& r = Names();
    // The map is emptied before the copies are freed, since its keys point at them. Ids handed out
    // earlier mean nothing after this, because numbering starts over.
    r.ids.Init(64);
    for (char* name : r.names) MemoryManager::Free(name);
    r.names.clear();
}

// Walks from the object up its prototype chain and answers from the first slot found. False with
// out unset means no such member; false with out the real 0 means the index did not fit, with the
// details in Variable_IndexError.
bool Variable_GetMember(VXObjectBase* object, int32_t id, int32_t index, RValue* out, bool write, bool grow)
{
    RValue_ReleaseRefs(out);
    RValue_SetUnset(out);
    (void)write;
    (void)grow;
    for (VXObjectBase* o = object; o; o = o->prototype) {
        RValue* slot = o->FindSlot(id);
        if (!slot) continue;
        // The getter receives the object first asked, not the prototype that holds the property,
        // and the index goes along with it.
        if (Property_Is(slot)) return Property_Get(slot->obj, object, out, index);
        if (index == kNoArrayIndex) {
            RValue_Assign(out, slot);
            return true;
        }
        RValue* element = RValue_ArrayElementAt(slot, index);
        if (!element) {
            // A slot that is not an array reports length 0.
            const int32_t length = (slot->Kind() == VALUE_ARRAY && slot->arr) ? slot->arr->Length() : 0;
            Variable_RecordIndexError(index, length);
            out->InitReal(0.0);
            return false;
        }
        RValue_Assign(out, element);
        return true;
    }
    return false;
}

VXObjectBase* Variable_GlobalObject() { return g_globalObject; }
void Variable_SetGlobalObject(VXObjectBase* object) { g_globalObject = object; }

VariableIndexError& Variable_IndexError()
{
    static VariableIndexError state;
    return state;
}

void Variable_RecordIndexError(int32_t index, int32_t length)
{
    VariableIndexError& e = Variable_IndexError();
    e.set = true;
    e.index = index;
    e.second = 0;
    e.length = length;
    e.id = -1;
}

// The pointer stays good for the next 15 calls; the 16th after it releases and reuses the same
// slot. From next = 15 the step gives 16 % 16 = 0.
RValue* Script_TempValue()
{
    TempRing& ring = Temps();
    RValue* v = &ring.values[ring.next];
    ring.next = (ring.next + 1) % kTempValues;
    RValue_ReleaseRefs(v);
    *v = RValue_Undefined();
    return v;
}

void Script_ReleaseTempValues()
{
    for (RValue& v : Temps().values) RValue_ReleaseRefs(&v);
}
