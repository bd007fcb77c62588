// An example of game logic written by hand in the form the script compiler
// produces: the model for the game's own compiled scripts. The scripts, in
// the scripting language:
//
//   function make_inventory(owner) {
//       var inventory = { owner: owner, items: ["sword", "shield"] };
//       add_item(inventory, "potion");
//       return inventory;
//   }
//
//   function add_item(inventory, item) {
//       if (!is_string(item)) throw "items are named by strings";
//       array_push(inventory.items, item);
//       return array_length(inventory.items);
//   }
//
//   function try_add(inventory, item) {
//       try {
//           return add_item(inventory, item);
//       } catch (e) {
//           return e;
//       }
//   }
//
// Each function declares what it uses (builtins, variables, string
// constants) once, beside it; the code-link tables are built from those
// declarations. The frame is the first local of every function, so every
// other local is released before the frame ends, on return and on a throw.
#include <gtest/gtest.h>

#include "Compiled_TestSupport.h"
#include "script/GC_Main.h"
#include "script/RefArray.h"

namespace {

// --- What the scripts use.

CompiledBuiltin b_newObject{"@@NewObject@@"};
CompiledBuiltin b_newArray{"@@NewDVLArray@@"};
CompiledBuiltin b_isString{"is_string"};
CompiledBuiltin b_arrayPush{"array_push"};
CompiledBuiltin b_arrayLength{"array_length"};

CompiledVariable v_items{"items"};

constinit CompiledString s_owner{"owner"};
constinit CompiledString s_items{"items"};
constinit CompiledString s_sword{"sword"};
constinit CompiledString s_shield{"shield"};
constinit CompiledString s_potion{"potion"};
constinit CompiledString s_notAString{"items are named by strings"};

// --- The scripts.

COMPILED_FUNCTION(dvl_Script_add_item)
{
    CompiledFrame frame(dvl_Script_add_item_entry, self, result, argc, args);
    ScriptVar inventory(frame.Arg(0));
    ScriptVar item(frame.Arg(1));

    frame.Line(2);
    if (!Compiled_CallBuiltin(b_isString, self, other, item).Bool()) Compiled_Throw(s_notAString);
    frame.Line(3);
    Compiled_CallBuiltin(b_arrayPush, self, other, Compiled_GetMember(inventory, v_items), item);
    frame.Line(4);
    return frame.Return(Compiled_CallBuiltin(b_arrayLength, self, other, Compiled_GetMember(inventory, v_items)));
}

COMPILED_FUNCTION(dvl_Script_make_inventory)
{
    CompiledFrame frame(dvl_Script_make_inventory_entry, self, result, argc, args);
    frame.Line(2);
    ScriptVar items = Compiled_CallBuiltin(b_newArray, self, other, s_sword, s_shield);
    ScriptVar inventory = Compiled_CallBuiltin(b_newObject, self, other, s_owner, frame.Arg(0), s_items, items);
    frame.Line(3);
    Compiled_CallScript(dvl_Script_add_item, self, other, inventory, s_potion);
    frame.Line(4);
    return frame.Return(inventory);
}

COMPILED_FUNCTION(dvl_Script_try_add)
{
    CompiledFrame frame(dvl_Script_try_add_entry, self, result, argc, args);
    try {
        frame.Line(3);
        return frame.Return(Compiled_CallScript(dvl_Script_add_item, self, other, frame.Arg(0), frame.Arg(1)));
    } catch (const VXDVLException& e) {
        frame.Line(5);
        return frame.Return(ScriptVar(e.Value()));
    }
}

// --- Stand-ins for general builtins the scripts call.

void IsString(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitBool(argc > 0 && args[0].Kind() == VALUE_STRING);
}

void ArrayPush(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    if (argc < 2 || args[0].Kind() != VALUE_ARRAY) return;
    RefDynamicArrayOfRValue* array = args[0].arr;
    const int32_t at = array->Length();
    RefArray_SetLength(array, at + 1);
    GCRootScope parent(array);
    RValue_Assign(array->ElementAt(at), &args[1]);
}

void ArrayLength(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.InitReal(argc > 0 && args[0].Kind() == VALUE_ARRAY ? args[0].arr->Length() : 0);
}

class ExampleScriptTest : public CompiledFixture {
protected:
    void RegisterBuiltins() override
    {
        Function_Add("is_string", IsString, 1, 0);
        Function_Add("array_push", ArrayPush, 2, 0);
        Function_Add("array_length", ArrayLength, 1, 0);
    }
};

std::vector<std::string> Texts(const RValue& array)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < array.arr->Length(); ++i) out.emplace_back(RValue_StringText(array.arr->ElementAt(i)));
    return out;
}

TEST_F(ExampleScriptTest, ScriptsBuildDataCallEachOtherThrowAndCatch)
{
    VXObjectBase* player = NewStruct();
    ScriptVar inventory = Compiled_CallScript(dvl_Script_make_inventory, player, player, ScriptVar("ada"));

    VXObjectBase* object = RValue_AsObject(&inventory.Value());
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->className, "Object");
    const RValue* owner = object->FindMemberByName("owner");
    ASSERT_NE(owner, nullptr);
    EXPECT_STREQ(RValue_StringText(owner), "ada");
    EXPECT_EQ(Texts(Compiled_GetMember(inventory, v_items).Value()),
              (std::vector<std::string>{"sword", "shield", "potion"}));

    EXPECT_EQ(Compiled_CallScript(dvl_Script_try_add, player, player, inventory, ScriptVar("rope")).Int(), 4);
    ScriptVar refused = Compiled_CallScript(dvl_Script_try_add, player, player, inventory, ScriptVar(12));
    EXPECT_STREQ(refused.Text(), "items are named by strings");
    EXPECT_EQ(Compiled_GetMember(inventory, v_items).Length(), 4);
}

TEST_F(ExampleScriptTest, WhatTheScriptsLeaveUnreachedIsCollected)
{
    GC_SetForcedOn(true);
    VXObjectBase* player = NewStruct();
    ScriptVar kept = Compiled_CallScript(dvl_Script_make_inventory, player, player, ScriptVar("kept"));
    ScriptVar dropped = Compiled_CallScript(dvl_Script_make_inventory, player, player, ScriptVar("dropped"));

    // Watch both through weak references; the references themselves and
    // the kept inventory are held on the root stack (locals are not
    // roots).
    auto* watchKept = new CWeakRef();
    auto* watchDropped = new CWeakRef();
    watchKept->SetTarget(kept.Value().obj);
    watchDropped->SetTarget(dropped.Value().obj);
    dropped = ScriptVar();
    {
        GCRootScope rootKept(kept.Value().obj);
        GCRootScope rootA(watchKept);
        GCRootScope rootB(watchDropped);
        GC_CollectAll();
        EXPECT_EQ(watchKept->target, kept.Value().obj);
        EXPECT_EQ(watchDropped->target, nullptr);
        EXPECT_EQ(Texts(Compiled_GetMember(kept, v_items).Value()),
                  (std::vector<std::string>{"sword", "shield", "potion"}));
    }
    GC_SetForcedOn(false);
}

}  // namespace
