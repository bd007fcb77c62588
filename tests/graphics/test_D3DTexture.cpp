// Device textures: formats, mipmaps, copies in and out, bindings that are
// refused, render-target sets and surfaces.
#include <string>

#include "Graphics_Fixture.h"
#include "host/Console.h"
#include "host/Error.h"
#include "sprite/GR_Texture.h"
#include "sprite/TextureGroup.h"
#include "sprite/TextureLoadManager.h"

namespace {

// Collects window messages and script errors, so a refusal can be checked by its exact text. The
// lists are static because the hooks are lambdas without captures, and SetUp empties them so that
// nothing carries over from the test before.
class TextureTest : public GraphicsTest {
protected:
    static inline std::vector<std::string> s_messages;
    static inline std::vector<std::string> s_errors;

    void SetUp() override
    {
        GraphicsTest::SetUp();
        s_messages.clear();
        s_errors.clear();
        GraphicsWindowHooks hooks;
        hooks.showMessage = [](const char* text) { s_messages.emplace_back(text); };
        Graphics_SetWindowHooks(hooks);
        Error_State() = ErrorState{};
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { s_errors.emplace_back(message); });
    }
    void TearDown() override
    {
        // The hooks are removed before the renderer shuts down, so messages raised during shutdown
        // aren't collected.
        Error_SetScriptHooks(nullptr, nullptr);
        Graphics_SetWindowHooks(GraphicsWindowHooks{});
        GraphicsTest::TearDown();
    }
    // The texture is recorded in made and deleted by TearDown, so a test must not free it itself.
    // It has no device texture until something asks for one.
    D3DTexture* Texture(int w, int h, int format, uint32_t flags = 0, int mipLimit = 0)
    {
        D3DTexture* t = D3DTexture_Create(w, h, mipLimit, flags, format);
        made.push_back(t);
        return t;
    }
};

TEST_F(TextureTest, MipLevelsFollowTheSizeAndTheLimit)
{
    D3DTexture* page = Texture(256, 128, kTexFormatRGBA8, kTexCreateMips);
    std::fill(page->pixels, page->pixels + 256 * 128 * 4, uint8_t(7));
    ASSERT_TRUE(D3DTexture_EnsureDeviceTexture(page, false, 1, nullptr, 0, 0));
    // Levels halve the longer side down to 1: 256, 128, 64, 32, 16, 8, 4, 2, 1 makes nine.
    EXPECT_EQ(page->device->mipLevels, 9);
    D3DTexture* limited = Texture(256, 128, kTexFormatRGBA8, kTexCreateMips, 3);
    ASSERT_TRUE(D3DTexture_EnsureDeviceTexture(limited, false, 1, nullptr, 0, 0));
    // The limit counts the steps below the full size, so 3 gives four levels.
    EXPECT_EQ(limited->device->mipLevels, 4);
    // Mode 0 remakes it without mipmaps; mode 2 follows the mark.
    ASSERT_TRUE(D3DTexture_EnsureDeviceTexture(limited, false, 0, nullptr, 0, 0));
    EXPECT_EQ(limited->device->mipLevels, 1);
    ASSERT_TRUE(D3DTexture_EnsureDeviceTexture(limited, false, 2, nullptr, 0, 0));
    EXPECT_EQ(limited->device->mipLevels, 4);
}

TEST_F(TextureTest, MipStepsAverageAndDropAnOddColumn)
{
    const uint8_t row[4 * 4] = {10, 20, 30, 40, 11, 21, 31, 41, 100, 0, 255, 1, 200, 2, 254, 2};
    int w = 0, h = 0;
    std::vector<uint8_t> half = D3DTexture_HalveRGBA8(row, 4, 1, &w, &h);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 1);
    // Averages round down in each channel: (10 + 11) >> 1 is 10 and (255 + 254) >> 1 is 254. A
    // height of 1 stays 1, and the pair is averaged across the row alone.
    EXPECT_EQ(std::vector<uint8_t>(half.begin(), half.end()),
              (std::vector<uint8_t>{10, 20, 30, 40, 150, 1, 254, 1}));
    // Five columns make two pairs, and the fifth has no partner and is dropped.
    std::vector<uint8_t> five(5 * 4, 9);
    half = D3DTexture_HalveRGBA8(five.data(), 5, 1, &w, &h);
    EXPECT_EQ(w, 2);
    const uint8_t square[2 * 2 * 4] = {0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 3, 3, 3, 3};
    half = D3DTexture_HalveRGBA8(square, 2, 2, &w, &h);
    EXPECT_EQ(half[0], 3);  // (0 + 4 + 8 + 3) >> 2
}

