// The texture tests' fixture (Texture_Fixture.h).
#include "sprite/Texture_Fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "data/Game_File.h"
#include "extension/Extension_Settings.h"
#include "sprite/GR_Texture.h"
#include "sprite/TextureGroup.h"
#include "sprite/TextureLoadManager.h"
#include "sprite/Texture_Device.h"
#include "sprite/Texture_Load.h"
#include "sprite/Texture_PageEntry.h"

// Backs the texture table with plain heap records, whose pointers pass as D3DTexture pointers and
// are turned back by TextureTest::Fake. SetUp installs these device functions and points the
// folder hooks at a new temporary folder. LoadTextures writes external pages there and hands the
// built file to LoadTextureBytes, which walks its chunks. TearDown must clear the tables before it
// takes the device away.
int TextureTest::s_destroyed = 0;
int TextureTest::s_created = 0;

namespace {

// Kept outside the fixture because the folder hooks capture nothing and return c_str() pointers
// into these strings.
std::string g_gameFolder, g_saveFolder;

D3DTexture* AsDevice(FakeTexture* t) { return reinterpret_cast<D3DTexture*>(t); }

FakeTexture* MakeFake(int32_t width, int32_t height)
{
    auto* t = new FakeTexture();
    t->width = width;
    t->height = height;
    return t;
}

// The image bytes are ignored; the record keeps only the given size and the mark that it came from
// an image.
D3DTexture* CreateFromImage(const uint8_t*, int64_t, int32_t w, int32_t h, bool, bool)
{
    ++TextureTest::s_created;
    auto* t = MakeFake(w, h);
    t->fromImage = true;
    return AsDevice(t);
}
D3DTexture* Create(int32_t w, int32_t h, uint32_t, int32_t format)
{
    ++TextureTest::s_created;
    FakeTexture* t = MakeFake(w, h);
    t->format = format;
    return AsDevice(t);
}
int32_t Format(const D3DTexture* t) { return TextureTest::Fake(t)->format; }
bool Fill(D3DTexture* t, const uint8_t* p, int64_t n, int32_t, int32_t, int32_t)
{
    TextureTest::Fake(t)->pixels.assign(p, p + n);
    return true;
}
bool Upload(D3DTexture* t, const uint8_t* p, int32_t w, int32_t h)
{
    // An upload makes the texture on the GPU, as the renderer's does.
    TextureTest::Fake(t)->pixels.assign(p, p + int64_t(w) * h * 4);
    TextureTest::Fake(t)->onGPU = true;
    return true;
}
void Destroy(D3DTexture* t)
{
    // Counted here, so a test can compare textures destroyed with textures created.
    ++TextureTest::s_destroyed;
    delete TextureTest::Fake(t);
}
void Release(D3DTexture* t) { TextureTest::Fake(t)->onGPU = false; }
bool OnGPU(const D3DTexture* t) { return TextureTest::Fake(t)->onGPU; }
// The assignment is also the result: the flag is set and true returned.
bool Prepare(D3DTexture* t) { return TextureTest::Fake(t)->onGPU = true; }
void Size(const D3DTexture* t, int32_t* w, int32_t* h)
{
    // A device whose largest side is 4096.
    *w = std::min(TextureTest::Fake(t)->width, 4096);
    *h = std::min(TextureTest::Fake(t)->height, 4096);
}
void SetId(D3DTexture* t, int32_t id) { TextureTest::Fake(t)->id = id; }
// Read-back of filled pixels; a rectangle leaving the texture is refused,
// so a reader that does not clip fails.
bool ReadRect(D3DTexture* t, int32_t x, int32_t y, int32_t w, int32_t h, std::vector<uint8_t>* out)
{
    const FakeTexture* f = TextureTest::Fake(t);
    // The last test refuses a texture whose pixels were not filled: a 4 x 4 one needs 64 bytes.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > f->width || y + h > f->height ||
        f->pixels.size() < size_t(f->width) * f->height * 4)
        return false;
    out->assign(size_t(w) * h * 4, 0);
    // Copies row by row, as the source rows are wider than the rectangle: at (1, 2) of a 4-wide
    // texture the first row starts at byte (2 * 4 + 1) * 4 = 36.
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(&(*out)[size_t(row) * w * 4], &f->pixels[(size_t(y + row) * f->width + x) * 4], size_t(w) * 4);
    return true;
}

}  // namespace

