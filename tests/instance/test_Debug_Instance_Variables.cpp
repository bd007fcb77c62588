// The debugger's instance-variables section: builtin fields in their order
// and types with the defaults of an instance that never used a path, a
// timeline or physics, the bounding box brought up to date, the layer field
// only in games with layers, and own variables by name until the game
// description has named them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Collision_World.h"
#include "data/Game_File.h"
#include "debug/Debug_GameData.h"
#include "debug/Debug_Instance_Variables.h"
#include "debug/Debug_Link.h"
#include "instance/Builtin_Variable_Values.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Object_Table.h"
#include "script/Builtin_Variables.h"
#include "script/IBuffer.h"
#include "script/Variable_Names.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kScore = 100001, kLate = 100002;
// Fields 1 to 79 are four bytes each.
constexpr size_t kBuiltinBytes = 316;

Bytes Written(IBuffer& buffer) { return Bytes(buffer.Data(), buffer.Data() + buffer.Position()); }
Bytes Word(uint32_t w) { return Bytes{uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)}; }
Bytes Float(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return Word(w);
}
// The four bytes of field n (numbered from 1).
Bytes FieldAt(const Bytes& section, int n)
{
    const size_t at = size_t(n - 1) * 4;
    return Bytes(section.begin() + long(at), section.begin() + long(at) + 4);
}

class DebugInstanceVariablesTest : public CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        Variable_BuiltIn_SetRegistrars(Variable_BuiltIn_InitInstance, nullptr);
        Variable_BuiltIn_Init();
        Variable_InitTables(0, 16);
        Variable_AddName("score", kScore);
        m_layerMode = g_GameFile.version2;
        g_GameFile.version2 = false;
        Debug_DescribedVariableLimit() = 0;
    }
    void TearDown() override
    {
        Debug_DescribedVariableLimit() = 0;
        g_GameFile.version2 = m_layerMode;
        CollisionWorld::TearDown();
        Variable_FreeTables();
        Variable_BuiltIn_Free();
        Variable_BuiltIn_SetRegistrars(nullptr, nullptr);
    }
    static Bytes Section(CInstance* instance)
    {
        IBuffer buffer(512, BUFFER_GROW, 1);
        Debug_WriteInstanceVariables(&buffer, instance);
        return Written(buffer);
    }
    static Bytes Members(CInstance* instance)
    {
        IBuffer buffer(64, BUFFER_GROW, 1);
        Debug_WriteInstanceMembers(&buffer, instance, true);
        return Written(buffer);
    }
    bool m_layerMode = false;
};

TEST_F(DebugInstanceVariablesTest, FieldsInOrderWithTheDefaultsOfAPlainInstance)
{
    const int32_t square = AddObject(AddSprite(0, 16, 8));
    CInstance* plain = Add(10, 20, square);
    plain->SetImageXScale(2);
    plain->alarm[1] = 30;
    const Bytes section = Section(plain);
    // No layer field: the sequence value (undefined) and the empty own
    // variables follow timeline_loop.
    ASSERT_EQ(section.size(), kBuiltinBytes + 4 + 4);
    const struct {
        int field;
        const char* name;
        Bytes bytes;
    } fields[] = {
        {1, "id", Word(uint32_t(plain->id))},
        {2, "object_index", Word(uint32_t(square))},
        {3, "x", Float(10)},
        {4, "y", Float(20)},
        {8, "gravity_direction", Float(270)},
        {14, "sprite_index", Word(uint32_t(plain->spriteIndex))},
        {15, "image_alpha", Float(1)},
        {17, "image_blend", Word(0xFFFFFF)},
        {19, "image_number", Word(1)},
        {21, "image_xscale", Float(2)},
        {23, "alarm[0]", Word(0xFFFFFFFF)},
        {24, "alarm[1]", Word(30)},
        {34, "alarm[11]", Word(0xFFFFFFFF)},
        {35, "path_index", Word(0xFFFFFFFF)},
        {36, "path_position", Float(0)},
        {38, "path_endaction", Word(0)},
        {39, "path_scale", Bytes{0x00, 0x00, 0x80, 0x3F}},
        {42, "xstart", Float(10)},
        {47, "mask_index", Word(0xFFFFFFFF)},
        {53, "sprite_width", Float(32)},
        {54, "sprite_height", Float(8)},
        {75, "timeline_index", Word(0xFFFFFFFF)},
        {76, "timeline_running", Word(0)},
        {77, "timeline_speed", Bytes{0x00, 0x00, 0x80, 0xBF}},
        {78, "timeline_position", Bytes{0x00, 0x00, 0x80, 0xBF}},
    };
    for (const auto& f : fields) EXPECT_EQ(FieldAt(section, f.field), f.bytes) << f.name;
    // No physics body: fields 57 to 74 are 72 zero bytes.
    EXPECT_EQ(Bytes(section.begin() + 56 * 4, section.begin() + 74 * 4), Bytes(72, 0));
    EXPECT_EQ(Bytes(section.begin() + long(kBuiltinBytes), section.end()), Bytes({5, 0, 0, 0, 0, 0, 0, 0}));

    // A sprite that does not exist: no frames and no sprite measures.
    CInstance* bare = Add(0, 0, AddObject(-1));
    const Bytes noSprite = Section(bare);
    EXPECT_EQ(FieldAt(noSprite, 19), Word(0));
    EXPECT_EQ(Bytes(noSprite.begin() + 52 * 4, noSprite.begin() + 56 * 4), Bytes(16, 0));

    // In a game with layers the layer field (-1: on none) comes before the
    // sequence value.
    g_GameFile.version2 = true;
    const Bytes layered = Section(plain);
    ASSERT_EQ(layered.size(), kBuiltinBytes + 4 + 4 + 4);
    EXPECT_EQ(FieldAt(layered, 80), Float(-1));
    EXPECT_EQ(FieldAt(layered, 81), Word(5));
}

