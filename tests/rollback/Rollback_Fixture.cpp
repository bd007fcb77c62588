/*
 * Starts a small game built in memory and gives the rollback tests short ways to make, store, read
 * and serialize script values. SetUp describes the objects and rooms, binds the event functions to
 * lambdas that write to the log, and sends runtime errors to a list shared by all tests; TearDown
 * takes the error hook out again before the base class ends the game. The value helpers return
 * RValues that can be passed on to Set, Array or Call, and Set and Call release what they are
 * given. WriteValue and ReadValue are the two halves of a round trip through bytes.
 */
#include "Rollback_Fixture.h"

#include <cstdarg>

#include "host/Error.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/Event_Perform.h"
#include "instance/Object_Table.h"
#include "rollback/Rollback_Deserializer.h"
#include "rollback/Rollback_Serializer.h"
#include "script/Builtin_Table.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/GC_Barrier.h"
#include "script/IBuffer.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Hooks.h"
#include "script/Script_Struct.h"

// A single call keeps at most 4095 characters; vsnprintf cuts the rest. Successive calls are
// joined with nothing added between them.
void CaptureConsole::Output(const char* fmt, ...)
{
    char line[4096];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    text += line;
}

void RollbackTest::SetUp()
{
    RoomGameTest::SetUp();
    GameDataBuilder game;
    GameDataObject m;
    m.name = "obj_mover";
    m.managed = true;
    // The events name their functions through EventName, and the list given to Start must use the
    // same names, or the lambdas would not be tied to these events.
    m.events = {{EVENT_DESTROY, 0, EventName("obj_mover", EVENT_DESTROY, 0)},
                {EVENT_CLEANUP, 0, EventName("obj_mover", EVENT_CLEANUP, 0)}};
    game.objects.push_back(m);
    GameDataObject p;
    p.name = "obj_plain";
    game.objects.push_back(p);
    GameDataRoom& a = game.rooms.emplace_back();
    a.name = "room_a";
    // The x positions 10, 20 and 30 also identify the instances in the log: the first mover's
    // Destroy is logged as "destroy10".
    for (auto [x, object] : {std::pair{10, "obj_mover"}, {20, "obj_plain"}, {30, "obj_mover"}}) {
        GameDataInstance& i = a.instances.emplace_back();
        i.x = x;
        i.y = 5;
        i.object = object;
    }
    game.rooms.emplace_back().name = "room_b";
    ASSERT_TRUE(Start(game, {{EventName("obj_mover", EVENT_DESTROY, 0),
                              [this](VXObjectBase* self) {
                                  log.push_back("destroy" + std::to_string(int(Instance_Cast(self)->x)));
                              }},
                             {EventName("obj_mover", EVENT_CLEANUP, 0), [this](VXObjectBase* self) {
                                  log.push_back("cleanup" + std::to_string(int(Instance_Cast(self)->x)));
                              }}}));
    mover = Object_FindByName("obj_mover");
    plain = Object_FindByName("obj_plain");
    // errors is static and outlives a test, so it is emptied here. Being static also lets the hook
    // below reach it without capturing anything.
    errors.clear();
    Error_State() = ErrorState{};
    Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                     const std::vector<std::string>&) { errors.emplace_back(message); });
}

void RollbackTest::TearDown()
{
    Error_SetScriptHooks(nullptr, nullptr);
    Error_State() = ErrorState{};
    RoomGameTest::TearDown();
}

CInstance* RollbackTest::Make(float x, float y, int32_t object) { return Room_Current()->AddInstance(x, y, object); }

std::vector<CInstance*> RollbackTest::Movers() const
{
    std::vector<CInstance*> out;
    // The choice goes by the managed flag and not by the object, so instances added later with
    // Make are found too.
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
        if (i->Has(INSTANCE_MANAGED)) out.push_back(i);
    return out;
}

VXObjectBase* RollbackTest::NewStruct()
{
    RValue v = RValue_Undefined();
    Struct_Create(&v);
    return v.obj;
}

// The reference passed in is used up here, so a caller must not go on using a string or array
// value after handing it over.
void RollbackTest::Set(VXObjectBase* object, const char* name, RValue value)
{
    object->AddValue(name, &value, 0);
    RValue_ReleaseRefs(&value);
}

// Sets only the pointer and the kind; no reference is counted for the object.
RValue RollbackTest::Obj(VXObjectBase* object)
{
    RValue v = RValue_Undefined();
    v.obj = object;
    v.kind = VALUE_OBJECT;
    return v;
}

RValue RollbackTest::Real(double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    return v;
}

RValue RollbackTest::Str(const char* text)
{
    RValue v = RValue_Undefined();
    RValue_SetString(&v, text);
    return v;
}

RValue RollbackTest::Ref(int32_t id)
{
    RValue v = RValue_Undefined();
    // The id is widened with its sign before the bits are added, so -1 has every bit set already
    // and stays -1.
    v.v64 = int64_t(uint64_t(int64_t(id)) | kInstanceRefBits);
    v.kind = VALUE_REF;
    return v;
}

RValue RollbackTest::Array(std::vector<RValue> items)
{
    RefDynamicArrayOfRValue* array = RefDynamicArrayOfRValue::Create();
    // The length comes first so that ElementAt has a slot for each index written below.
    RefArray_SetLength(array, int32_t(items.size()));
    for (size_t k = 0; k < items.size(); ++k) *array->ElementAt(int32_t(k)) = items[k];
    RValue v = RValue_Undefined();
    v.arr = array;
    v.kind = VALUE_ARRAY;
    return v;
}

const RValue* RollbackTest::Member(VXObjectBase* object, const char* name)
{
    const int32_t id = Variable_AddName(name);
    // A negative index means the name has no place in slots, and FindSlot is asked instead. What
    // comes back points at the stored value and is not a copy.
    if (object->SlotIndex(id) >= 0) return &object->slots[object->SlotIndex(id)];
    return object->FindSlot(id);
}

std::vector<uint8_t> RollbackTest::WriteValue(const RValue& value, VXObjectBase* root,
                                              std::vector<CInstance*> instances)
{
    RollbackSerializer serializer(instances.data(), instances.size());
    IBuffer buffer;
    serializer.WriteValue(&buffer, root, &value);
    // Position is the number of bytes written, so unused room in the buffer does not get into the
    // result.
    return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Position());
}

RValue RollbackTest::ReadValue(const std::vector<uint8_t>& bytes, std::vector<int32_t> mapping, VXObjectBase* root)
{
    IBuffer buffer(const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
    RollbackDeserializer reader(mapping.data(), mapping.size());
    RValue v = RValue_Undefined();
    reader.ReadValue(&buffer, root, nullptr, &v);
    // References to instances are settled in this second step, so v is complete only after it.
    reader.ResolveInstanceReferences();
    return v;
}

void RollbackTest::Call(const char* name, std::vector<RValue> args, RValue* result, VXObjectBase* self)
{
    int id = -1;
    // A failed assertion leaves only this function: the test goes on and *result keeps its old
    // value.
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    const char* registered = nullptr;
    BuiltinFunction f = nullptr;
    int count = 0;
    Function_Get(id, &registered, &f, &count);
    RValue r = RValue_Undefined();
    f(r, self, nullptr, int(args.size()), args.data());
    for (RValue& a : args) RValue_Release(&a);
    // A result handed out belongs to the caller, who releases it; what *result held before is
    // overwritten without being released.
    if (result) *result = r;
    else RValue_Release(&r);
}
