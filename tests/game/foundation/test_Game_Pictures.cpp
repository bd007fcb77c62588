// What the game draws, read back from the screen under the offscreen
// video driver: the login room's first frame (the logo in its colour, the
// buttons with their white captions), the notice box's text on the GUI
// layer, and a fitted formatted text held inside its box. The view shows
// the 400 x 252 room on the 1200 x 756 window, three screen pixels to a
// room pixel.
//
// The notice box draws through the text library's `lettering` adaptor in
// the GUI_outline sprite font, markup included.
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
#include "graphics/VertexBuffer.h"
#include "platform/Platform_Window.h"
#include "script/Builtin_Table.h"
#include "script/Compiled_Api.h"
#include "script/Script_Static.h"
#include "script/Variable_Global.h"
#include "sprite/GR_Texture.h"
#include "sprite/TextureLoadManager.h"
#include "lettering/__LetteringSystem/Lettering.h"
#include "draw/GR_Surface.h"
#include "extension/Extension_Settings.h"
#include <filesystem>
#include "sprite/Image_Decode.h"
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

constexpr int kWidth = 1200, kHeight = 756, kScale = 3;
constexpr int32_t kObjNotificationWindow = 69;
CompiledVariable v_Draw{"Draw"};
CompiledVariable v_Bake{"Bake"};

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
        VertexBuffers_FreeAll();   // the baked texts' buffers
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
    // Only the notice box draws on the GUI layer: the login room's fields
    // and status panel are put away once the room has begun.
    void ClearLoginRoom()
    {
        DrawFrame();
        for (int32_t i = 0; i < 1000; ++i) {
            const ScriptVar n = CallBuiltin("object_get_name", {ScriptVar(double(i))});
            const std::string name = n.Kind() == VALUE_STRING ? n.Text() : "";
            if (name == "objInput" || name == "objOnline")
                CallBuiltin("instance_deactivate_object", {ScriptVar(double(i))});
        }
    }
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
    EXPECT_GT(Count(156, 151, 244, 169, 255, 255, 255, 24), 8);
    EXPECT_GT(Count(156, 186 - 9, 244, 186 + 9, 255, 255, 255, 24), 8);  // to the registration room
    EXPECT_EQ(Count(10, 100, 60, 140, 255, 255, 255, 24), 0);
}

TEST_F(GamePicturesTest, NoticeBoxDrawsItsTextWhiteAtItsPointAndNothingWhenEmpty)
{
    ASSERT_TRUE(StartGame()) << Log();
    ClearLoginRoom();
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

// Markup through the adaptor: the red run, the inline sprite (the entity's
// grey square) and the white run, left to right in that order.
TEST_F(GamePicturesTest, NoticeTextDrawsItsColourRunsAndInlineSpriteInOrder)
{
    ASSERT_TRUE(StartGame()) << Log();
    ClearLoginRoom();
    const ScriptVar notice =
        CallBuiltin("instance_create_depth", {ScriptVar(0.0), ScriptVar(0.0), ScriptVar(-1000.0),
                                       ScriptVar(double(kObjNotificationWindow))});
    CallBuiltin("variable_instance_set",
                {notice, ScriptVar("txt"), ScriptVar("[c_red]Red[/c] [spr_entity] white")});
    DrawFrame();
    auto meanX = [&](int r, int g, int b, int tolerance, int* count) {
        double sum = 0;
        *count = 0;
        for (int y = 100 * kScale; y < 152 * kScale; ++y)
            for (int x = 120 * kScale; x < 280 * kScale; ++x) {
                const uint8_t* p = Pixel(x, y);
                if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
                    std::abs(p[2] - b) <= tolerance) {
                    sum += x;
                    ++*count;
                }
            }
        return *count ? sum / *count : 0.0;
    };
    int red, grey, white;
    const double redX = meanX(255, 0, 0, 40, &red);
    const double greyX = meanX(200, 200, 200, 8, &grey);
    const double whiteX = meanX(255, 255, 255, 24, &white);
    EXPECT_GT(red, 10);
    EXPECT_GT(grey, 100);
    EXPECT_GT(white, 3);
    EXPECT_LT(redX, greyX);
    EXPECT_LT(greyX, whiteX);
    // Centred on the notice's point.
    EXPECT_LT(redX, 200 * kScale);
    EXPECT_GT(whiteX, 200 * kScale);
}


