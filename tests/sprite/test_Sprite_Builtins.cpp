// The sprite builtins through the builtin table: queries of missing
// sprites, box modes, collision kinds, prefetching, and the nine-slice
// structs with their properties, messages and owners.
#include <string>
#include <vector>

#include "host/Console.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/RValue.h"
#include "script/Script_Hooks.h"
#include "script/Variable_Access.h"
#include "script/Variable_Names.h"
#include "sequence/Sequence_Model.h"
#include "sprite/Image_Files.h"
#include "sprite/Sprite_Builtins.h"
#include "sprite/Sprite_Fixture.h"
#include "sprite/Sprite_NineSlice.h"

namespace {

// Each test calls a builtin by its script name, as compiled script would, and then looks at the
// sprite or struct behind it. The fixture builds the function table anew and puts one bitmap
// sprite at index 0. What the builtins report is collected in two globals, errors in a list and
// console text in one growing string, so a test clears them before it compares them whole. Struct
// properties are read and written through the variable access functions, while the same object is
// watched through its C++ fields.
std::vector<std::string> g_errors;
std::string g_printed;

class SpriteBuiltinsTest : public SpriteTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the sprite added at the end of this method needs its
        // set-up. The function table is emptied before registration so that the names found come
        // from this registration alone.
        SpriteTest::SetUp();
        Variable_InitTables(0, 16);
        Function_Clear();
        Sprite_RegisterBuiltins();
        g_errors.clear();
        g_printed.clear();
        // The hooks are plain function pointers, so the lambdas can capture nothing and must write
        // to globals.
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { g_errors.emplace_back(message); });
        Console_Settings().overlayLogHook = [](const char* text) { g_printed += text; };
        // Sprite 0: a 4 x 4 bitmap sprite of two frames.
        std::vector<uint8_t> rgba(8 * 4 * 4, 255);
        // The strip is 8 x 4 pixels, 128 bytes, and two frames make each 4 x 4. The tests count on
        // this sprite being index 0 and the next one added being 1.
        auto* s = new CSprite();
        s->LoadFromPixels(rgba.data(), 8, 4, 2, 0, false, false, 0, 0, true);
        Sprite_Add(s);
    }
    void TearDown() override
    {
        // The hooks come off before the base teardown, so that anything reported while it runs
        // does not land in the collected text.
        Console_Settings().overlayLogHook = nullptr;
        Error_SetScriptHooks(nullptr, nullptr);
        SpriteTest::TearDown();
        Function_Clear();
        // Script objects go last: a nine-slice struct can be held by a sprite and by script at
        // once, so the structs stay in place while the base teardown runs.
        GCObjectTable_FreeAll();
    }
    // Finds the builtin by name and calls it with null for both object parameters. The result
    // starts as undefined, so a builtin that sets no result can be told from one that answers -1
    // or 0. References inside the arguments are not released here; that stays with the caller.
    static RValue Call(const char* name, std::vector<RValue> args)
    {
        int id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        const char* found;
        BuiltinFunction function;
        int count;
        Function_Get(id, &found, &function, &count);
        RValue result = RValue_Undefined();
        function(result, nullptr, nullptr, int(args.size()), args.data());
        return result;
    }
    static RValue Real(double d)
    {
        RValue v;
        v.InitReal(d);
        return v;
    }
    static double CallReal(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        return RValue_ToReal(&r);
    }
    // Without an index the property is read as a whole; with one, a single element of it is read.
    static double GetReal(VXObjectBase* o, const char* member, int32_t index = kNoArrayIndex)
    {
        RValue r = Get(o, member, index);
        return RValue_ToReal(&r);
    }
    static RValue Get(VXObjectBase* o, const char* member, int32_t index = kNoArrayIndex)
    {
        RValue out = RValue_Undefined();
        Variable_GetMember(o, Variable_FindName(member), index, &out, false, false);
        return out;
    }
    // Uses up the value: its reference is released after the write, so an array from Modes can be
    // passed in directly and must not be used again by the caller.
    static void Set(VXObjectBase* o, const char* member, RValue value, int32_t index = kNoArrayIndex)
    {
        Variable_SetMember(o, Variable_FindName(member), index, &value);
        RValue_ReleaseRefs(&value);
    }
    // Builds a script array of reals. The caller owns the reference, which Set releases when the
    // array is handed to it.
    static RValue Modes(std::vector<double> modes)
    {
        RValue v = RValue_Undefined();
        RefDynamicArrayOfRValue* array = RValue_InitArray(&v);
        RefArray_SetLength(array, int32_t(modes.size()));
        for (size_t i = 0; i < modes.size(); ++i) array->ElementAt(int32_t(i))->InitReal(modes[i]);
        return v;
    }
};

}  // namespace