TEST_F(TextureTest, CopySurfaceRepeatsTheLastColumnAndRow)
{
    D3DTexture* t = Texture(128, 64, kTexFormatRGBA8);
    std::vector<uint8_t> image(100 * 50 * 4);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            uint8_t* p = &image[size_t((y * 100 + x) * 4)];
            // Each pixel stores its own column and row, so a pixel read back tells where it was
            // copied from.
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 1, p[3] = 255;
        }
    }
    ASSERT_TRUE(Graphics_CopySurface(t, 100, 50, image.data(), int64_t(image.size()), kTexFormatRGBA8));
    auto at = [&](int x, int y) { return Read(t, x, y); };
    // Column 100 is the first one past the image and holds column 99 again; row 50 likewise
    // repeats row 49, and the corner repeats both.
    ExpectNear(at(100, 10), {99, 10, 1, 255}, 0);
    ExpectNear(at(10, 50), {10, 49, 1, 255}, 0);
    ExpectNear(at(100, 50), {99, 49, 1, 255}, 0);
    // The image needs 100 * 50 * 4 = 20000 bytes, so a length of 100 is refused, as is a format
    // other than the texture's.
    EXPECT_FALSE(Graphics_CopySurface(t, 100, 50, image.data(), 100, kTexFormatRGBA8));
    EXPECT_FALSE(Graphics_CopySurface(t, 100, 50, image.data(), int64_t(image.size()), kTexFormatR8));
}

TEST_F(TextureTest, ATextureOverTheLargestSideGetsTheMessageAndNoDeviceTexture)
{
    D3DTexture* t = Texture(16, 16, kTexFormatRGBA8);
    // The buffer really holds the 20000 x 10 pixels, so the width over 16384 is what the upload is
    // refused for, not a lack of data.
    std::vector<uint8_t> pixels(size_t(20000) * 10 * 4, 255);
    EXPECT_FALSE(D3DTexture_Upload(t, pixels.data(), 20000, 10));
    EXPECT_EQ(t->device, nullptr);
    ASSERT_EQ(s_messages.size(), 1u);
    EXPECT_EQ(s_messages[0],
              "Attempting to create a texture of size 20000 x 10 in SetupD3DTexture, this is bigger than the maximum "
              "allowable dimension (16384)\n");
}

TEST_F(TextureTest, ReadBackOutsideTheTextureLeavesZeros)
{
    D3DTexture* t = Texture(16, 16, kTexFormatRGBA8);
    for (int i = 0; i < 16 * 16; ++i) {
        // Red holds the column and green the row. Alpha is 255 throughout, so an alpha of 0 in the
        // block marks a place outside the texture.
        t->pixels[i * 4] = uint8_t(i % 16), t->pixels[i * 4 + 1] = uint8_t(i / 16);
        t->pixels[i * 4 + 2] = 7, t->pixels[i * 4 + 3] = 255;
    }
    std::vector<uint8_t> block = Graphics_GetTextureData(t, -10, -10, 20, 20);
    ASSERT_EQ(block.size(), 20u * 20u * 4u);
    // The block starts at (-10, -10), so block (10, 10) is texture (0, 0) and block (19, 19) is
    // texture (9, 9).
    auto px = [&](int x, int y) { return &block[size_t((y * 20 + x) * 4)]; };
    EXPECT_EQ(px(9, 9)[3], 0);
    EXPECT_EQ(px(0, 19)[3], 0);
    EXPECT_EQ(px(10, 10)[0], 0);
    EXPECT_EQ(px(10, 10)[3], 255);
    EXPECT_EQ(px(19, 19)[0], 9);
    EXPECT_EQ(px(19, 19)[1], 9);
    // A block that misses the texture altogether, or has no width, comes back empty and not as
    // zeros.
    EXPECT_TRUE(Graphics_GetTextureData(t, 16, 0, 4, 4).empty());
    EXPECT_TRUE(Graphics_GetTextureData(t, 0, 0, 0, 4).empty());
}

