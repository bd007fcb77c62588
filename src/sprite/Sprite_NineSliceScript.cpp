// Nine-slice settings as script structs: their properties, who owns them
// (Sprite_NineSlice.h) and the three builtins that hand them to scripts.
#include <cstdio>

#include "host/Console.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/RValue.h"
#include "script/Variable_Access.h"
#include "sprite/Sprite_NineSlice.h"
#include "sprite/Sprite_Table.h"

namespace {

// Scripts reach the settings through pairs of getters and setters listed in one property table;
// each accessor checks the object's kind before it touches a field. Writes to a size or a mode set
// the dirty flag, which makes the next geometry request rebuild the cache. The builtins create,
// fetch or attach settings, and two functions carry the ownership rule between them: one attaches
// settings to a sprite and counts holders, the other registers them with the collector. Either may
// run first, so both look at the holder count and at the registration before they use the
// keep-alive container.
constexpr int32_t kModes = 5;

// Null and objects of another kind give null. The accessors then leave the result as it came in or
// drop the write, so a property function called on a foreign object does no harmful cast.
CNineSliceData* Settings(VXObjectBase* self)
{
    return self && self->kind == kObjectKindNineSlice ? static_cast<CNineSliceData*>(self) : nullptr;
}

// Getters may be called without arguments, which reads as "no index". Setters get the value in
// args[0] and the index in args[1] and read the latter directly, so their caller has to supply
// both, with kNoArrayIndex for a plain write.
int32_t IndexArgument(int argc, RValue** args, int n)
{
    return argc > 0 && args[n] ? int32_t(args[n]->v64) : kNoArrayIndex;
}

// The plain properties refuse an index; false (raised) when one is given.
bool Unindexed(int32_t index)
{
    if (index == kNoArrayIndex) return true;
    Error_Raise("trying to index a property which is not an array");
    return false;
}

// The four sizes and the flag: plain values, never indexed.
template <int32_t CNineSliceData::*Field>
RValue& GetSize(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    CNineSliceData* n = Settings(self);
    if (!Unindexed(IndexArgument(argc, args, 0))) return result;
    if (n) result.InitReal(n->*Field);
    return result;
}

// The index is refused before anything is stored, so a raised error leaves the field and the dirty
// flag as they were. The size itself is not range-checked here; whatever the conversion to an
// integer gives is kept.
template <int32_t CNineSliceData::*Field>
RValue& SetSize(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    CNineSliceData* n = Settings(self);
    if (!Unindexed(int32_t(args[1]->v64))) return result;
    if (!n) return result;
    n->*Field = RValue_ToInt32(args[0]);
    n->dirty = true;
    return result;
}

RValue& GetEnabled(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    CNineSliceData* n = Settings(self);
    if (!Unindexed(IndexArgument(argc, args, 0))) return result;
    if (n) result.InitReal(n->enabled ? 1.0 : 0.0);
    return result;
}

// Turning drawing on or off changes no geometry: the cache stays.
RValue& SetEnabled(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    CNineSliceData* n = Settings(self);
    if (!Unindexed(int32_t(args[1]->v64))) return result;
    if (n) n->enabled = RValue_ToBool(args[0]);
    return result;
}

// Valid indices are 0 to 4; index 5 raises an error naming index 5 and 5 elements. Callers must
// return on false, since the index goes straight into tileMode.
bool ModeIndexValid(int32_t index)
{
    if (index >= 0 && index < kModes) return true;
    Error_Raise("trying to access index %d from an array with %d elements", index, kModes);
    return false;
}

// With an index the result is one mode as a number. Without one it is a new array of five numbers,
// a copy: changing an element of it in a script leaves the settings alone until the array is
// assigned back.
RValue& GetTileMode(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** args)
{
    CNineSliceData* n = Settings(self);
    if (!n) return result;
    const int32_t index = IndexArgument(argc, args, 0);
    if (index != kNoArrayIndex) {
        if (ModeIndexValid(index)) result.InitReal(n->tileMode[index]);
        return result;
    }
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!RefArray_SetLength(array, kModes)) return result;
    for (int32_t i = 0; i < kModes; ++i) array->ElementAt(i)->InitReal(n->tileMode[i]);
    return result;
}

// A whole array is checked (values outside the modes become stretch); an
// indexed write stores what it is given, and a mode outside 0..4 then
// draws as "placed once".
RValue& SetTileMode(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    CNineSliceData* n = Settings(self);
    if (!n) return result;
    const int32_t index = int32_t(args[1]->v64);
    if (index != kNoArrayIndex) {
        if (!ModeIndexValid(index)) return result;
        n->tileMode[index] = RValue_ToInt32(args[0]);
        n->dirty = true;
        return result;
    }
    // A value that is not an array is ignored without a message. The checks from here on run
    // before the loop, so a rejected array leaves all five modes and the cache untouched.
    if (args[0]->Kind() != VALUE_ARRAY || !args[0]->arr) return result;
    RefDynamicArrayOfRValue* array = args[0]->arr;
    if (array->Length() > 0 && !array->items) {
        Error_Raise("Invalid array passed to tilemode property");
        return result;
    }
    // A longer array is accepted and its first five elements are used.
    if (array->Length() < kModes) {
        Error_Raise("Array passed to tilemode property is too small - should have %d elements", kModes);
        return result;
    }
    // For example, 1, 7, 2, 0, 4 is stored as 1, 0, 2, 0, 4, with one console line for the 7.
    for (int32_t i = 0; i < kModes; ++i) {
        int32_t mode = RValue_ToInt32(array->ElementAt(i));
        if (mode < 0 || mode > 4) {
            DebugConsole.Output(
                "Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n", mode);
            mode = 0;
        }
        n->tileMode[i] = mode;
    }
    n->dirty = true;
    return result;
}

