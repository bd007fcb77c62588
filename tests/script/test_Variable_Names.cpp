// Variable ids and names: one id space for members and globals, lookups
// that never add, the names of unknown ids, the code-locals table, and the
// shared conversion of code buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/Game_File.h"
#include "host/Memory_Manager.h"
#include "run/Run_Hooks.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Buffer_Cache.h"
#include "script/Object_Prototypes.h"
#include "script/Object_Table.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Names.h"

namespace {

bool ReadNothing(VXObjectBase*, int32_t, RValue*) { return true; }

class VariableNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Add("x", ReadNothing, nullptr, false);
        Variable_BuiltIn_Add("y", ReadNothing, nullptr, false);
        Variable_InitTables(2, 4);
    }
    void TearDown() override
    {
        Variable_BuiltIn_Free();
        Variable_InitTables(0, 0);
    }
};

TEST_F(VariableNamesTest, NamesGetIdsFrom100000InOrderOfFirstUse)
{
    EXPECT_EQ(Variable_Global_Find("score_total"), kFirstVariableId);
    EXPECT_EQ(Variable_Instance_FindOrAdd("hp"), kFirstVariableId + 1);
    // Grows past the capacity given at load.
    for (int i = 0; i < 10; ++i) Variable_Instance_FindOrAdd(("member" + std::to_string(i)).c_str());
    EXPECT_EQ(Variable_Instance_FindOrAdd("late"), kFirstVariableId + 12);
    EXPECT_STREQ(Variable_GetName(kFirstVariableId + 12), "late");
    EXPECT_STREQ(Variable_GetName(kFirstVariableId), "score_total");

    // A global and a member of the same name share one id, whichever
    // naming scheme binds it.
    EXPECT_EQ(Variable_Instance_FindOrAdd("score_total"), kFirstVariableId);
    EXPECT_EQ(Variable_Global_FindOrAdd("hp"), kFirstVariableId + 1);
    EXPECT_EQ(Variable_Global_Find("hp"), kFirstVariableId + 1);
}

TEST_F(VariableNamesTest, BuiltinNamesKeepTheirIndex)
{
    EXPECT_EQ(Variable_Instance_FindOrAdd("y"), 1);
    EXPECT_EQ(Variable_Global_Find("x"), 0);
    EXPECT_EQ(Variable_Global_FindOrAdd("x"), 0);
    EXPECT_EQ(Variable_FindByKind("y", 3), 1);
    // No named id was used up by them.
    EXPECT_EQ(Variable_Instance_FindOrAdd("first"), kFirstVariableId);
}

TEST_F(VariableNamesTest, LookupsNeverAddNames)
{
    for (int i = 0; i < 50; ++i) {
        const std::string probe = "not_a_variable_" + std::to_string(i);
        EXPECT_EQ(Variable_Instance_Find(probe.c_str()), -1);
        EXPECT_EQ(Variable_FindByKind(probe.c_str(), 0), -1);
    }
    EXPECT_EQ(Variable_Instance_FindOrAdd("speed"), kFirstVariableId);
    EXPECT_EQ(Variable_Instance_Find("speed"), kFirstVariableId);
    EXPECT_EQ(Variable_FindByKind("speed", 1), kFirstVariableId);
    EXPECT_EQ(Variable_FindByKind("speed", 3), -1);  // a kind that has no named variables
    EXPECT_EQ(Variable_Instance_Find(nullptr), -1);
}

TEST_F(VariableNamesTest, UnknownIdsHaveFixedNames)
{
    EXPECT_STREQ(Variable_GetName(99999), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_GetName(-1), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_GetName(1), "y");
    EXPECT_STREQ(Variable_GetName(kFirstVariableId + 77), "<unknown variable>");
    EXPECT_STREQ(Variable_GetName(INT32_MAX), "<unknown variable>");
}

TEST_F(VariableNamesTest, GivenIdsAreEnteredAndGapsFilledLater)
{
    ASSERT_TRUE(Variable_AddName("bound_late", kFirstVariableId + 3));
    EXPECT_EQ(Variable_Instance_Find("bound_late"), kFirstVariableId + 3);
    EXPECT_STREQ(Variable_GetName(kFirstVariableId + 3), "bound_late");
    // New member names fill the free ids below it, then go past it.
    EXPECT_EQ(Variable_Instance_FindOrAdd("a"), kFirstVariableId);
    EXPECT_EQ(Variable_Instance_FindOrAdd("b"), kFirstVariableId + 1);
    EXPECT_EQ(Variable_Instance_FindOrAdd("c"), kFirstVariableId + 2);
    EXPECT_EQ(Variable_Instance_FindOrAdd("d"), kFirstVariableId + 4);
    // Globals of the compiled code always append.
    EXPECT_EQ(Variable_Global_Find("g"), kFirstVariableId + 5);

    EXPECT_FALSE(Variable_AddName("bad", -5));
    EXPECT_FALSE(Variable_AddName("bad", kVariableIdLimit + 1));
    EXPECT_FALSE(Variable_AddName(nullptr, kFirstVariableId));
}