TEST_F(TextureTest, NarrowFormatsRoundTripWithOddRows)
{
    // R8 of odd width: rows are not padded to 4 bytes.
    D3DTexture* r8 = Texture(3, 2, kTexFormatR8);
    const uint8_t grey[6] = {1, 2, 3, 4, 5, 6};
    // Six bytes for two rows of three: with rows padded to four bytes, the second row would start
    // at the wrong byte.
    ASSERT_TRUE(Graphics_CopySurface(r8, 3, 2, grey, 6, kTexFormatR8));
    EXPECT_EQ(Graphics_GetTextureData(r8, 0, 0, 3, 2), std::vector<uint8_t>(grey, grey + 6));
    // RGBA4 words: blue in the low nibble, then green, red, alpha.
    D3DTexture* rgba4 = Texture(2, 1, kTexFormatRGBA4);
    const uint16_t words[2] = {0xF123, 0x8ABC};
    ASSERT_TRUE(Graphics_CopySurface(rgba4, 2, 1, words, 4, kTexFormatRGBA4));
    std::vector<uint8_t> back = Graphics_GetTextureData(rgba4, 0, 0, 2, 1);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(uint16_t(back[0] | back[1] << 8), 0xF123);
    EXPECT_EQ(uint16_t(back[2] | back[3] << 8), 0x8ABC);
    // Drawn through the textured shader, the red nibble reads as red.
    D3DTexture* target = MakeTarget(4, 4);
    // With blending off the texel replaces the target's pixel, so the colour read is the texture's
    // own.
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    auto* v = static_cast<TexturedVertex*>(Graphics_AllocVerts(kPrimTriangleStrip, rgba4, 24, 4));
    ASSERT_NE(v, nullptr);
    // u = 0.25 is the middle of the first of two texels, and all four corners share it, so the
    // whole quad shows the word 0xF123.
    v[0] = {0.25f, 0.5f, 0xFFFFFFFF, 0, 0, 0};
    v[1] = {0.25f, 0.5f, 0xFFFFFFFF, 4, 0, 0};
    v[2] = {0.25f, 0.5f, 0xFFFFFFFF, 0, 4, 0};
    v[3] = {0.25f, 0.5f, 0xFFFFFFFF, 4, 4, 0};
    // A 4-bit value n widens to n * 17, so the nibbles 1, 2, 3 and F become 0x11, 0x22, 0x33 and
    // 0xFF.
    ExpectNear(Read(target, 1, 1), {0x11, 0x22, 0x33, 0xFF}, 1);
}

TEST_F(TextureTest, BindingTheCurrentSurfaceIsRefused)
{
    D3DTexture* surface = Texture(8, 8, kTexFormatRGBA8, kTexCreateRenderTarget);
    // The current targets are pushed first, so the restore below can take the surface off target 0
    // again.
    ASSERT_TRUE(Graphics_SaveRenderTarget());
    Graphics_SetRenderTarget(0, surface);
    Graphics_SetTexture(1, surface);
    // The refused call leaves the stage empty. Once the surface is no longer a target, the same
    // call binds it.
    EXPECT_EQ(Graphics_BoundTexture(1), nullptr);
    Graphics_RestoreRenderTarget();
    Graphics_SetTexture(1, surface);
    EXPECT_EQ(Graphics_BoundTexture(1), surface);
}

TEST_F(TextureTest, TheNinthPushedSetIsRefused)
{
    // Eight sets fill the stack. The loop at the end pops them again, so that no saved targets are
    // left for TearDown.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(Graphics_SaveRenderTarget()) << i;
    EXPECT_FALSE(Graphics_SaveRenderTarget());
    while (Graphics_RenderTargetDepth() > 0) Graphics_RestoreRenderTarget();
}

TEST_F(TextureTest, ASurfaceThatIsATargetCannotBeFreed)
{
    // Created directly and not through Texture, because the test frees it itself; recorded in
    // made, it would be deleted a second time.
    D3DTexture* surface = D3DTexture_Create(8, 8, 0, kTexCreateRenderTarget, kTexFormatRGBA8);
    Graphics_SaveRenderTarget();
    Graphics_SetRenderTarget(0, surface);
    Graphics_FreeSurface(surface);
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0], "Cannot free this surface - call surface_reset_target before calling surface_free\n");
    // The refused free leaves the surface alive and still bound. After the restore the same call
    // succeeds, and the error count stays at 1.
    EXPECT_EQ(Graphics_GetRenderTarget(0), surface);
    Graphics_RestoreRenderTarget();
    Graphics_FreeSurface(surface);
    EXPECT_EQ(s_errors.size(), 1u);
}

