// A rollback game's input: definitions (order, widths, the messages of bad
// members), this machine's keys packed into a player's bytes and read back
// with their edges over committed frames, the out-of-range player, mock
// definitions read live in a sync test, and the builtins' refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Rollback_Fixture.h"
#include "io/Gamepad_Slots.h"
#include "io/IO_WindowInput.h"
#include "rollback/Rollback_Builtins.h"
#include "rollback/Rollback_Input.h"
#include "rollback/Rollback_SessionState.h"
#include "rollback/Rollback_State.h"
#include "run/Window_Mapping.h"
#include "script/Builtin_Table.h"
#include "script/VXObjectBase.h"

namespace {

class InputTest : public RollbackTest {
protected:
    void SetUp() override
    {
        RollbackTest::SetUp();
        int id = -1;
        if (!Function_Find("rollback_create_game", &id)) Function_Multiplayer_Init();
        IO_ResetAll();
        IO_UpdateKeyboardMouse();  // the first update drops what came before it
    }
    void TearDown() override
    {
        Rollback_ResetSessionState();
        RollbackInput_Reset();
        IO_ResetAll();
        RollbackTest::TearDown();
    }
    // Defines from {label: code or [codes]}; the console's text.
    static std::string Define(std::vector<std::pair<const char*, RValue>> members)
    {
        VXObjectBase* definition = NewStruct();
        for (auto& [label, value] : members) Set(definition, label, value);
        testing::internal::CaptureStdout();
        RollbackInput_Define(definition);
        return testing::internal::GetCapturedStdout();
    }
    static std::vector<int32_t> Codes()
    {
        std::vector<int32_t> codes;
        for (const InputDefinition& d : RollbackInput_Definitions()) codes.push_back(d.keycode);
        return codes;
    }
    // Player's bytes of the frame: this machine's packed input.
    static void Frame(int32_t player)
    {
        int32_t size = 0, local = 0;
        uint8_t* block = RollbackInput_GetFrameBlock(&size);
        const uint8_t* bytes = RollbackInput_PollLocal(&local);
        std::fill(block, block + size, 0);
        for (int32_t i = 0; i < local; ++i) block[player * local + i] = bytes[i];
        RollbackInput_CommitFrame();
    }
    static double Read(const RValue& input, const char* name)
    {
        const RValue* v = Member(input.obj, name);
        return v ? v->AsReal() : -999;
    }
    static void Key(int vk, bool down)
    {
        if (down) IO_OnKeyDown(vk, false);
        else IO_OnKeyUp(vk);
        IO_UpdateKeyboardMouse();
    }
};

TEST_F(InputTest, DefinitionsAreSortedByCodeAndSizedByTheirWidths)
{
    const std::string console = Define({{"jump", Real(32)}, {"left", Array({Real(37), Real(65)})}});
    EXPECT_EQ(Codes(), (std::vector<int32_t>{32, 37, 65}));
    EXPECT_EQ(RollbackInput_GetInputSize(), 1);
    EXPECT_NE(console.find("Pushing 'left' with keycode '65' to input definition, size "), std::string::npos) << console;
    EXPECT_TRUE(errors.empty());

    // Widths: analogue button 8, axis 9, room mouse 32, window mouse 14.
    Define({{"b", Real(32775)}, {"ax", Real(32785)}, {"mx", Real(40960)}, {"wx", Real(40962)}, {"k", Real(90)}});
    EXPECT_EQ(RollbackInput_GetInputSize(), (8 + 9 + 32 + 14 + 1 + 7) / 8);

    // Bad members are reported and passed over; a duplicate is reported and
    // kept; an empty struct leaves the definition in force.
    errors.clear();
    Define({{"name", Str("x")}, {"list", Array({Real(40), Str("y")})}, {"again", Real(40)}});
    EXPECT_EQ(Codes(), (std::vector<int32_t>{40, 40}));
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("is not a real value or array of reals."), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("is not a real value or array of reals."), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("Input definition contains constant 40 twice which is not allowed."), std::string::npos);
    // So does one with a member map that holds nothing (its members all
    // went, or it came from the pool with the emptied map it kept).
    VXObjectBase* emptied = NewStruct();
    emptied->CreateMemberMap();
    for (VXObjectBase* empty : {NewStruct(), emptied}) {
        errors.clear();
        RollbackInput_Define(empty);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("Empty input definition."), std::string::npos);
        EXPECT_EQ(Codes(), (std::vector<int32_t>{40, 40}));
    }

    // Wider than the 240 bits a player's input may hold: refused.
    errors.clear();
    std::vector<RValue> wide;
    for (int i = 0; i < 8; ++i) wide.push_back(Real(40960));
    Define({{"m", Array(wide)}});
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("Input definition is larger than 240 bits."), std::string::npos);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{40, 40}));

    // A definition whose members were all rejected is empty: the game
    // starts on the twelve default keys, "space" in bit 0.
    Define({{"name", Str("x")}});
    EXPECT_EQ(RollbackInput_GetInputSize(), 0);
    RollbackInput_EnsureDefault();
    EXPECT_EQ(RollbackInput_GetInputSize(), 2);
    EXPECT_EQ(RollbackInput_Definitions().front().label, "space");
}