TEST_F(VariableNamesTest, InitTablesForgetsEveryName)
{
    Variable_Instance_FindOrAdd("gone");
    Variable_GlobalList_Add("gone");
    Variable_InitTables(3, 0);
    EXPECT_EQ(Variable_Instance_Find("gone"), -1);
    EXPECT_EQ(Variable_GlobalList_Count(), 0);
    EXPECT_EQ(Variable_GlobalCount(), 3);
    EXPECT_EQ(Variable_Instance_FindOrAdd("new"), kFirstVariableId);
}

// --- The code-locals table.

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Shared prototypes keep their members under the ids of the tables they
// were made over: tables made again (another game's names) make them again,
// so that a struct of the new tables finds "toString" under its new id.
TEST_F(VariableNamesTest, SharedPrototypesAreMadeAgainOverNewTables)
{
    VXObjectBase* first = JS_ObjectPrototype();
    VXObjectBase* holder = nullptr;
    VXObjectBase* native = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    native->InitNativeClass(&holder, "Native", "NativePrototype", nullptr, 0);
    VXObjectBase* firstNative = holder;
    EXPECT_EQ(JS_ObjectPrototype(), first);  // the same tables: kept
    const int32_t firstId = Variable_FindByKind("toString", 0);
    ASSERT_GE(firstId, kFirstVariableId);

    Variable_InitTables(2, 4);
    Variable_Global_Find("score_total");  // takes the first id
    VXObjectBase* second = JS_ObjectPrototype();
    EXPECT_NE(second, first);
    const int32_t secondId = Variable_FindByKind("toString", 0);
    EXPECT_NE(secondId, firstId);
    EXPECT_NE(second->FindSlot(secondId), nullptr);
    native->InitNativeClass(&holder, "Native", "NativePrototype", nullptr, 0);
    EXPECT_NE(holder, firstNative);
    EXPECT_EQ(native->prototype, holder);
    GCObjectTable_FreeAll();
}

TEST_F(VariableNamesTest, CodeLocalsAreCopiedFromTheImage)
{
    // The names are read from the loaded image through the loader's hooks.
    Run_InstallHooks();
    // A fake image holding three texts.
    std::vector<uint8_t> image(64, 0);
    std::memcpy(&image[8], "scr_main", 9);
    std::memcpy(&image[20], "i", 2);
    std::memcpy(&image[24], "total", 6);
    uint8_t* savedBase = g_GameFile.formBase;
    const uint32_t savedSize = g_GameFile.formSize;
    g_GameFile.formBase = image.data();
    g_GameFile.formSize = uint32_t(image.size());

    std::vector<uint8_t> list;
    PutU32(list, 2);
    PutU32(list, 2);  // entry 0: two locals
    PutU32(list, 8);
    PutU32(list, 0);
    PutU32(list, 20);
    PutU32(list, 1);
    PutU32(list, 24);
    PutU32(list, 0);  // entry 1: no locals, no name
    PutU32(list, 0);
    ASSERT_TRUE(Variable_LoadCodeLocals(list.data(), uint32_t(list.size())));
    ASSERT_EQ(Variable_CodeLocalsCount(), 2);
    const VariableCodeLocals* first = Variable_CodeLocalsAt(0);
    EXPECT_STREQ(first->name, "scr_main");
    ASSERT_EQ(first->count, 2);
    EXPECT_STREQ(first->locals[0], "i");
    EXPECT_STREQ(first->locals[1], "total");
    EXPECT_EQ(Variable_CodeLocalsAt(1)->name, nullptr);
    EXPECT_EQ(Variable_CodeLocalsAt(2), nullptr);

    // A section whose counts overrun its bytes is refused whole.
    std::vector<uint8_t> cut(list.begin(), list.end() - 12);
    EXPECT_FALSE(Variable_LoadCodeLocals(cut.data(), uint32_t(cut.size())));
    EXPECT_EQ(Variable_CodeLocalsCount(), 0);
    std::vector<uint8_t> huge;
    PutU32(huge, 0x7FFFFFFF);
    EXPECT_FALSE(Variable_LoadCodeLocals(huge.data(), uint32_t(huge.size())));

    Variable_FreeTables();
    g_GameFile.formBase = savedBase;
    g_GameFile.formSize = savedSize;
}

