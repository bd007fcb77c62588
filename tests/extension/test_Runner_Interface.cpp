// The slots of the runner-callback table that do more than pass a runner
// function on.
#include <cstring>

#include "Extension_TestSupport.h"
#include "extension/Runner_Interface.h"
#include "extension/VXExtension_Api.h"
#include "script/RefArray.h"
#include "script/Script_Struct.h"
#include "script/VXObjectBase.h"

// Loads a game whose extension carries two options, has RunnerInterface_Fill write the callback
// table, then calls slots through that table and checks what comes back. Most checks sit at an
// edge: a buffer one character short, a number where an array is expected, a missing key. The game
// is loaded first because the option lookups near the end read what it declared.
TEST_F(ExtensionTest, CallbackTableSlots)
{
    GameDataBuilder game = GameWith({});
    game.extensions[0].options = {{"rate", "12.5", 1}, {"name", "box", 2}};
    ASSERT_TRUE(Load(game)) << Log();
    VXRunnerInterface table;
    // With all bytes set beforehand, a null Reserved31 proves that the fill wrote the slot.
    std::memset(&table, 0xFF, sizeof table);
    RunnerInterface_Fill(&table);
    EXPECT_EQ(table.Reserved31, nullptr);
    EXPECT_EQ(*table.AlwaysZero, 0);

    // Base64: the capacity must hold 4 * ceil(n / 3) + 4 characters.
    char out[16];
    std::memset(out, '#', sizeof out);
    // Four bytes need 4 * 2 + 4 = 12, so 11 is one short; the '#' must survive the refusal.
    EXPECT_FALSE(table.Base64Encode("abcd", 4, out, 11));
    EXPECT_EQ(out[0], '#');
    EXPECT_FALSE(table.Base64Encode("", 0, out, 3));
    EXPECT_TRUE(table.Base64Encode("abcd", 4, out, 12));
    EXPECT_STREQ(out, "YWJjZA==");

    ScriptVar reals;
    const double values[] = {1.5, 2.5, 3.5};
    table.CreateRealArray(&reals.Value(), 3, values);
    EXPECT_EQ(table.ArrayLength(&reals.Value()), 3);
    EXPECT_EQ(reals.Value().arr->ElementAt(2)->val, 3.5);
    const ScriptVar number(1.0);
    EXPECT_EQ(table.ArrayLength(&number.Value()), -1);

    ScriptVar object;
    table.StructCreate(&object.Value());
    table.StructAddReal(&object.Value(), "x", 4);
    table.StructAddString(&object.Value(), "label", "hi");
    table.StructAddBool(&object.Value(), "on", true);
    const char* names[2] = {};
    int32_t room = 2;
    // The return value counts all three members, while room stays at the two that fit in names.
    EXPECT_EQ(table.StructGetKeys(&object.Value(), names, &room), 3);
    EXPECT_EQ(room, 2);
    ASSERT_NE(table.StructGetMember(&object.Value(), "x"), nullptr);
    EXPECT_EQ(table.StructGetMember(&object.Value(), "x")->val, 4);
    EXPECT_EQ(table.StructGetMember(&object.Value(), "absent"), nullptr);

    EXPECT_STREQ(table.ExtensionOptionString("vxt", "name"), "box");
    EXPECT_EQ(table.ExtensionOptionReal("vxt", "rate"), 12.5);
    EXPECT_EQ(table.ExtensionOptionReal("vxt", "missing"), 0);
    // An unknown extension gives an empty string; EXPECT_STREQ would fail on null.
    EXPECT_STREQ(table.ExtensionOptionString("nothing", "name"), "");

    void* lock = table.LockCreate("ExtensionLock");
    table.LockTake(lock);
    table.LockRelease(lock);
    table.LockDestroy(lock);

    int id = -1;
    EXPECT_TRUE(table.FunctionFind("script_exists", &id));
    EXPECT_GE(id, 0);
    s_errors.clear();
    table.DsMapClear(3);
    EXPECT_EQ(s_errors, (std::vector<std::string>{"Data structure with index does not exist."}));
}
