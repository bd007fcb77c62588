// What the game draws, read back from the screen under the offscreen
// video driver: the login room's first frame (the logo in its colour, the
// buttons with their white captions) and the notice box's text on the GUI
// layer. The view shows the 400 x 252 room on the 1200 x 756 window, three
// screen pixels to a room pixel.
//
// The text adaptor `lettering` belongs to the text renderer library; while
// the game file binds none, the test binds a stand-in that draws the chain
// with the built-in font, so the notice box's call is what is checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

#include "Game_Fixture.h"
#include "draw/Draw_Frame.h"
#include "draw/Font_Table.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Text.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "platform/Platform_Window.h"
#include "script/Builtin_Table.h"
#include "script/Compiled_Api.h"
#include "script/Script_Static.h"
#include "script/Variable_Global.h"
#include "sprite/GR_Texture.h"
#include "sprite/TextureLoadManager.h"

namespace {

constexpr int kWidth = 1200, kHeight = 756, kScale = 3;
constexpr int32_t kObjNotificationWindow = 69;

CompiledBuiltin b_newObject{"@@NewObject@@"};
CompiledBuiltin b_draw_set_colour{"draw_set_colour"};
CompiledBuiltin b_draw_set_halign{"draw_set_halign"};
CompiledBuiltin b_draw_set_valign{"draw_set_valign"};
CompiledBuiltin b_draw_text_transformed{"draw_text_transformed"};
CompiledVariable v_lettering{"lettering"};
CompiledVariable v_text{"__string"};
CompiledVariable v_colour{"__color"};
CompiledVariable v_scale{"__fontScale"};
CompiledVariable v_h{"__hAlign"};
CompiledVariable v_v{"__vAlign"};
CompiledVariable v_base_format{"base_format"};
CompiledVariable v_scaleMethod{"scale"};
CompiledVariable v_align{"align"};
CompiledVariable v_draw{"draw"};
constinit CompiledString s_text{"__string"};


// self as a value, which the adaptor's settings return for chaining.
ScriptVar SelfValue(VXObjectBase* self)
{
    RValue v = RValue_Undefined();
    v.obj = self;
    v.kind = VALUE_OBJECT;
    return ScriptVar(v);
}

}  // namespace

// The stand-in adaptor: each setting stored on the struct, draw with the
// built-in font.
COMPILED_FUNCTION(dvl_Script_test_lettering_base_format)
{
    CompiledFrame frame(dvl_Script_test_lettering_base_format_entry, self, result, argc, args);
    Compiled_SetMember(self, v_colour, ScriptVar(frame.Arg(1)));
    return frame.Return(SelfValue(self));
}

COMPILED_FUNCTION(dvl_Script_test_lettering_scale)
{
    CompiledFrame frame(dvl_Script_test_lettering_scale_entry, self, result, argc, args);
    Compiled_SetMember(self, v_scale, ScriptVar(frame.Arg(0)));
    return frame.Return(SelfValue(self));
}

COMPILED_FUNCTION(dvl_Script_test_lettering_align)
{
    CompiledFrame frame(dvl_Script_test_lettering_align_entry, self, result, argc, args);
    Compiled_SetMember(self, v_h, ScriptVar(frame.Arg(0)));
    Compiled_SetMember(self, v_v, ScriptVar(frame.Arg(1)));
    return frame.Return(SelfValue(self));
}

COMPILED_FUNCTION(dvl_Script_test_lettering_draw)
{
    CompiledFrame frame(dvl_Script_test_lettering_draw_entry, self, result, argc, args);
    Compiled_CallBuiltin(b_draw_set_colour, self, other, Compiled_GetMember(self, v_colour));
    Compiled_CallBuiltin(b_draw_set_halign, self, other, Compiled_GetMember(self, v_h));
    Compiled_CallBuiltin(b_draw_set_valign, self, other, Compiled_GetMember(self, v_v));
    const ScriptVar scale = Compiled_GetMember(self, v_scale);
    Compiled_CallBuiltin(b_draw_text_transformed, self, other, ScriptVar(frame.Arg(0)), ScriptVar(frame.Arg(1)),
                         Compiled_GetMember(self, v_text), scale, scale, ScriptVar(0.0));
    Compiled_CallBuiltin(b_draw_set_halign, self, other, ScriptVar(0.0));
    Compiled_CallBuiltin(b_draw_set_valign, self, other, ScriptVar(0.0));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_test_lettering)
{
    CompiledFrame frame(dvl_Script_test_lettering_entry, self, result, argc, args);
    ScriptVar adaptor = Compiled_CallBuiltin(b_newObject, self, other, s_text, ScriptVar(frame.Arg(0)));
    VXObjectBase* object = RValue_AsObject(&adaptor.Value());
    const std::pair<const CompiledVariable*, CompiledFunction> methods[] = {
        {&v_base_format, dvl_Script_test_lettering_base_format},
        {&v_scaleMethod, dvl_Script_test_lettering_scale},
        {&v_align, dvl_Script_test_lettering_align},
        {&v_draw, dvl_Script_test_lettering_draw}};
    for (const auto& [name, function] : methods) {
        ScriptVar method;
        Method_Create(&method.Value(), function, object);
        Compiled_SetMember(object, *name, method);
    }
    return frame.Return(adaptor);
}