// --- Code buffers.

uint8_t* Bytecode(const std::vector<uint32_t>& words)
{
    auto* code = static_cast<uint8_t*>(MemAlloc(words.size() * 4));
    for (size_t i = 0; i < words.size(); ++i) {
        for (int b = 0; b < 4; ++b) code[i * 4 + size_t(b)] = uint8_t(words[i] >> (8 * b));
    }
    return code;
}

uint8_t* Marked(uint32_t, uint8_t* top, const uint8_t*, VMActivation*) { return top; }
uint8_t* FastCallBuiltin(uint32_t, uint8_t* top, const uint8_t*, VMActivation*) { return top; }
uint8_t* FastCallScript(uint32_t, uint8_t* top, const uint8_t*, VMActivation*) { return top; }
uint8_t* FastPopLocal(uint32_t, uint8_t* top, const uint8_t*, VMActivation*) { return top; }

TEST(CodeBufferCache, ConversionMapsWordsAndPicksFastHandlers)
{
    VMHandlerTable table{};
    for (VMHandler& h : table.general) h = Marked;
    table.callBuiltinFast = FastCallBuiltin;
    table.callScriptFast = FastCallScript;
    table.popLocalFast = FastPopLocal;
    VMBuffer_SetHandlerTable(&table);

    const std::vector<uint32_t> words = {
        0x19020000u | 0x40000000u, 42,                 // call, int operand: a builtin id
        0x19020000u | 0x40000000u, 100003,             // call of a script id
        0x19020000u | 0x40000000u, 499999,             // the excluded id: general handler
        0x05550000u | 0x40000000u | 0xFFF9u, 7,        // pop into a local
        0x00000000u | 0x40000000u, 0, 0,               // push double: 8-byte operand
        0x0C000000u,                                   // add, no operand
    };
    VMBuffer buffer(Bytecode(words), int32_t(words.size() * 4));
    buffer.ConvertCached();
    ASSERT_NE(buffer.handlers, nullptr);
    const std::vector<int32_t> expectedMap = {0, -1, 1, -1, 2, -1, 3, -1, 4, -1, -1, 5, 6};
    for (size_t w = 0; w < expectedMap.size(); ++w) EXPECT_EQ(buffer.offsetMap[w], expectedMap[w]) << "word " << w;
    EXPECT_EQ(buffer.handlers[0], FastCallBuiltin);
    EXPECT_EQ(buffer.handlers[1], FastCallScript);
    EXPECT_EQ(buffer.handlers[2], Marked);
    EXPECT_EQ(buffer.handlers[3], FastPopLocal);
    EXPECT_EQ(buffer.handlers[4], Marked);
    VMBuffer_SetHandlerTable(nullptr);
}

TEST(CodeBufferCache, BuffersOfTheSameBytecodeShareOneConversionUntilTheLastGoes)
{
    // The image is the loader's, seen through its hooks.
    Run_InstallHooks();
    // Bytecode inside the loaded game image is shared, never freed by a
    // buffer.
    std::vector<uint8_t> image = {0, 0, 0, 0x0C, 0, 0, 0, 0x0C};
    uint8_t* savedImage = g_GameFile.image;
    const uint32_t savedSize = g_GameFile.size;
    g_GameFile.image = image.data();
    g_GameFile.size = uint32_t(image.size());
    const int32_t cachedBefore = VMBuffer_CacheCount();
    {
        auto* first = new VMBuffer(image.data(), 8);
        first->ConvertCached();
        VMBuffer second(image.data(), 8);
        second.ConvertCached();
        EXPECT_EQ(second.handlers, first->handlers);
        EXPECT_EQ(VMBuffer_CacheCount(), cachedBefore + 1);
        // Another length over the same bytes never shares a map of the
        // wrong size.
        VMBuffer shorter(image.data(), 4);
        shorter.ConvertCached();
        EXPECT_NE(shorter.offsetMap, first->offsetMap);

        // The maker goes first: the other keeps a valid conversion.
        const int32_t* map = second.offsetMap;
        delete first;
        EXPECT_EQ(second.offsetMap, map);
        EXPECT_EQ(map[1], 1);
        EXPECT_EQ(map[2], 2);  // the end maps to the spare handler
        second.DropCached();
        EXPECT_EQ(second.handlers, nullptr);
        EXPECT_EQ(VMBuffer_CacheCount(), cachedBefore);
    }
    g_GameFile.image = savedImage;
    g_GameFile.size = savedSize;
}

}  // namespace
