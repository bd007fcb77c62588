// Sprites made from surfaces and byte buffers exchanged with surfaces, on
// the offscreen renderer, through the hooks the run layer installs.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "../graphics/Graphics_Fixture.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Surface.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Builtins.h"
#include "host/Error.h"
#include "run/Run_Hooks.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "sprite/Graphics_Bitmap32.h"
#include "sprite/Sprite_Builtins.h"
#include "sprite/Sprite_Table.h"

namespace {

std::vector<std::string>& Errors()
{
    static std::vector<std::string> errors;
    return errors;
}

class SurfaceTransfers : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        Run_InstallHooks();
        int id;
        if (!Function_Find("sprite_create_from_surface", &id)) Sprite_RegisterBuiltins();
        if (!Function_Find("buffer_get_surface", &id)) Function_Buffer_Init();
        Errors().clear();
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { Errors().emplace_back(message); });
    }
    void TearDown() override
    {
        while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
        GR_Surface_FreeAll();
        Buffer_FreeAll();
        Error_SetScriptHooks(nullptr, nullptr);
        GraphicsTest::TearDown();
    }

    static double Call(const char* name, std::initializer_list<double> values)
    {
        int id;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        const char* found;
        BuiltinFunction function;
        int count;
        Function_Get(id, &found, &function, &count);
        RValue args[10];
        int argc = 0;
        for (double v : values) args[argc++].InitReal(v);
        RValue result = RValue_Undefined();
        function(result, nullptr, nullptr, argc, args);
        return result.Kind() == VALUE_UNDEFINED ? -999.0 : RValue_ToReal(&result);
    }

    // A w x h rgba8unorm surface cleared to `colour` (0xAABBGGRR).
    static int32_t Cleared(int32_t w, int32_t h, uint32_t colour, int32_t format = 6)
    {
        const int32_t s = GR_Surface_Create(w, h, -1, format);
        EXPECT_GE(s, 0);
        EXPECT_TRUE(GR_Surface_SetTarget(0, s));
        GR_Draw_Clear(colour);
        EXPECT_TRUE(GR_Surface_ResetTarget());
        return s;
    }
    static D3DTexture* TextureOf(int32_t surface)
    {
        return GR_Texture_Find(GR_Surface_GetTexture(surface))->deviceTexture;
    }
    static uint32_t PixelOf(const CBitmap32& b, int x, int y)
    {
        return b.GetPixelData(nullptr)[y * b.GetWidth() + x];
    }
};

constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u;

TEST_F(SurfaceTransfers, SpritesFromSurfaces)
{
    // Red 4 x 3 with a blue bottom row: the bottom-left colour is the one a
    // removed background takes out.
    const int32_t s = Cleared(4, 3, kRed);
    const uint32_t blueRow[4] = {kBlue, kBlue, kBlue, kBlue};
    Graphics_SetTextureData(blueRow, TextureOf(s), 0, 2, 4, 1);

    const double plain = Call("sprite_create_from_surface", {double(s), 0, 0, 4, 3, 0, 0, 1, 2});
    const double keyed = Call("sprite_create_from_surface", {double(s), 0, 0, 4, 3, 1, 0, 0, 0});
    ASSERT_TRUE(Sprite_Exists(int32_t(plain)) && Sprite_Exists(int32_t(keyed)));
    EXPECT_EQ(Call("sprite_get_number", {plain}), 1);
    EXPECT_EQ(Call("sprite_get_width", {plain}), 4);
    EXPECT_EQ(Call("sprite_get_height", {plain}), 3);
    EXPECT_EQ(Call("sprite_get_xoffset", {plain}), 1);
    EXPECT_EQ(Call("sprite_get_yoffset", {plain}), 2);
    EXPECT_EQ(Sprite_Data(int32_t(plain))->collisionKind, 1);
    for (double index : {plain, keyed}) {
        CBitmap32* frame = Sprite_Data(int32_t(index))->GetFrameBitmap(0);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(PixelOf(*frame, 1, 0), kRed) << index;
        // Kept as it is, or made transparent as the background.
        EXPECT_EQ(PixelOf(*frame, 3, 2) >> 24, index == plain ? 0xFFu : 0u) << index;
        delete frame;
    }
    // The keyed sprite's box leaves the transparent row out.
    EXPECT_EQ(Call("sprite_get_bbox_bottom", {keyed}), 1);

    // A second frame from a 2 x 2 part is stretched to the sprite's size.
    Call("sprite_add_from_surface", {plain, double(s), 2, 1, 2, 2, 0, 0});
    EXPECT_EQ(Call("sprite_get_number", {plain}), 2);
    EXPECT_EQ(Call("sprite_get_width", {plain}), 4);
    CBitmap32* second = Sprite_Data(int32_t(plain))->GetFrameBitmap(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetWidth(), 4);
    EXPECT_EQ(PixelOf(*second, 0, 0), kRed);
    EXPECT_EQ(PixelOf(*second, 3, 2), kBlue);
    delete second;
    EXPECT_TRUE(Errors().empty());

    // An unknown surface still gives a new sprite, left empty; adding from
    // it changes nothing.
    const double empty = Call("sprite_create_from_surface", {12345, 0, 0, 4, 3, 0, 0, 0, 0});
    EXPECT_TRUE(Sprite_Exists(int32_t(empty)));
    EXPECT_GT(empty, keyed);
    EXPECT_EQ(Call("sprite_get_number", {empty}), 0);
    Call("sprite_add_from_surface", {plain, 12345, 0, 0, 4, 3, 0, 0});
    EXPECT_EQ(Call("sprite_get_number", {plain}), 2);
    EXPECT_TRUE(Errors().empty());

    // Refusals: a missing sprite silently, a sprite without bitmaps in
    // memory and a vector sprite with their messages.
    Call("sprite_add_from_surface", {99999, double(s), 0, 0, 4, 3, 0, 0});
    EXPECT_TRUE(Errors().empty());
    const int32_t onPages = Sprite_AddBox(4, 3, 0, 0, 1, 0);
    Call("sprite_add_from_surface", {double(onPages), double(s), 0, 0, 4, 3, 0, 0});
    const int32_t vector = Sprite_AddBox(4, 3, 0, 0, 1, 0);
    Sprite_Data(vector)->kind = SPRITE_KIND_VECTOR;
    Call("sprite_add_from_surface", {double(vector), double(s), 0, 0, 4, 3, 0, 0});
    Sprite_Data(vector)->kind = SPRITE_KIND_BITMAP;
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "sprite_add_from_surface() requires the destination sprite to have been duplicated",
                            "sprite_add_from_surface: not supported with vector sprites"}));
    EXPECT_EQ(Sprite_Data(onPages)->frameCount, 1);
    for (double index : {plain, keyed, empty, double(onPages), double(vector)}) Sprite_Delete(int32_t(index));
}