namespace {

class GamePicturesTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        PlatformWindowDesc desc;
        desc.width = kWidth;
        desc.height = kHeight;
        ASSERT_TRUE(Platform_WindowCreate(desc)) << Platform_LastError();
        ASSERT_TRUE(Graphics_Init(kWidth, kHeight, 0));
        GR_Draw_Init();
    }
    void TearDown() override
    {
        RoomGame_ResetDrawing();
        GR_Text_Shutdown();
        Font_Shutdown();
        GameTest::TearDown();
        Graphics_Shutdown();
        GR_Texture_FreeAll();
        Platform_VideoQuit();
    }

    // Draws one frame (after its step) and keeps the screen.
    void DrawFrame()
    {
        ASSERT_TRUE(Graphics_StartFrame());
        TextureLoadManager_Get()->Update();
        ASSERT_TRUE(Frame());
        Draw_Frame();
        m_screen = Graphics_GetTextureData(Graphics_GetScreenTarget(), 0, 0, kWidth, kHeight);
        Graphics_EndDeviceFrame();
        ASSERT_EQ(m_screen.size(), size_t(kWidth) * kHeight * 4);
    }
    const uint8_t* Pixel(int x, int y) const { return &m_screen[(size_t(y) * kWidth + size_t(x)) * 4]; }
    // Pixels of the screen rectangle (room units) whose colour is near
    // (r, g, b).
    int Count(int left, int top, int right, int bottom, int r, int g, int b, int tolerance) const
    {
        int n = 0;
        for (int y = top * kScale; y < bottom * kScale; ++y)
            for (int x = left * kScale; x < right * kScale; ++x) {
                const uint8_t* p = Pixel(x, y);
                if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
                    std::abs(p[2] - b) <= tolerance)
                    ++n;
            }
        return n;
    }

    std::vector<uint8_t> m_screen;
};

TEST_F(GamePicturesTest, LoginRoomShowsTheLogoAndTheCaptionedButtons)
{
    ASSERT_TRUE(StartGame()) << Log();
    DrawFrame();
    // The logo at (200, 40), 200 x 56 about its centre: its fill left of
    // its label.
    const uint8_t* logo = Pixel(110 * kScale, 20 * kScale);
    EXPECT_NEAR(logo[0], 212, 2);
    EXPECT_NEAR(logo[1], 160, 2);
    EXPECT_NEAR(logo[2], 23, 2);
    // The login button at (200, 160), 90 x 20 about its centre: blue with
    // white caption pixels; outside it the room's colour.
    EXPECT_GT(Count(156, 151, 244, 169, 46, 111, 216, 3), 1000);
    EXPECT_GT(Count(156, 151, 244, 169, 255, 255, 255, 24), 40);
    EXPECT_GT(Count(156, 186 - 9, 244, 186 + 9, 255, 255, 255, 24), 40);  // to the registration room
    EXPECT_EQ(Count(10, 100, 60, 140, 255, 255, 255, 24), 0);
}

TEST_F(GamePicturesTest, NoticeBoxDrawsItsTextWhiteAtItsPointAndNothingWhenEmpty)
{
    ASSERT_TRUE(StartGame()) << Log();
    if (Compiled_GetGlobal(v_lettering).Kind() == VALUE_UNDEFINED) {
        ScriptVar method;
        Method_Create(&method.Value(), dvl_Script_test_lettering, Variable_GlobalObject());
        Compiled_SetGlobal(v_lettering, method);
    }
    const ScriptVar notice =
        CallBuiltin("instance_create_depth", {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(-1000.0),
                                       ScriptVar(double(kObjNotificationWindow))});
    DrawFrame();
    // Around (200, 126) of the GUI layer: no white while the text is empty.
    EXPECT_EQ(Count(150, 116, 250, 136, 255, 255, 255, 24), 0);

    CallBuiltin("variable_instance_set", {notice, ScriptVar("txt"), ScriptVar("Connecting")});
    DrawFrame();
    const int white = Count(150, 116, 250, 136, 255, 255, 255, 24);
    EXPECT_GT(white, 20);
    // Centred: as much of it left of the point as right of it.
    const int left = Count(150, 116, 200, 136, 255, 255, 255, 24);
    EXPECT_GT(left, white / 4);
    EXPECT_LT(left, white * 3 / 4);
    EXPECT_EQ(Count(150, 60, 250, 100, 255, 255, 255, 24), 0);
}

}  // namespace