TEST_F(TextureTest, FormatsWithADeviceFormat)
{
    // Formats go in as plain numbers, including -1 and 16 from outside the range of the rest; 2, 3
    // and 4 are in neither list.
    for (int format : {6, 9, 10, 11, 12, 13, 14, 15}) EXPECT_TRUE(Graphics_GetFormatSupport(format)) << format;
    for (int format : {0, 1, 5, 7, 8, 16, -1}) EXPECT_FALSE(Graphics_GetFormatSupport(format)) << format;
}

TEST_F(TextureTest, TextureTableSlotsAreReusedAndTheWhiteTextureIsThere)
{
    TextureRecord* white = GR_Texture_Find(GR_Texture_WhiteId());
    ASSERT_NE(white, nullptr);
    ASSERT_NE(white->deviceTexture, nullptr);
    EXPECT_EQ(white->deviceTexture->pixels[0], 255);
    int32_t id = GR_Texture_Create(4, 4, true, 0, kTexFormatRGBA8);
    ASSERT_GE(id, 0);
    GR_Texture_Free(id);
    EXPECT_EQ(GR_Texture_Find(id), nullptr);
    // The freed slot is handed out again, so an id kept after its free can come to name another
    // texture.
    EXPECT_EQ(GR_Texture_Create(8, 8, false, 0, kTexFormatRGBA8), id);
    // 2 x 2 pixels of four bytes need 16 bytes; with a length of 3 the call returns -1 and makes
    // no texture.
    EXPECT_EQ(GR_Texture_CreateFromPixels(2, 2, white->deviceTexture->pixels, 3, kTexFormatRGBA8), -1);
}

// Pages made from image bytes take the format and the pixels their kind
// gives: a raw record of kind 1 is rgba4unorm (2 bytes a pixel), and a GIF's
// transparent pixels take the colour of their opaque neighbours.
TEST_F(TextureTest, PageImagesGiveTheirFormatAndPixels)
{
    const std::vector<uint8_t> raw = {'R', 'A', 'W', ' ', 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                      0x12, 0x34, 0x56, 0x78};
    const int32_t rawId = GR_Texture_CreateFromPageData(raw.data(), int64_t(raw.size()), true);
    ASSERT_NE(GR_Texture_Find(rawId), nullptr);
    D3DTexture* rgba4 = GR_Texture_Find(rawId)->deviceTexture;
    ASSERT_NE(rgba4, nullptr);
    EXPECT_EQ(rgba4->format, kTexFormatRGBA4);
    // The two pixels keep their 16-bit words byte for byte; nothing is widened to four bytes a
    // pixel on the way.
    EXPECT_EQ(Graphics_GetTextureData(rgba4, 0, 0, 2, 1), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));

    // 2 x 1: red, then index 1 (green in the palette) transparent.
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,
                                      0xFF, 0, 0, 0, 0xFF, 0,
                                      0x21, 0xF9, 4, 1, 0, 0, 1, 0,
                                      0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,
                                      2, 2, 0x44, 0x0A, 0, 0x3B};
    const int32_t gifId = GR_Texture_CreateFromImageFile(gif.data(), int64_t(gif.size()));
    ASSERT_NE(GR_Texture_Find(gifId), nullptr);
    D3DTexture* page = GR_Texture_Find(gifId)->deviceTexture;
    ASSERT_TRUE(D3DTexture_Prepare(page));
    // The second pixel is red with alpha 0, not the palette's green, so filtering across the edge
    // mixes in no green.
    EXPECT_EQ(Graphics_GetTextureData(page, 0, 0, 2, 1), (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 0}));
    GR_Texture_Free(gifId);
    GR_Texture_Free(rawId);
}