TEST_F(SpriteBuiltinsTest, QueriesBoxesCollisionKindsAndPrefetching)
{
    EXPECT_EQ(CallReal("sprite_get_bbox_left", {Real(7)}), -1);
    // A fractional edge shows that the query hands back the stored float without rounding it.
    Sprite_Data(0)->bboxLeft = 3.5f;
    EXPECT_EQ(CallReal("sprite_get_bbox_left", {Real(0)}), 3.5);
    // Mode 3 and the current mode leave the sprite as it is.
    Sprite_Data(0)->bboxRight = 2.5f;
    // The 2.5 put in bboxRight is a marker: if either call worked the box out again from the
    // pixels, the marker would be overwritten.
    Call("sprite_set_bbox_mode", {Real(0), Real(3)});
    Call("sprite_set_bbox_mode", {Real(0), Real(0)});
    EXPECT_EQ(Sprite_Data(0)->bboxRight, 2.5f);
    // Kind 1 clears the precise flag; 0 and 2 set it.
    for (const auto& [kind, precise] : std::vector<std::pair<double, int32_t>>{{1, 0}, {0, 1}, {2, 1}}) {
        // Only the eighth argument, the kind, changes between rounds. Kind 1 comes first and must
        // leave collisionKind other than 1, then 0 and 2 must both bring it to 1.
        Call("sprite_collision_mask", {Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(0), Real(kind),
                                       Real(0)});
        EXPECT_EQ(Sprite_Data(0)->collisionKind == 1, precise == 1) << kind;
    }
    // The result is 0 for a missing sprite and for a present one alike, so only the printed text
    // tells the two apart.
    EXPECT_EQ(CallReal("sprite_prefetch", {Real(7)}), 0);
    EXPECT_NE(g_printed.find("not found"), std::string::npos);
    EXPECT_EQ(CallReal("sprite_prefetch", {Real(0)}), 0);
}