// A plain text at scale 1 and a formatted one at scale 1.5, drawn directly,
// then baked and drawn through the library's shaders beside: the same
// pixels within one step a channel, colour runs and alpha included.
//
// What the sampling allows at 1.5: glyph quads start on whole texels of the
// font's page at multiples of 1.5 pixels from the text's origin, so the
// centre of every third column and row (the second of each three) falls
// exactly on the border between two texels. Point sampling there may take
// either texel, and the batcher's quads (padded by a texel) and the baked
// ones (unpadded) interpolate to the border by different roundings. Such a
// pixel matches the direct draw at itself or at a neighbour across that
// border (the neighbours sample each texel unambiguously); every other
// pixel matches at itself.
TEST_F(GamePicturesTest, BakedTextsDrawAsTheirDirectForms)
{
    ASSERT_TRUE(StartGame()) << Log();
    constexpr int kW = 400, kH = 100;
    ASSERT_TRUE(Graphics_StartFrame());
    TextureLoadManager_Get()->Update();
    const ScriptVar surface = CallBuiltin("surface_create", {ScriptVar(2.0 * kW), ScriptVar(double(kH))});
    CallBuiltin("surface_set_target", {surface});
    CallBuiltin("draw_clear_alpha", {ScriptVar(0.0), ScriptVar(0.0)});
    VXObjectBase* g = Variable_GlobalObject();
    const ScriptVar font(*Global("GUI_outline"));
    const ScriptVar plain = Compiled_CallScript(dvl_Script_Lettering, g, g, ScriptVar("Plain 123 x"), ScriptVar(1.0),
                                                ScriptVar(1.0), font, ScriptVar(1.0));
    const ScriptVar formatted =
        Compiled_CallScript(dvl_Script_LetteringExt, g, g, ScriptVar("[c_red]Red[/c] and [c_lime]green\n[/c]two"),
                            ScriptVar(0.0), ScriptVar(0.0), font, ScriptVar(1.5));
    const auto draw = [&](const ScriptVar& handle, double x, double y, double colour, double alpha) {
        Compiled_CallMethod(Compiled_GetMember(handle, v_Draw), RValue_AsObject(&handle.Value()), g, ScriptVar(x),
                            ScriptVar(y), ScriptVar(colour), ScriptVar(alpha));
    };
    draw(plain, 100, 12, 0xFFFF00, 1);
    constexpr int kFormattedX = 10, kFormattedY = 22;
    draw(formatted, kFormattedX, kFormattedY, 0xFFFFFF, 0.6);
    for (const ScriptVar* handle : {&plain, &formatted})
        Compiled_CallMethod(Compiled_GetMember(*handle, v_Bake), RValue_AsObject(&handle->Value()), g);
    draw(plain, kW + 100, 12, 0xFFFF00, 1);
    draw(formatted, kW + kFormattedX, kFormattedY, 0xFFFFFF, 0.6);
    CallBuiltin("surface_reset_target", {});
    D3DTexture* texture = GR_Texture_GetGPUTexture(GR_Surface_GetTexture(surface.Int()));
    ASSERT_NE(texture, nullptr);
    const std::vector<uint8_t> left = Graphics_GetTextureData(texture, 0, 0, kW, kH);
    const std::vector<uint8_t> right = Graphics_GetTextureData(texture, kW, 0, kW, kH);
    Graphics_EndDeviceFrame();
    CallBuiltin("surface_free", {surface});
    ASSERT_EQ(left.size(), right.size());
    // Baked (x, y) against direct (x + dx, y + dy), within one step.
    const auto same = [&](int x, int y, int dx, int dy) {
        if (x + dx < 0 || x + dx >= kW || y + dy < 0 || y + dy >= kH) return false;
        const size_t b = (size_t(y) * kW + size_t(x)) * 4, d = (size_t(y + dy) * kW + size_t(x + dx)) * 4;
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(right[b + c]) - int(left[d + c])) > 1) return false;
        return true;
    };
    const auto onBorder = [](int at, int origin) { return (at - origin) % 3 == 1; };
    int lit = 0, red = 0, plainDiffering = 0, formattedDiffering = 0, onBorders = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const size_t i = (size_t(y) * kW + size_t(x)) * 4;
            if (left[i + 3] > 0) ++lit;
            if (left[i] > 100 && left[i + 1] < 30 && left[i + 3] > 50) ++red;
            if (same(x, y, 0, 0)) continue;
            if (y < 20) {
                ++plainDiffering;
                continue;
            }
            const bool column = onBorder(x, kFormattedX), row = onBorder(y, kFormattedY);
            bool across = false;
            for (int dy = row ? -1 : 0; dy <= (row ? 1 : 0); ++dy)
                for (int dx = column ? -1 : 0; dx <= (column ? 1 : 0); ++dx) across |= same(x, y, dx, dy);
            ++(across ? onBorders : formattedDiffering);
        }
    EXPECT_GT(lit, 400);
    EXPECT_GT(red, 20);
    EXPECT_EQ(plainDiffering, 0);
    EXPECT_EQ(formattedDiffering, 0) << onBorders << " pixels on texel borders took the neighbouring texel";
}


