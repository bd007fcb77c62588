// Global variables: the global object, the flag table, global access by id
// and the globals snapshot (see Variable_Global.h).
#include "script/Variable_Global.h"

#include <cstring>
#include <vector>

#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "script/Builtin_Table.h"
#include "script/GC_Barrier.h"
#include "script/IBuffer.h"
#include "script/Object_Family.h"
#include "script/RefArray.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Access.h"
#include "script/Variable_Names.h"

namespace {

// The globals are this object's slots, so reads, writes and both halves of the snapshot start from
// this pointer and test it for null first.
constinit VXObjectBase* g_globalObject = nullptr;

// Null bytes go with length 0, so a bounds test on length is enough before indexing.
struct FlagTable {
    uint8_t* bytes;
    int32_t length;
};
constinit FlagTable g_flags{};

// Takes ownership of bytes and frees the previous table, so the current table's own pointer must
// not be passed in. A failed allocation arrives here as null and gives an empty table, in which
// each id reads as 0.
void SetFlagTable(uint8_t* bytes, int32_t length)
{
    MemoryManager::Free(g_flags.bytes);
    g_flags.bytes = bytes;
    g_flags.length = bytes ? length : 0;
}

// An unset global named like a builtin function reads as a method value
// that calls it.
bool BuiltinAsMethod(int32_t id, RValue* out)
{
    int function = -1;
    if (!Builtin_Find(Variable_GetName(id), &function)) return false;
    const char* name = nullptr;
    BuiltinFunction body = nullptr;
    int argumentCount = 0;
    Function_Get(function, &name, &body, &argumentCount);
    // A function without a body is refused before out is touched.
    if (!body) return false;
    // out is overwritten without a release, which holds because the caller comes here only when
    // out is unset.
    auto* method = new CScriptRef();
    method->builtin = body;
    method->name = name;
    out->obj = method;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
    return true;
}

// The global slot of snapshot entry i.
RValue* SnapshotSlot(VXObjectBase* global, int32_t i) { return global->SlotAt(kFirstVariableId + i); }

}  // namespace

VXObjectBase* Variable_GlobalObject() { return g_globalObject; }
void Variable_SetGlobalObject(VXObjectBase* object) { g_globalObject = object; }

// --- The flag table.

void Variable_Global_Init()
{
    SetFlagTable(static_cast<uint8_t*>(MemAlloc(kGlobalFlagCount, true)), kGlobalFlagCount);
}

void Variable_Global_FreeFlags() { SetFlagTable(nullptr, 0); }

uint8_t Variable_GlobalFlags(int32_t id)
{
    // Widened to 64 bits so that the subtraction cannot overflow for a very negative id. Id
    // kFirstVariableId + 3 reads bytes[3]; kFirstVariableId - 1 gives -1 and so 0.
    const int64_t i = int64_t(id) - kFirstVariableId;
    return (i >= 0 && i < g_flags.length) ? g_flags.bytes[i] : 0;
}

// --- Access by id.

bool Variable_Global_Get(int32_t id, int32_t index, RValue* out, bool write, bool grow)
{
    VXObjectBase* global = g_globalObject;
    if (!global) return false;
    RValue* slot = global->SlotAt(id);
    // The slot is turned into an array before the indexed access, its old value released, and the
    // barrier tells the collector that the global object now refers to the new array.
    if (write && slot->Kind() != VALUE_ARRAY) {
        RValue_ReleaseRefs(slot);
        RefDynamicArrayOfRValue* array = RValue_InitArray(slot);
        GC_WriteBarrier(global, array);
    }
    bool found;
    {
        MemberOwnerScope owner(global);
        found = RValue_GetIndexed(out, slot, global, index, write, grow);
    }
    // The method goes into out only. The slot stays unset, so each such read makes a new
    // CScriptRef and a later assignment to the global still takes effect.
    if (out->Kind() == VALUE_UNSET && BuiltinAsMethod(id, out)) return true;
    return found;
}

