// A room drawn layer by layer, read back from the screen target: the
// nearer layer's instances cover the farther layer's, an invisible layer
// draws nothing, and a begin script runs before its layer with the
// layer-script instance as self.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoomGame_Fixture.h"
#include "draw/Draw_Frame.h"
#include "draw/GR_Draw.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "instance/CInstance.h"
#include "platform/Platform_Window.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "sprite/GR_Texture.h"

namespace {

class LayerDrawTest : public RoomGameTest {
protected:
    void SetUp() override
    {
        RoomGameTest::SetUp();
        PlatformWindowDesc desc;
        desc.width = 64;
        desc.height = 64;
        ASSERT_TRUE(Platform_WindowCreate(desc)) << Platform_LastError();
        ASSERT_TRUE(Graphics_Init(64, 64, 0));
    }
    void TearDown() override
    {
        RoomGame_ResetDrawing();
        Graphics_Shutdown();
        GR_Texture_FreeAll();
        Platform_VideoQuit();
        RoomGameTest::TearDown();
    }
};

// A draw event filling a square of 16 x 16 at the instance's x in a colour
// (blue-green-red).
EventHandler Square(uint32_t colour, std::vector<std::string>* log, std::string name)
{
    return [=](VXObjectBase* self) {
        log->push_back(name);
        const float x = Instance_Cast(self)->x;
        GR_Draw_SetColourDirect(int32_t(colour));
        GR_Draw_Rectangle(x, 8, x + 15, 23, false);
    };
}

TEST_F(LayerDrawTest, NearerLayersCoverFartherOnesAndScriptsRunAroundTheirLayer)
{
    GameDataBuilder game;
    for (const char* name : {"obj_back", "obj_front", "obj_hidden"}) {
        GameDataObject object;
        object.name = name;
        object.events.push_back({8, 0, EventName(name, 8, 0)});
        game.objects.push_back(object);
    }
    game.scripts.push_back({"scr_panel", "dvl_Script_scr_panel"});
    GameDataRoom room;
    room.name = "r0";
    room.width = room.height = 64;
    room.colour = 0x000000;
    // The back square at 8..23, the front one at 16..31 over it, the hidden
    // one at 40..55.
    int x = 0;
    for (const char* object : {"obj_back", "obj_front", "obj_hidden"}) {
        GameDataInstance i;
        i.x = x ? x : 8;
        i.object = object;
        room.instances.push_back(i);
        x = x ? 40 : 16;
    }
    auto layer = [](const char* name, int32_t id, int32_t depth, int32_t instance, bool visible) {
        GameDataLayer l;
        l.name = name;
        l.id = id;
        l.depth = depth;
        l.visible = visible;
        l.instances = {instance};
        return l;
    };
    room.layers = {layer("Front", 2, 0, 1, true), layer("Hidden", 3, -100, 2, false), layer("Back", 1, 100, 0, true)};
    game.rooms.push_back(room);

    VXObjectBase* scriptSelf = nullptr;
    int32_t scriptLayer = -2;
    std::map<std::string, EventHandler> handlers{
        {EventName("obj_back", 8, 0), Square(0x0000FF, &log, "back")},
        {EventName("obj_front", 8, 0), Square(0x00FF00, &log, "front")},
        {EventName("obj_hidden", 8, 0), Square(0xFF0000, &log, "hidden")},
        {"dvl_Script_scr_panel",
         [&](VXObjectBase* self) {
             log.push_back("panel");
             scriptSelf = self;
             scriptLayer = Layer_CurrentLayerId();
         }},
    };
    ASSERT_TRUE(Start(game, handlers)) << Log();
    CLayer* backLayer = CLayerManager::GetLayerFromName(Room_Current(), "Back");
    ASSERT_NE(backLayer, nullptr);
    RValue script = RValue_Undefined();
    script.InitReal(0);  // scr_panel
    backLayer->SetBeginScript(&script);

    ASSERT_TRUE(Graphics_StartFrame());
    Draw_Frame();
    // The begin script runs in every pass of the frame: Pre-Draw, Draw
    // Begin, Draw, Draw End, Post-Draw and the three GUI passes.
    EXPECT_EQ(Joined(), "panel panel panel back front panel panel panel panel panel");
    EXPECT_EQ(scriptSelf, Layer_ScriptInstance(false));
    ASSERT_NE(scriptSelf, nullptr);
    EXPECT_EQ(scriptLayer, 1);
    EXPECT_EQ(Layer_CurrentLayerId(), -1);
    // Outside the script the instance stands on no layer.
    EXPECT_FALSE(Layer_ScriptInstance(false)->Has(INSTANCE_ON_LAYER));

    D3DTexture* screen = Graphics_GetScreenTarget();
    auto pixel = [&](int x, int y) { return Graphics_GetTextureData(screen, x, y, 1, 1); };
    EXPECT_EQ(pixel(10, 16), (std::vector<uint8_t>{0xFF, 0, 0, 0xFF}));     // back alone: red
    EXPECT_EQ(pixel(20, 16), (std::vector<uint8_t>{0, 0xFF, 0, 0xFF}));     // front over back: green
    EXPECT_EQ(pixel(45, 16), (std::vector<uint8_t>{0, 0, 0, 0xFF}));        // the hidden layer: room colour
    Graphics_EndDeviceFrame();
}

}  // namespace