TEST_F(DebugInstanceVariablesTest, AnOutOfDateBoundingBoxIsRecomputedFirst)
{
    CInstance* box = Add(0, 0, AddObject(AddSprite(0, 16, 16)));
    box->SetPosition(50, 60);
    ASSERT_TRUE(box->Has(INSTANCE_BBOX_DIRTY));
    const Bytes section = Section(box);
    EXPECT_FALSE(box->Has(INSTANCE_BBOX_DIRTY));
    // top, bottom, left, right: the box as recomputed.
    EXPECT_EQ(FieldAt(section, 49), Float(box->bboxTop));
    EXPECT_EQ(FieldAt(section, 50), Float(box->bboxBottom));
    EXPECT_EQ(FieldAt(section, 51), Float(box->bboxLeft));
    EXPECT_EQ(FieldAt(section, 52), Float(box->bboxRight));
    EXPECT_EQ(box->bboxTop, 60.0f);
    EXPECT_EQ(box->bboxLeft, 50.0f);
}

// Own variables go by name until the description has named them, by id
// afterwards, and by name again for names added since; a member that was
// made but never assigned is neither written nor counted.
TEST_F(DebugInstanceVariablesTest, OwnVariablesByNameUntilDescribed)
{
    CInstance* holder = Add(0, 0, AddObject(-1));
    EXPECT_EQ(Members(holder), Word(0));
    holder->SlotAt(kScore)->InitReal(3);
    holder->SlotAt(kLate);  // made, unset

    const Bytes three = Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x40});  // kind 0, then 3.0
    Bytes byName = Word(1);
    for (const Bytes& part : {Word(0xFFFFFFFF), Word(6), Bytes{'s', 'c', 'o', 'r', 'e', 0}, three})
        byName.insert(byName.end(), part.begin(), part.end());
    EXPECT_EQ(Members(holder), byName);

    // Writing the description's names (here "score") names them for good.
    IBuffer description(256, BUFFER_GROW, 1);
    Debug_WriteFunctionNames(&description);
    EXPECT_EQ(Debug_DescribedVariableLimit(), kScore + 1);
    Bytes byId = Word(1);
    for (const Bytes& part : {Word(uint32_t(kScore)), three})
        byId.insert(byId.end(), part.begin(), part.end());
    EXPECT_EQ(Members(holder), byId);

    // A name added later goes by name.
    Variable_AddName("late", kLate);
    holder->SlotAt(kScore)->kind = VALUE_UNSET;
    holder->SlotAt(kLate)->InitReal(3);
    Bytes late = Word(1);
    for (const Bytes& part : {Word(0xFFFFFFFF), Word(5), Bytes{'l', 'a', 't', 'e', 0}, three})
        late.insert(late.end(), part.begin(), part.end());
    EXPECT_EQ(Members(holder), late);

    // Command 7 finds the instance by id and gives its whole section.
    Bytes packet = Word(1);
    const Bytes id = Word(uint32_t(holder->id));
    packet.insert(packet.end(), id.begin(), id.end());
    IBuffer in(packet.data(), int32_t(packet.size()), BUFFER_FIXED, 1, false);
    IBuffer reply(512, BUFFER_GROW, 1);
    Debug_ReadCommand(7, &reply, &in);
    Bytes expected = Word(1);
    for (const Bytes& part : {id, Word(1), Section(holder)}) expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(Written(reply), expected);
}

}  // namespace