FakeTexture* TextureTest::Fake(const D3DTexture* texture)
{
    return reinterpret_cast<FakeTexture*>(const_cast<D3DTexture*>(texture));
}

void TextureTest::SetUp()
{
    TextureDevice device;
    device.createFromImage = CreateFromImage;
    device.create = Create;
    device.fill = Fill;
    device.upload = Upload;
    device.destroy = Destroy;
    device.release = Release;
    device.onGPU = OnGPU;
    device.prepare = Prepare;
    device.size = Size;
    device.setId = SetId;
    device.readRect = ReadRect;
    device.format = Format;
    Texture_SetDevice(device);
    // Static counters outlive a test, so each one starts them again from 0.
    s_destroyed = s_created = 0;
    TextureLoadManager* m = TextureLoadManager_Create();
    m->implicitLoading = true;
    m->asyncLoading = false;
    m->fallbackSprite = -1;
    // A writable array, since mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/runner_tex_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = g_gameFolder = std::string(folder) + "/";
    m_saveFolder = g_saveFolder = m_folder + "save/";
    std::filesystem::create_directories(m_saveFolder);
    Extension_Settings().bundleFolder = [] { return g_gameFolder.c_str(); };
    Extension_Settings().saveFolder = [] { return g_saveFolder.c_str(); };
}

void TextureTest::TearDown()
{
    // The tables are emptied while the fake device is still installed; the empty device set below
    // has no functions for them to call.
    GR_Texture_FreeAll();
    TPE_Clear();
    TextureGroup_Clear();
    Texture_SetDevice(TextureDevice{});
    Extension_Settings().bundleFolder = nullptr;
    Extension_Settings().saveFolder = nullptr;
    std::error_code ignored;
    // The error_code form does not throw when the removal fails.
    std::filesystem::remove_all(m_folder, ignored);
    // These point into m_image, which goes away with the fixture.
    g_GameFile.formBase = nullptr;
    g_GameFile.formSize = 0;
}

bool TextureTest::LoadTextures(const GameDataBuilder& game)
{
    std::string error;
    EXPECT_TRUE(game.WriteExternalPages(m_folder + "data.win", &error)) << error;
    return LoadTextureBytes(game.Build());
}

bool TextureTest::LoadTextureBytes(std::vector<uint8_t> bytes, bool pagesFirst)
{
    m_image = std::move(bytes);
    g_GameFile.formBase = m_image.data();
    g_GameFile.formSize = uint32_t(m_image.size());
    bool ok = true;
    // With pagesFirst, pass 0 reads only TXTR and pass 1 the rest; otherwise pass 1 runs alone and
    // reads in file order.
    for (int pass = pagesFirst ? 0 : 1; pass < 2; ++pass)
    for (size_t at = 8; at + 8 <= m_image.size();) {
        uint32_t tag, size;
        std::memcpy(&tag, &m_image[at], 4);
        std::memcpy(&size, &m_image[at + 4], 4);
        uint8_t* data = &m_image[at + 8];
        if (pass == 0) {
            if (tag == GameFile_Tag("TXTR")) ok = TXTR_Load(data, size, m_image.data()) && ok;
            at += 8 + size;
            continue;
        }
        if (tag == GameFile_Tag("TXTR") && pagesFirst) {
            at += 8 + size;
            continue;
        }
        // The reader stands left of "&& ok", so it runs even after an earlier chunk was refused,
        // and the failure is still kept.
        if (tag == GameFile_Tag("TPAG")) ok = TPAG_Load(data, size, m_image.data()) && ok;
        if (tag == GameFile_Tag("TXTR")) ok = TXTR_Load(data, size, m_image.data()) && ok;
        if (tag == GameFile_Tag("TGIN")) ok = TGIN_Load(data, size, m_image.data()) && ok;
        if (tag == GameFile_Tag("EMBI")) ok = EMBI_Load(data, size, m_image.data()) && ok;
        at += 8 + size;
    }
    return ok;
}