// A group's state follows the device textures of its pages: the first one
// made for a page counts it (fetched), a release uncounts it, whichever
// path makes or releases it; the texture-debug log tells both.
TEST_F(TextureTest, AGroupHearsOfItsPagesDeviceTextures)
{
    ASSERT_NE(TextureLoadManager_Create(), nullptr);
    // Static, so that the hook, a lambda without captures, can append to it; it is cleared by hand
    // because it outlives the test.
    static std::string s_log;
    s_log.clear();
    Console_Settings().overlayLogHook = [](const char* text) { s_log += text; };
    std::vector<uint8_t> pixels(4 * 4 * 4, 0x80);
    const int32_t id = GR_Texture_CreateFromPixels(4, 4, pixels.data(), int64_t(pixels.size()), kTexFormatRGBA8);
    ASSERT_GE(id, 0);
    TextureGroup group;
    group.name = "pages";
    group.textures = {id};
    TextureGroup_Clear();
    const int32_t index = TextureGroup_Add(group);
    // Runs after the group is added, since this is what ties the listed pages to their group; the
    // device texture is made only later.
    TextureGroup_MarkTextures();
    GR_Texture_SetDebugLevel(1);
    D3DTexture* texture = GR_Texture_Find(id)->deviceTexture;
    ASSERT_NE(texture, nullptr);

    // Here 2 means that the page has no device texture yet. The group has a single page, so one
    // device texture is enough to bring it to 3.
    EXPECT_EQ(TextureGroup_GetStatus(index), 2);
    ASSERT_TRUE(D3DTexture_Prepare(texture));
    EXPECT_EQ(TextureGroup_GetStatus(index), 3);
    D3DTexture_ReleaseDevice(texture);
    EXPECT_EQ(TextureGroup_GetStatus(index), 2);
    // Binding makes the missing device texture on demand, and it is counted just as with
    // D3DTexture_Prepare.
    Graphics_BindTexture(1, texture, false);
    EXPECT_EQ(TextureGroup_GetStatus(index), 3);
    // A remake for mipmaps keeps it counted and tells nothing.
    ASSERT_TRUE(D3DTexture_EnsureDeviceTexture(texture, false, 1, nullptr, 0, 0));
    EXPECT_EQ(TextureGroup_GetStatus(index), 3);
    // Releasing every page's device texture (a page flush, a lost device).
    GR_Texture_Flush(true);
    EXPECT_EQ(TextureGroup_GetStatus(index), 2);
    ASSERT_TRUE(D3DTexture_Prepare(texture));
    Graphics_FreeTexture(texture);
    EXPECT_EQ(TextureGroup_GetStatus(index), 2);

    const std::string unpacked =
        "Texture unpacked - Group: \"pages\", Texture ID: " + std::to_string(id) + ", Width: 4, Height 4\n";
    const std::string flushed =
        "Texture flushed - Group: \"pages\", Texture ID: " + std::to_string(id) + ", Width: 4, Height 4\n";
    std::string cycles;
    // The three pairs are prepare and release, bind and page flush, prepare and free. A line
    // logged by the mipmap remake would break the match.
    for (int i = 0; i < 3; ++i) cycles += unpacked + flushed;
    EXPECT_EQ(s_log, cycles);

    // The debug level, the hook and the group table are global, so they are put back for later
    // tests.
    GR_Texture_SetDebugLevel(0);
    Console_Settings().overlayLogHook = nullptr;
    TextureGroup_Clear();
}

}  // namespace

namespace {

TEST_F(GraphicsTest, MultisampledTargetsResolveWhenRead)
{
    Graphics_SetAALevel(3);
    // A level sticks only if the support mask has its bit, which for level 3 is the bit of value
    // 2. An unsupported level such as 64 falls back to 0 and doesn't keep the previous one.
    EXPECT_EQ(Graphics_GetAALevel(), (Graphics_GetAASupportMask() & 2) ? 3 : 0);
    Graphics_SetAALevel(64);
    EXPECT_EQ(Graphics_GetAALevel(), 0);
    if (!(Graphics_GetAASupportMask() & 4)) GTEST_SKIP() << "no 4x multisampling";
    Graphics_SetAALevel(4);
    // Made after the level is set, because the multisampled buffer comes with the device texture
    // and follows the level in force then.
    D3DTexture* target = D3DTexture_Create(16, 16, 0, kTexCreateRenderTarget | kTexCreateDepth, kTexFormatRGBA8);
    made.push_back(target);
    BindTarget(target);
    ASSERT_NE(target->device, nullptr);
    EXPECT_NE(target->device->multisample, nullptr);
    Graphics_Clear(0xFF000000u, 1.0f, 3);
    RenderStateManager::SetRenderState(kRS_ZTestEnable, 1);
    // Red is drawn first and nearer, at -10 against 10. The depth test must hold back the later
    // green in the 8 x 8 corner, so the reads check depth as well as the resolve.
    Quad(0, 0, 8, 8, 0xFF0000FF, -10);
    Quad(0, 0, 16, 16, 0xFF00FF00, 10);
    ExpectNear(Read(target, 2, 2), {255, 0, 0, 255});
    ExpectNear(Read(target, 12, 12), {0, 255, 0, 255});
    // The level is global, and targets made later would otherwise be multisampled too.
    Graphics_SetAALevel(0);
}

}  // namespace