TEST_F(SurfaceTransfers, BuffersRoundTripThroughASurface)
{
    const int32_t s = Cleared(2, 2, 0);
    auto bufferOf = [](int32_t size, int32_t kind, std::initializer_list<int> bytes) {
        const double b = Call("buffer_create", {double(size), double(kind), 1});
        int at = 0;
        for (int v : bytes) Call("buffer_poke", {b, double(at++), 1, double(v)});
        return b;
    };
    auto bytesOf = [](double b, int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) out.push_back(int(Call("buffer_peek", {b, double(i), 1})));
        return out;
    };
    std::vector<int> pixels;
    for (int i = 0; i < 16; ++i) pixels.push_back(i * 16 + 1);
    // Two bytes in front: the surface's bytes start at the offset.
    const double source = bufferOf(18, 0, {7, 7});
    for (int i = 0; i < 16; ++i) Call("buffer_poke", {source, double(i + 2), 1, double(pixels[size_t(i)])});
    Call("buffer_seek", {source, 0, 5});
    Call("buffer_set_surface", {source, double(s), 2});
    EXPECT_EQ(Call("buffer_tell", {source}), 5);

    // Into a grow buffer of size 1: all 16 bytes, the position after them.
    const double grow = bufferOf(1, 1, {});
    Call("buffer_get_surface", {grow, double(s), 0});
    EXPECT_EQ(Call("buffer_tell", {grow}), 16);
    EXPECT_GE(Call("buffer_get_size", {grow}), 16);
    EXPECT_EQ(bytesOf(grow, 16), pixels);
    // A fixed buffer of 10 takes the first row only.
    const double fixed = bufferOf(10, 0, {});
    Call("buffer_get_surface", {fixed, double(s), 0});
    EXPECT_EQ(Call("buffer_tell", {fixed}), 8);
    std::vector<int> firstRow(pixels.begin(), pixels.begin() + 8);
    firstRow.insert(firstRow.end(), {0, 0});
    EXPECT_EQ(bytesOf(fixed, 10), firstRow);
    EXPECT_TRUE(Errors().empty());

    // Too short for the surface from the offset, or a negative offset:
    // the surface keeps its bytes.
    const double zeros = bufferOf(16, 0, {});
    const double short15 = bufferOf(15, 0, {});
    Call("buffer_set_surface", {short15, double(s), 0});
    Call("buffer_set_surface", {zeros, double(s), 1});
    Call("buffer_set_surface", {zeros, double(s), -1});
    Call("buffer_set_surface", {zeros, double(s), 1e12});
    const double check = bufferOf(16, 0, {});
    Call("buffer_get_surface", {check, double(s), 0});
    EXPECT_EQ(bytesOf(check, 16), pixels);
    EXPECT_TRUE(Errors().empty());

    // Bad ids raise and touch nothing.
    Call("buffer_get_surface", {999, double(s), 0});
    Call("buffer_set_surface", {999, double(s), 0});
    Call("buffer_get_surface", {check, 4242, 3});
    Call("buffer_set_surface", {check, 4242, 0});
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Illegal Buffer Index 999", "Illegal Buffer Index 999",
                                                  "surface does not exist 4242", "surface does not exist 4242"}));
    EXPECT_EQ(Call("buffer_tell", {check}), 16);

    // A one-byte format moves one byte per pixel.
    const int32_t r8 = Cleared(4, 2, 0, 12);
    const double narrow = bufferOf(8, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    Call("buffer_set_surface", {narrow, double(r8), 0});
    const double back = bufferOf(1, 1, {});
    Call("buffer_get_surface", {back, double(r8), 0});
    EXPECT_EQ(Call("buffer_tell", {back}), 8);
    EXPECT_EQ(bytesOf(back, 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