TEST_F(InputTest, KeysArePackedAndReadBackWithTheirEdges)
{
    Define({{"jump", Real(32)}, {"left", Array({Real(37), Real(65)})}, {"ax", Real(32785)}, {"wx", Real(40962)}});
    RollbackInput_SetPlayerCount(2);
    ASSERT_EQ(RollbackInput_GetInputSize(), (3 + 9 + 14 + 7) / 8);

    // A alone held: "left" (65) is on, "jump" off; the axis with no pad
    // reads -1; the window x keeps its low 14 bits.
    Key(65, true);
    IO_OnMouseMove(16384 + 5, 7);
    IO_UpdateKeyboardMouse();
    int32_t size = 0;
    const uint8_t* bytes = RollbackInput_PollLocal(&size);
    ASSERT_EQ(size, 4);
    EXPECT_EQ(bytes[0] & 0x7, 0x4) << "bits 0, 1, 2: codes 32, 37, 65";
    Frame(1);
    RValue input = RollbackInput_GetPlayerInput(1, false);
    EXPECT_EQ(Read(input, "left"), 1);
    EXPECT_EQ(Read(input, "left_pressed"), 1);
    EXPECT_EQ(Read(input, "left_released"), 0);
    EXPECT_EQ(Read(input, "jump"), 0);
    EXPECT_EQ(Read(input, "ax"), -1);
    EXPECT_EQ(Read(input, "wx"), 5);
    EXPECT_EQ(Member(input.obj, "ax_pressed"), nullptr) << "analogue fields have no edges";
    // A bare struct, not a plain one of class "Object": no prototype.
    EXPECT_EQ(input.obj->prototype, nullptr);
    EXPECT_EQ(input.obj->className, nullptr);
    RValue_Release(&input);

    // Held a second frame: no edge; let go: released for one frame.
    Frame(1);
    input = RollbackInput_GetPlayerInput(1, false);
    EXPECT_EQ(Read(input, "left"), 1);
    EXPECT_EQ(Read(input, "left_pressed"), 0);
    RValue_Release(&input);
    Key(65, false);
    Frame(1);
    input = RollbackInput_GetPlayerInput(1, false);
    EXPECT_EQ(Read(input, "left"), 0);
    EXPECT_EQ(Read(input, "left_released"), 1);
    RValue_Release(&input);
    // A frame loaded again (the previous block as it was saved) gives the
    // same edge when it is run again.
    const std::vector<uint8_t> saved = RollbackInput_GetPreviousBlock().bytes;
    Frame(1);
    RollbackInput_GetPreviousBlock().bytes = saved;
    Frame(1);
    input = RollbackInput_GetPlayerInput(1, false);
    EXPECT_EQ(Read(input, "left_released"), 0);
    RValue_Release(&input);

    // Player 0's bytes stayed zero; player 2 is outside the game.
    input = RollbackInput_GetPlayerInput(0, false);
    EXPECT_EQ(Read(input, "left"), 0);
    RValue_Release(&input);
    errors.clear();
    input = RollbackInput_GetPlayerInput(2, false);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Input player_id 2 is out of range."), std::string::npos);
    EXPECT_EQ(Member(input.obj, "left"), nullptr);
    RValue_Release(&input);
}

// One pad in the first slot, its values set directly.
class NoDevices final : public GamepadBackend {
public:
    bool Running() override { return true; }
    std::vector<PlatformGamepadDevice> Scan(bool) override { return {}; }
    bool ReadXInput(int32_t, PlatformXInputState*) override { return false; }
    bool ReadRaw(int32_t, PlatformRawState*) override { return false; }
    void Rumble(int32_t, float, float) override {}
};