void Variable_Global_SetIndexed(int32_t id, int32_t index, const RValue* value)
{
    VXObjectBase* global = g_globalObject;
    if (!global) return;
    GCRootScope parent(global);
    RValue* slot = global->SlotAt(id);
    // Flags and unset state are taken before the store, because storing a whole value also copies
    // the value's own flags over the slot's.
    const uint32_t flags = slot->flags;
    const bool wasUnset = slot->Kind() == VALUE_UNSET;
    RValue_SetIndexed(slot, value, global, index);
    slot->flags = wasUnset ? uint32_t(VALUE_FLAG_MEMBER) : flags;
}

// --- The snapshot.

void Variable_Global_Serialise(IBuffer* buffer)
{
    const int32_t count = Variable_GlobalCount();
    RValue number = RValue_Undefined();
    number.InitReal(double(count));
    buffer->Write(BUFFER_S32, &number);
    VXObjectBase* global = g_globalObject;
    RValue unset = RValue_Undefined();
    RValue_SetUnset(&unset);
    // Without a global object, unset values fill the places, so the layout still matches the count
    // written first.
    for (int32_t i = 0; i < count; ++i) RValue_WriteToBuffer(global ? SnapshotSlot(global, i) : &unset, buffer);
    number.InitReal(double(g_flags.length));
    buffer->Write(BUFFER_S32, &number);
    for (int32_t i = 0; i < g_flags.length; ++i) {
        number.InitReal(double(g_flags.bytes[i]));
        buffer->Write(BUFFER_S32, &number);
    }
}

bool Variable_Global_Deserialise(IBuffer* buffer)
{
    RValue number = RValue_Undefined();
    if (buffer->Read(BUFFER_S32, &number) != BUFFER_OK) return false;
    const int32_t count = Variable_GlobalCount();
    if (RValue_ToReal(&number) != double(count)) {
        MainConsole.Output("%s\n", "Save game format has changed");
        return false;
    }
    // Everything is read before anything changes, so a snapshot that ends
    // early leaves the globals as they were.
    struct ReadValues {
        std::vector<RValue> values;
        // Runs on each exit, early returns included, and releases whatever has not been moved into
        // a slot.
        ~ReadValues()
        {
            for (RValue& v : values) RValue_ReleaseRefs(&v);
        }
    } read;
    read.values.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        // The entry is added before it is read, so a value left half-read by a failure is released
        // too.
        read.values.push_back(RValue_Undefined());
        if (!RValue_ReadFromBuffer(&read.values.back(), buffer)) return false;
    }
    if (buffer->Read(BUFFER_S32, &number) != BUFFER_OK) return false;
    const double lengthValue = RValue_ToReal(&number);
    // Each flag takes 4 bytes: a length the data cannot hold is refused
    // before anything is allocated for it.
    if (!(lengthValue >= 0) || lengthValue > double(buffer->BytesLeft() / 4)) return false;
    // The conversion is in range: the test above has refused negatives, NaN and anything over a
    // quarter of the bytes left. With 40 bytes left, 10 flags pass and 11 do not.
    const int32_t length = int32_t(lengthValue);
    uint8_t* flags = length > 0 ? static_cast<uint8_t*>(MemAlloc(uint64_t(length), true)) : nullptr;
    if (length > 0 && !flags) return false;
    for (int32_t i = 0; i < length; ++i) {
        if (buffer->Read(BUFFER_S32, &number) != BUFFER_OK) {
            // The table does not own this block yet, so it is freed here.
            MemoryManager::Free(flags);
            return false;
        }
        flags[i] = RValue_ToReal(&number) > 0.5 ? 1 : 0;  // the Boolean argument rule: only 0 or 1 comes back
    }

    // No failure return follows, so the replacement runs to its end. Without a global object the
    // values read are dropped, but the flag table is still replaced.
    if (VXObjectBase* global = g_globalObject) {
        GCRootScope parent(global);
        for (int32_t i = 0; i < count; ++i) {
            RValue* slot = SnapshotSlot(global, i);
            RValue_ReleaseRefs(slot);
            *slot = read.values[size_t(i)];  // the reference moves into the slot
            // Emptied so that the destructor of read does not release the moved reference a second
            // time.
            read.values[size_t(i)] = RValue_Undefined();
            if (slot->Kind() == VALUE_ARRAY) GC_WriteBarrier(global, slot->arr);
            else if (slot->Kind() == VALUE_OBJECT) GC_WriteBarrier(global, slot->obj);
        }
    }
    SetFlagTable(flags, length);
    return true;
}