// A two-colour formatted text fitted into a 100 x 40 box, by words on the
// left and by characters on the right: every pixel it lights lies inside
// its box, and both colours show.
TEST_F(GamePicturesTest, FittedFormattedTextStaysInsideItsBox)
{
    ASSERT_TRUE(StartGame()) << Log();
    constexpr int kW = 400, kH = 100, kBoxW = 100, kBoxH = 40, kTop = 30;
    constexpr int kLefts[] = {40, 240};
    ASSERT_TRUE(Graphics_StartFrame());
    TextureLoadManager_Get()->Update();
    const ScriptVar surface = CallBuiltin("surface_create", {ScriptVar(double(kW)), ScriptVar(double(kH))});
    CallBuiltin("surface_set_target", {surface});
    CallBuiltin("draw_clear_alpha", {ScriptVar(0.0), ScriptVar(0.0)});
    VXObjectBase* g = Variable_GlobalObject();
    const ScriptVar font(*Global("GUI_outline"));
    const ScriptVar text("[c_red]Red words that run on[/c] and [c_lime]green words after them, long enough to wrap");
    for (int i = 0; i < 2; ++i) {
        Compiled_CallScript(dvl_Script_LetteringSetCharacterWrap, g, g, ScriptVar(i == 1));
        const ScriptVar handle = Compiled_CallScript(dvl_Script_LetteringFitExt, g, g, text, ScriptVar(0.0),
                                                     ScriptVar(0.0), font, ScriptVar(1.0), ScriptVar(double(kBoxW)),
                                                     ScriptVar(double(kBoxH)));
        Compiled_CallMethod(Compiled_GetMember(handle, v_Draw), RValue_AsObject(&handle.Value()), g,
                            ScriptVar(double(kLefts[i])), ScriptVar(double(kTop)), ScriptVar(16777215.0),
                            ScriptVar(1.0));
    }
    Compiled_CallScript(dvl_Script_LetteringSetCharacterWrap, g, g, ScriptVar(false));
    CallBuiltin("surface_reset_target", {});
    D3DTexture* texture = GR_Texture_GetGPUTexture(GR_Surface_GetTexture(surface.Int()));
    ASSERT_NE(texture, nullptr);
    const std::vector<uint8_t> pixels = Graphics_GetTextureData(texture, 0, 0, kW, kH);
    Graphics_EndDeviceFrame();
    CallBuiltin("surface_free", {surface});
    ASSERT_EQ(pixels.size(), size_t(kW) * kH * 4);
    for (int i = 0; i < 2; ++i) {
        int inside = 0, outside = 0, red = 0, green = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = kLefts[i] - 40; x < kLefts[i] + 160; ++x) {
                const uint8_t* p = &pixels[(size_t(y) * kW + size_t(x)) * 4];
                if (p[3] == 0) continue;
                const bool in = x >= kLefts[i] && x < kLefts[i] + kBoxW && y >= kTop && y < kTop + kBoxH;
                ++(in ? inside : outside);
                if (p[0] > 150 && p[1] < 60 && p[2] < 60 && p[3] > 100) ++red;
                if (p[1] > 150 && p[0] < 60 && p[2] < 60 && p[3] > 100) ++green;
            }
        EXPECT_EQ(outside, 0) << (i ? "by characters" : "by words");
        EXPECT_GT(inside, 200) << i;
        EXPECT_GT(red, 20) << i;
        EXPECT_GT(green, 20) << i;
    }
}

// The outline tool on the game's smallest font (95 characters): the two
// debug lines, the strip's file in the save area at 95 cells, black
// outline texels, white glyph texels and transparency around them.
TEST_F(GamePicturesTest, TheOutlineToolSavesAStripOfOutlinedGlyphs)
{
    ASSERT_TRUE(StartGame()) << Log();
    // The save area: a folder of the test's own.
    static std::string s_area;
    char folder[] = "/tmp/outline_strip_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    s_area = std::string(folder) + "/";
    const auto previous = Extension_Settings().saveFolder;
    Extension_Settings().saveFolder = [] { return s_area.c_str(); };
    struct Restore {
        decltype(previous) saved;
        ~Restore()
        {
            Extension_Settings().saveFolder = saved;
            std::filesystem::remove_all(s_area);
        }
    } restore{previous};
    const std::string path = s_area + "outlined_strip95.png";
    VXObjectBase* g = Variable_GlobalObject();
    ASSERT_TRUE(Graphics_StartFrame());
    Log().clear();
    Compiled_CallScript(dvl_Script_FontOutlineExport, g, g, ScriptVar(0.0));
    Graphics_EndDeviceFrame();
    EXPECT_NE(Log().find("\" !\"#$%&'()*+,-./0123456789:;<=>?@ABC"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Min offset = "), std::string::npos);
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path << Log();
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    int32_t w = 0, h = 0;
    const uint8_t* rgba = ReadPNG(bytes.data(), bytes.size(), &w, &h, false);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(w % 95, 0);
    EXPECT_GT(w, 95 * 4);
    EXPECT_GT(h, 8);
    int black = 0, white = 0, clear = 0;
    for (int32_t i = 0; i < w * h; ++i) {
        const uint8_t* p = rgba + 4 * i;
        if (p[3] == 0) ++clear;
        else if (p[3] > 200 && p[0] < 60 && p[1] < 60 && p[2] < 60) ++black;
        else if (p[3] > 200 && p[0] > 200) ++white;
    }
    ReadPNG_Free();
    EXPECT_GT(black, 95 * 10);
    EXPECT_GT(white, 95 * 4);
    EXPECT_GT(clear, w * h / 3);
}

}  // namespace