TEST_F(InputTest, AnalogueAndMouseFieldsPackMostSignificantBitFirst)
{
    NoDevices backend;
    Gamepad_SetBackend(&backend);
    Gamepad_InitSlots(false);
    CGamepad* pad = Gamepad_Slot(0);
    ASSERT_NE(pad, nullptr);
    // Sorted: button 32775 (8 bits), axis 32785 (9), room x (32), window x (14).
    Define({{"ax", Real(32785)}, {"b", Real(32775)}, {"wx", Real(40962)}, {"mx", Real(40960)}});
    ASSERT_EQ(RollbackInput_GetInputSize(), 8);
    RollbackInput_SetPlayerCount(1);
    const struct {
        float axis, button;
        int windowX;
        double axisBack, buttonBack, windowBack;
    } cases[] = {
        {-1.0f, 0.5f, -1, -1.0, 0.5, 16383},
        {0.0f, 0.0f, 16384, 0.0, 0.0, 0},
        {1.0f, 1.0f, 100, 1.0, 1.0, 100},
    };
    for (const auto& c : cases) {
        float buttons[16] = {};
        float axes[4] = {};
        buttons[Gamepad_MapButton(0, 32775)] = c.button;
        axes[Gamepad_MapAxis(0, 32785)] = c.axis;
        pad->Update(buttons, axes);
        IO_OnMouseMove(c.windowX, 7);
        IO_UpdateKeyboardMouse();
        Frame(0);
        RValue input = RollbackInput_GetPlayerInput(0, false);
        EXPECT_EQ(Read(input, "ax"), c.axisBack) << c.axis;
        EXPECT_EQ(Read(input, "b"), c.buttonBack) << c.button;
        EXPECT_EQ(Read(input, "wx"), c.windowBack) << c.windowX;
        int32_t roomX = 0, roomY = 0;
        Window_ToRoomPosition(c.windowX, 0, &roomX, &roomY);
        if (c.windowX < 0) {
            EXPECT_LT(roomX, 0) << "the room field is signed";
        }
        EXPECT_EQ(Read(input, "mx"), roomX) << c.windowX;
        RValue_Release(&input);
    }
    // 0.5 packs to 125 = 0b01111101, its top bit in bit 0 of the block.
    float buttons[16] = {};
    buttons[Gamepad_MapButton(0, 32775)] = 0.5f;
    pad->Update(buttons, nullptr);
    int32_t size = 0;
    EXPECT_EQ(RollbackInput_PollLocal(&size)[0], 0xBE);

    // A mock entry reads the axis itself, not its 1/250 steps.
    VXObjectBase* mock = NewStruct();
    Set(mock, "ax", Real(32785));
    testing::internal::CaptureStdout();
    RollbackInput_DefineMock(0, mock);
    testing::internal::GetCapturedStdout();
    float axes[4] = {};
    axes[Gamepad_MapAxis(0, 32785)] = 0.3f;
    pad->Update(buttons, axes);
    RValue input = RollbackInput_GetPlayerInput(0, true);
    EXPECT_EQ(Read(input, "ax"), double(0.3f));
    RValue_Release(&input);
    Gamepad_Shutdown();
    Gamepad_SetBackend(nullptr);
}

TEST_F(InputTest, AMockDefinitionReadsThisMachinesKeysLiveInASyncTest)
{
    Define({{"left", Real(37)}});
    VXObjectBase* mock = NewStruct();
    Set(mock, "left", Real(65));
    testing::internal::CaptureStdout();
    RollbackInput_DefineMock(1, mock);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "Pushing 'left' with keycode '65' to mock input definition for player_id 1."),
              std::string::npos);
    RollbackInput_SetPlayerCount(2);
    Frame(0);
    Key(65, true);
    RValue input = RollbackInput_GetPlayerInput(1, true);
    const RValue* left = Member(input.obj, "left");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->Kind(), VALUE_BOOL);
    EXPECT_EQ(left->AsReal(), 1);
    EXPECT_EQ(Read(input, "left_pressed"), 1);
    RValue_Release(&input);
    // Outside a sync test the packed input alone counts.
    input = RollbackInput_GetPlayerInput(1, false);
    EXPECT_EQ(Read(input, "left"), 0);
    RValue_Release(&input);
    // An empty mock definition is reported and changes nothing.
    errors.clear();
    RollbackInput_DefineMock(1, NewStruct());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Empty mock input definition for player_id 1."), std::string::npos);
}

TEST_F(InputTest, TheBuiltinsRefuseOutOfTurn)
{
    RValue result = RValue_Undefined();
    Call("rollback_get_input", {Real(0)}, &result);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Do not read player input before the game has started. Call to rollback_get_input()."),
              std::string::npos);
    // A null struct reference.
    EXPECT_EQ(result.Kind(), VALUE_OBJECT);
    EXPECT_EQ(result.obj, nullptr);
    Rollback_SessionState().gameCreated = true;
    VXObjectBase* definition = NewStruct();
    Set(definition, "jump", Real(32));
    Call("rollback_define_input", {Obj(definition)});
    Call("rollback_define_mock_input", {Real(1), Obj(definition)});
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[1].find("rollback_define_input must be called before rollback_create_game and rollback_join_game."),
              std::string::npos);
    EXPECT_NE(errors[2].find("rollback_define_mock_input must be called before"), std::string::npos);
}

}  // namespace