const VXObjectBase::NativeProperty kProperties[] = {
    {"left", GetSize<&CNineSliceData::left>, SetSize<&CNineSliceData::left>},
    {"top", GetSize<&CNineSliceData::top>, SetSize<&CNineSliceData::top>},
    {"right", GetSize<&CNineSliceData::right>, SetSize<&CNineSliceData::right>},
    {"bottom", GetSize<&CNineSliceData::bottom>, SetSize<&CNineSliceData::bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTileMode, SetTileMode},
};

// The new settings have no holder yet. Turning them into a value registers them, so from here the
// collector owns them, not a sprite.
void F_SpriteNineSliceCreate(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    NineSlice_ToValue(result, new CNineSliceData());
}

void F_SpriteGetNineSlice(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitReal(-1);
    if (argc != 1) {
        Error_Raise("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
        return;
    }
    const int32_t index = RValue_ToInt32(&args[0]);
    CSprite* sprite = Sprite_Data(index);
    if (!sprite) {
        DebugConsole.Output("Sprite id %d not found\n", index);
        return;
    }
    // A sprite without settings gets default ones, which are disabled. They are attached before
    // they become a value, so the holder count is already 1 when they are registered and they
    // enter the keep-alive container then.
    if (!sprite->nineSlice) CSprite_SetNineSliceData(sprite, new CNineSliceData());
    NineSlice_ToValue(result, sprite->nineSlice);
}

void F_SpriteSetNineSlice(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitReal(-1);
    if (argc != 2) {
        Error_Raise("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
        return;
    }
    const int32_t index = RValue_ToInt32(&args[0]);
    CSprite* sprite = Sprite_Data(index);
    if (!sprite) {
        DebugConsole.Output("Sprite id %d not found\n", index);
        return;
    }
    // The number -1 detaches the settings. The kind is tested first so that an object is not put
    // through the conversion to a number.
    if (args[1].Kind() != VALUE_OBJECT && RValue_ToReal(&args[1]) == -1) {
        CSprite_SetNineSliceData(sprite, nullptr);
        return;
    }
    CNineSliceData* data = args[1].Kind() == VALUE_OBJECT ? Settings(args[1].obj) : nullptr;
    if (!data) {
        DebugConsole.Output(
            "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
        return;
    }
    CSprite_SetNineSliceData(sprite, data);
}

// Ownership hangs on this test: a table index of 0 or more means the collector owns the settings
// and they must not be deleted by hand.
bool ScriptVisible(const CNineSliceData* data) { return data->tableIndex >= 0; }

}  // namespace

// Construction does not register the object with the collector; that waits for
// NineSlice_MakeScriptObject. The kind set here is what the accessors compare against.
CNineSliceData::CNineSliceData() : VXSelfDeletingObject(0, VALUE_UNSET)
{
    kind = kObjectKindNineSlice;
    className = "NineSlice";
}

void NineSlice_MakeScriptObject(CNineSliceData* data)
{
    if (!data || ScriptVisible(data)) return;
    GCObjectTable_RegisterNew(data);
    // The properties are the object's own members: a prototype shared
    // between objects would have to outlive every table teardown.
    data->InitNativeClass(nullptr, "NineSlice", "NineSlicePrototype", kProperties, 0);
    for (const VXObjectBase::NativeProperty& p : kProperties)
        data->AddObject(p.name, Property_Create(nullptr, p.getter, p.setter), VALUE_FLAG_MEMBER);
    // Settings attached while still private were counted but not put into the container, so that
    // is made up for here.
    if (data->holders > 0) GCContainer_Add(data);
}

void CSprite_SetNineSliceData(CSprite* sprite, CNineSliceData* data)
{
    // Attaching the same settings again stops here; counting them twice would keep the holder
    // count above 0 for good.
    if (!sprite || sprite->nineSlice == data) return;
    CNineSliceData* old = sprite->nineSlice;
    // The new settings gain their holder before the old ones lose theirs. The container is entered
    // on the step from 0 to 1, so a second sprite sharing the settings raises the count to 2 and
    // adds nothing.
    if (data && ++data->holders == 1 && ScriptVisible(data)) GCContainer_Add(data);
    sprite->nineSlice = data;
    if (!old || --old->holders > 0) return;
    // The last holder let go: the sprite's own settings go now, the
    // collector's when no script refers to them either.
    if (ScriptVisible(old)) {
        GCContainer_Remove(old);
    } else {
        delete old;
    }
}

void NineSlice_ToValue(RValue& result, CNineSliceData* data)
{
    NineSlice_MakeScriptObject(data);
    result.obj = data;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

void NineSlice_RegisterBuiltins()
{
    // The counts are the usual ones; a call with another count still reaches
    // the builtin, which answers it with its own message.
    Function_Add("sprite_get_nineslice", F_SpriteGetNineSlice, 1, 0);
    Function_Add("sprite_set_nineslice", F_SpriteSetNineSlice, 2, 0);
    Function_Add("sprite_nineslice_create", F_SpriteNineSliceCreate, 0, 0);
}