// File names are read as text whatever their kind; a refused kind leaves
// the result as the caller set it; an empty array has no element block.
TEST_F(SpriteBuiltinsTest, NamesAsTextRefusedKindsAndEmptyIndexArrays)
{
    std::vector<uint8_t> rgba(2 * 2 * 4, 255);
    // The file is named just "5", with no extension, so the number 5 passed as the file name finds
    // it only if it is turned into the text "5".
    WriteFileBytes(m_folder + "5", MakePNG_RGBA(2, 2, rgba));
    const double added = CallReal("sprite_add", {Real(5), Real(1), Real(0), Real(0), Real(0), Real(0)});
    ASSERT_EQ(added, 1);
    EXPECT_EQ(Sprite_Data(1)->frameCount, 1);

    // Changing the kind field alone is enough for the refusal; the sprite still has the pixels it
    // was loaded with.
    Sprite_Data(1)->kind = SPRITE_KIND_VECTOR;
    RValue duplicate = Call("sprite_duplicate", {Real(1)});
    // Undefined is what Call put there before the builtin ran. A missing sprite is answered
    // differently, with -1.
    EXPECT_EQ(duplicate.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(g_errors, std::vector<std::string>{"sprite_duplicate: not supported for vector sprites"});
    EXPECT_EQ(CallReal("sprite_duplicate", {Real(9)}), -1);

    for (const char* name : {"sprite_prefetch_multi", "sprite_flush_multi"}) {
        // Cleared in each round, because the text is compared as a whole and must hold this
        // builtin's message alone.
        g_printed.clear();
        RValue empty = RValue_Undefined();
        RValue_InitArray(&empty);
        EXPECT_EQ(CallReal(name, {empty}), -1) << name;
        EXPECT_EQ(g_printed, std::string(name) + ": array parameter invalid\n");
        RValue_ReleaseRefs(&empty);
    }
}

TEST_F(SpriteBuiltinsTest, NineSliceStructsReadAndWriteTheSpritesSettings)
{
    EXPECT_EQ(CallReal("sprite_get_nineslice", {Real(9)}), -1);
    EXPECT_NE(g_printed.find("Sprite id 9 not found\n"), std::string::npos);
    // A sprite without settings gets default ones, shared with the struct.
    RValue got = Call("sprite_get_nineslice", {Real(0)});
    ASSERT_EQ(got.Kind(), VALUE_OBJECT);
    VXObjectBase* o = got.obj;
    EXPECT_EQ(o->kind, kObjectKindNineSlice);
    EXPECT_STREQ(o->className, "NineSlice");
    CNineSliceData* n = Sprite_Data(0)->nineSlice;
    // The struct is the sprite's own settings object seen through its base class, not a copy. From
    // here on, n and o are two views of one object.
    ASSERT_EQ(static_cast<VXObjectBase*>(n), o);
    EXPECT_EQ(GetReal(o, "enabled"), 0);

    // Reset by hand, so that finding it true below proves that the property writes raised it.
    n->dirty = false;
    Set(o, "left", Real(3.9));
    Set(o, "enabled", Real(1));
    // The fraction is cut off, not rounded: 3.9 becomes 3.
    EXPECT_EQ(n->left, 3);
    EXPECT_TRUE(n->enabled);
    EXPECT_TRUE(n->dirty);
    EXPECT_EQ(GetReal(o, "left"), 3);

    // Whole arrays are checked, indexed writes are not.
    Set(o, "tilemode", Modes({1, 2, 9, 4, -1}));
    // Elements are checked one by one: 9 and -1 each fall back to 0, while the valid 1, 2 and 4
    // keep their places.
    EXPECT_EQ(std::vector<int32_t>(n->tileMode, n->tileMode + 5), (std::vector<int32_t>{1, 2, 0, 4, 0}));
    EXPECT_NE(g_printed.find("Invalid mode (9) passed to tilemode property in nineslice, defaulting to stretch "
                             "mode\n"),
              std::string::npos);
    Set(o, "tilemode", Real(7), 2);
    EXPECT_EQ(n->tileMode[2], 7);
    // Reading the whole property gives an array value whose reference the reader must release, as
    // is done below.
    RValue modes = Get(o, "tilemode");
    ASSERT_EQ(modes.Kind(), VALUE_ARRAY);
    EXPECT_EQ(modes.arr->Length(), 5);
    EXPECT_EQ(modes.arr->ElementAt(2)->val, 7);
    RValue_ReleaseRefs(&modes);
    EXPECT_EQ(GetReal(o, "tilemode", 3), 4);

    struct Case {
        void (*act)(VXObjectBase*);
        const char* message;
    };
    // Five elements make 0 to 4 the valid indices, so 5 is the first one past the end. -1 is
    // reported as an ordinary bad index, so kNoArrayIndex has to be some other value.
    const Case cases[] = {
        {[](VXObjectBase* p) { Set(p, "tilemode", Modes({1, 1})); },
         "Array passed to tilemode property is too small - should have 5 elements"},
        {[](VXObjectBase* p) { Set(p, "tilemode", Real(1), 5); },
         "trying to access index 5 from an array with 5 elements"},
        {[](VXObjectBase* p) { Get(p, "tilemode", -1); }, "trying to access index -1 from an array with 5 elements"},
        {[](VXObjectBase* p) { Get(p, "top", 0); }, "trying to index a property which is not an array"},
        {[](VXObjectBase* p) { Set(p, "enabled", Real(0), 1); }, "trying to index a property which is not an array"},
    };
    for (const Case& c : cases) {
        // Each access must report exactly one error, so the list starts empty for every case.
        g_errors.clear();
        c.act(o);
        ASSERT_EQ(g_errors.size(), 1u) << c.message;
        EXPECT_EQ(g_errors[0], c.message);
    }
    // The refused write of 0 at index 1 must not have reached the plain property, which still
    // holds the 1 set earlier.
    EXPECT_TRUE(n->enabled);
}

TEST_F(SpriteBuiltinsTest, NineSliceStructsAttachDetachAndOutliveTheirSprites)
{
    // An empty sprite will do, as only its slot and its nine-slice pointer are used.
    auto* second = new CSprite();
    const int32_t other = Sprite_Add(second);
    RValue made = Call("sprite_nineslice_create", {});
    ASSERT_EQ(made.Kind(), VALUE_OBJECT);
    RValue spriteIndex = Real(0), otherIndex = Real(other);
    // Both sprites point at the same struct, and holders counts the sprites that do so, here 2.
    Call("sprite_set_nineslice", {spriteIndex, made});
    Call("sprite_set_nineslice", {otherIndex, made});
    EXPECT_EQ(static_cast<VXObjectBase*>(Sprite_Data(0)->nineSlice), made.obj);
    EXPECT_EQ(static_cast<CNineSliceData*>(made.obj)->holders, 2);

    // -1 removes; the other sprite keeps the struct.
    Call("sprite_set_nineslice", {spriteIndex, Real(-1)});
    EXPECT_EQ(Sprite_Data(0)->nineSlice, nullptr);
    EXPECT_EQ(static_cast<VXObjectBase*>(Sprite_Data(other)->nineSlice), made.obj);
    // A number other than -1 only writes the message.
    Call("sprite_set_nineslice", {otherIndex, Real(5)});
    EXPECT_NE(g_printed.find("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice "
                             "object\n"),
              std::string::npos);
    EXPECT_EQ(static_cast<VXObjectBase*>(Sprite_Data(other)->nineSlice), made.obj);
    // A deleted sprite lets go; the struct stays the script's.
    Sprite_Delete(other);
    // The count went from 2 to 1 with the -1 call and to 0 with the deletion; the refused number
    // in between changed nothing. The struct is still in the object table and its properties can
    // still be read.
    EXPECT_EQ(static_cast<CNineSliceData*>(made.obj)->holders, 0);
    EXPECT_GE(made.obj->tableIndex, 0);
    EXPECT_EQ(GetReal(made.obj, "right"), 0);

    g_errors.clear();
    // Too few arguments are reported as errors, not as console text, so the messages are looked
    // for in g_errors.
    Call("sprite_get_nineslice", {});
    Call("sprite_set_nineslice", {spriteIndex});
    EXPECT_EQ(g_errors, (std::vector<std::string>{
                            "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument",
                            "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments"}));
}

// A sprite with a sequence of its own: the speed is set on both and read
// from the sequence, which the sprite's animation follows.
TEST_F(SpriteBuiltinsTest, SpeedsGoToTheSpritesOwnSequence)
{
    Call("sprite_set_speed", {Real(0), Real(12), Real(1)});
    EXPECT_EQ(CallReal("sprite_get_speed", {Real(0)}), 12);
    EXPECT_EQ(CallReal("sprite_get_speed_type", {Real(0)}), 1);
    // Speed 8 and type 0 differ from the sprite's 12 and 1, so the reads below show which of the
    // two places answered.
    auto* own = new CSequence();
    own->playbackSpeed = 8;
    own->playbackSpeedType = 0;
    Sequence_SetSpriteSequence(0, own);
    // The flag is set by hand, next to attaching the sequence, to bring the sprite into the state
    // of one that has its own.
    Sprite_Data(0)->hasSequence = true;
    EXPECT_EQ(CallReal("sprite_get_speed", {Real(0)}), 8);
    EXPECT_EQ(CallReal("sprite_get_speed_type", {Real(0)}), 0);
    Call("sprite_set_speed", {Real(0), Real(2.5), Real(1)});
    // 2.5 is exact in a float, so the stored values can be compared for equality.
    EXPECT_EQ(own->playbackSpeed, 2.5f);
    EXPECT_EQ(own->playbackSpeedType, 1);
    EXPECT_EQ(Sprite_Data(0)->playbackSpeed, 2.5f);
    EXPECT_EQ(CallReal("sprite_get_speed", {Real(0)}), 2.5);
    Sequence_SetSpriteSequence(0, nullptr);
    EXPECT_EQ(CallReal("sprite_get_speed", {Real(7)}), -1);
    EXPECT_NE(g_printed.find("Sprite id 7 not found\n"), std::string::npos);
}
