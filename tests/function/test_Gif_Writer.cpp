// The GIF writer through its builtins, read back with giflib's decoder:
// the loop and control blocks on every frame, fixed-palette and quantized
// indices, frames partly outside the surface, flat colours, small frames,
// wrong formats and ids that were already saved.
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <map>
#include <random>
#include <memory>

#include "data/Game_File.h"
#include "ds/Buffer_Table.h"
#include "function/Function_TestSupport.h"
#include "function/Gif_Quantize.h"
#include "function/Gif_Writer.h"
#include "script/Builtin_Table.h"
#include "script/IBuffer.h"

namespace {

std::map<int32_t, GifSurfacePixels> g_surfaces;

bool ReadSurface(int32_t id, GifSurfacePixels* out)
{
    auto it = g_surfaces.find(id);
    if (it == g_surfaces.end()) return false;
    *out = it->second;
    return true;
}

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16 | 0xFF000000u; }

struct Decoded {
    GifFileType* file = nullptr;
    ~Decoded()
    {
        int error;
        if (file) DGifCloseFile(file, &error);
    }
};

struct Reader {
    const uint8_t* data;
    size_t size, pos;
};

int ReadBytes(GifFileType* file, GifByteType* out, int length)
{
    auto* r = static_cast<Reader*>(file->UserData);
    const size_t n = std::min(size_t(length), r->size - r->pos);
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
    return int(n);
}

class GifWriterTest : public FunctionFixture {
protected:
    void SetUp() override
    {
        g_GameFile.header.majorVersion = 2;
        FunctionFixture::SetUp();
        Gif_SetSurfaceReader(ReadSurface);
    }
    void TearDown() override
    {
        Gif_SetSurfaceReader(nullptr);
        Gif_CloseAll();
        g_surfaces.clear();
        Buffer_FreeAll();
        FunctionFixture::TearDown();
    }
    static double Num(const char* name, std::vector<ScriptVar> args) { return Call(name, std::move(args)).Value().AsReal(); }
    // A surface of one colour per pixel given by f(x, y).
    template <class F>
    static void MakeSurface(int32_t id, int32_t w, int32_t h, F f)
    {
        GifSurfacePixels& s = g_surfaces[id];
        s.width = w;
        s.height = h;
        s.pixels.resize(size_t(w * h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) s.pixels[size_t(y * w + x)] = f(x, y);
    }
    // Saves the GIF into a buffer and decodes it whole.
    void Decode(double gif, Decoded* out)
    {
        const int32_t buffer = int32_t(Num("gif_save_buffer", {gif}));
        ASSERT_GE(buffer, 0);
        IBuffer* b = Buffer_Get(buffer);
        ASSERT_TRUE(b);
        bytes.assign(b->Data(), b->Data() + b->UsedSize());
        reader = Reader{bytes.data(), bytes.size(), 0};
        int error = 0;
        out->file = DGifOpen(&reader, ReadBytes, &error);
        ASSERT_TRUE(out->file) << error;
        ASSERT_EQ(DGifSlurp(out->file), GIF_OK) << out->file->Error;
    }
    std::vector<uint8_t> bytes;
    Reader reader{};
};

void ExpectFrameBlocks(const SavedImage& image, int delay)
{
    bool loop = false;
    for (int k = 0; k + 1 < image.ExtensionBlockCount; ++k) {
        const ExtensionBlock& a = image.ExtensionBlocks[k];
        const ExtensionBlock& c = image.ExtensionBlocks[k + 1];
        if (a.Function == APPLICATION_EXT_FUNC_CODE && a.ByteCount == 11 &&
            std::memcmp(a.Bytes, "NETSCAPE2.0", 11) == 0 && c.ByteCount == 3 && c.Bytes[0] == 1 && c.Bytes[1] == 0 &&
            c.Bytes[2] == 0)
            loop = true;
    }
    EXPECT_TRUE(loop);
    GraphicsControlBlock control{};
    bool found = false;
    for (int k = 0; k < image.ExtensionBlockCount; ++k) {
        const ExtensionBlock& e = image.ExtensionBlocks[k];
        if (e.Function == GRAPHICS_EXT_FUNC_CODE) found = DGifExtensionToGCB(e.ByteCount, e.Bytes, &control) == GIF_OK;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(control.DelayTime, delay);
    EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
}

TEST_F(GifWriterTest, FixedPaletteFramesLoopWithTheirDelay)
{
    MakeSurface(1, 64, 64, [](int x, int y) { return Rgb(uint32_t(x * 4), uint32_t(y * 4), 200); });
    const double gif = Num("gif_open", {64, 64, 0});
    ASSERT_EQ(gif, 0.0);
    EXPECT_EQ(Num("gif_add_surface", {gif, 1, 10, 0, 0, 0}), 0.0);
    // The second frame sits half outside: its right half is the background.
    EXPECT_EQ(Num("gif_add_surface", {gif, 1, 25, 32, 0, 0}), 0.0);
    Decoded d;
    Decode(gif, &d);
    ASSERT_EQ(d.file->ImageCount, 2);
    EXPECT_EQ(d.file->SWidth, 64);
    EXPECT_EQ(d.file->SBackGroundColor, 0);
    ExpectFrameBlocks(d.file->SavedImages[0], 10);
    ExpectFrameBlocks(d.file->SavedImages[1], 25);
    const GifByteType* first = d.file->SavedImages[0].RasterBits;
    const GifByteType* second = d.file->SavedImages[1].RasterBits;
    for (int y : {0, 17, 63})
        for (int x : {0, 31, 32, 63}) {
            EXPECT_EQ(first[y * 64 + x], Gif_FixedIndex(g_surfaces[1].pixels[size_t(y * 64 + x)])) << x << "," << y;
            const int expected = x < 32 ? Gif_FixedIndex(g_surfaces[1].pixels[size_t(y * 64 + x + 32)]) : 0;
            EXPECT_EQ(second[y * 64 + x], expected) << x << "," << y;
        }
    // The global map is the fixed palette.
    const ColorMapObject* map = d.file->SColorMap;
    ASSERT_TRUE(map);
    EXPECT_EQ(map->Colors[0].Red, 15);
    EXPECT_EQ(map->Colors[255].Red, 239);
    EXPECT_EQ(map->Colors[255].Blue, 223);
}

TEST_F(GifWriterTest, QuantizedFlatColourAndOutsidePixels)
{
    const uint32_t colour = Rgb(200, 40, 90);
    MakeSurface(2, 80, 60, [&](int, int) { return colour; });
    const double gif = Num("gif_open", {80, 60});
    EXPECT_EQ(Num("gif_add_surface", {gif, 2, 4}), 0.0);  // quantized by default
    EXPECT_EQ(Num("gif_add_surface", {gif, 2, 4, 40, 0, 1}), 0.0);
    Decoded d;
    Decode(gif, &d);
    ASSERT_EQ(d.file->ImageCount, 2);
    const SavedImage& flat = d.file->SavedImages[0];
    ASSERT_TRUE(flat.ImageDesc.ColorMap);
    const int index = flat.RasterBits[0];
    for (int i = 0; i < 80 * 60; ++i) ASSERT_EQ(flat.RasterBits[i], index) << i;
    const GifColorType c = flat.ImageDesc.ColorMap->Colors[index];
    EXPECT_EQ(c.Red, 200);
    EXPECT_EQ(c.Green, 40);
    EXPECT_EQ(c.Blue, 90);
    // Outside the surface the work image is black.
    const SavedImage& half = d.file->SavedImages[1];
    const GifColorType outside = half.ImageDesc.ColorMap->Colors[half.RasterBits[79]];
    EXPECT_EQ(outside.Red + outside.Green + outside.Blue, 0);
    const GifColorType inside = half.ImageDesc.ColorMap->Colors[half.RasterBits[0]];
    EXPECT_EQ(inside.Red, 200);
}

// Quantization of a gradient picks colours near the pixels (a check of the
// network, its index and its search together).
TEST_F(GifWriterTest, QuantizedGradientStaysClose)
{
    const int w = 160, h = 120;
    std::vector<uint32_t> pixels(size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[size_t(y * w + x)] = Rgb(uint32_t(x * 255 / w), uint32_t(y * 255 / h), 128);
    GifRGB palette[256];
    std::vector<uint8_t> indices(pixels.size());
    Gif_Quantize(pixels.data(), int64_t(pixels.size()), palette, indices.data());
    double total = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const GifRGB& c = palette[indices[i]];
        total += std::abs(int(c.r) - int(pixels[i] & 255)) + std::abs(int(c.g) - int((pixels[i] >> 8) & 255)) +
                 std::abs(int(c.b) - int((pixels[i] >> 16) & 255));
    }
    EXPECT_LT(total / double(pixels.size()), 24.0);
}

// The per-pixel lookup frames use gives the search walk's answer for every
// colour, ties included: on random palettes, on one of many equal greens
// and repeated colours (ties the walk breaks by the order it meets them),
// and on a learned one; over cell corners and random colours.
TEST(GifQuantizeTest, PixelLookupGivesTheSearchWalksAnswer)
{
    std::mt19937 rng(28);
    std::vector<std::vector<GifRGB>> palettes;
    for (int p = 0; p < 2; ++p) {
        std::vector<GifRGB> random(256);
        for (GifRGB& c : random) c = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        palettes.push_back(random);
    }
    std::vector<GifRGB> crowded(256);
    for (size_t k = 0; k < crowded.size(); ++k)
        crowded[k] = {uint8_t(rng() % 4 * 60), uint8_t(100 + rng() % 3), uint8_t(rng() % 4 * 60)};
    palettes.push_back(crowded);
    {
        std::vector<uint32_t> pixels(200 * 150);
        for (uint32_t& p : pixels) p = Rgb(rng() % 256, rng() % 128, rng() % 256);
        std::vector<GifRGB> learned(256);
        std::vector<uint8_t> indices(pixels.size());
        Gif_Quantize(pixels.data(), int64_t(pixels.size()), learned.data(), indices.data());
        palettes.push_back(learned);
    }
    std::vector<uint32_t> colours;
    // Both sides of the boundaries between levels 8k - 1 and 8k, where the
    // lookup's cells meet.
    std::vector<uint32_t> levels;
    for (uint32_t k = 0; k <= 32; k += 4) {
        if (k > 0) levels.push_back(8 * k - 1);
        if (k < 32) levels.push_back(8 * k);
    }
    for (uint32_t r : levels)
        for (uint32_t g : levels)
            for (uint32_t b : levels) colours.push_back(Rgb(r, g, b));
    for (int i = 0; i < 1000; ++i) colours.push_back(rng() | 0xFF000000u);
    for (std::vector<GifRGB>& palette : palettes) {
        palette[0] = {255, 255, 255};  // the network's white
        GifSearchTable table;
        Gif_BuildSearchTable(palette.data(), &table);
        std::vector<uint8_t> found(colours.size());
        Gif_MapPixels(table, colours.data(), int64_t(colours.size()), found.data());
        for (size_t i = 0; i < colours.size(); ++i) {
            const uint32_t c = colours[i];
            ASSERT_EQ(found[i], Gif_SearchWalk(table, int32_t(c & 255), int32_t(c >> 8 & 255), int32_t(c >> 16 & 255)))
                << std::hex << c << " palette " << (&palette - palettes.data());
        }
    }
}

// Frames under 3000 pixels learn with a decay interval of at least 1, and
// frames under 503 pixels raise "Gif too small" but are still built.
TEST_F(GifWriterTest, SmallFrames)
{
    MakeSurface(3, 40, 40, [](int x, int y) { return Rgb(uint32_t(x * 6), uint32_t(y * 6), 0); });
    const double gif = Num("gif_open", {40, 40});
    EXPECT_EQ(Num("gif_add_surface", {gif, 3, 1}), 0.0);
    EXPECT_TRUE(s_errors.empty());
    const double tiny = Num("gif_open", {10, 10});
    EXPECT_EQ(Num("gif_add_surface", {tiny, 3, 1}), 0.0);
    EXPECT_NE(LastError().find("Gif too small"), std::string::npos) << LastError();
    Decoded d;
    Decode(tiny, &d);
    EXPECT_EQ(d.file->ImageCount, 1);
    Decoded e;
    Decode(gif, &e);
    EXPECT_EQ(e.file->ImageCount, 1);
}

TEST_F(GifWriterTest, BadIdsSizesAndFormats)
{
    EXPECT_EQ(Num("gif_open", {64}), -1.0);
    EXPECT_NE(LastError().find("must specify dimensions"), std::string::npos);
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {65536, 1}, {-5, 5}})
        EXPECT_EQ(Num("gif_open", {w, h}), -1.0) << w << "x" << h;
    MakeSurface(4, 32, 32, [](int, int) { return 0u; });
    g_surfaces[4].rgba8 = false;
    g_surfaces[4].formatName = "r16float";
    const double gif = Num("gif_open", {32, 32});
    EXPECT_EQ(Num("gif_add_surface", {gif, 4, 1}), -1.0);
    EXPECT_EQ(Num("gif_add_surface", {gif, 99, 1}), -1.0);
    EXPECT_EQ(Num("gif_add_surface", {gif + 1, 4, 1}), -1.0);
    EXPECT_EQ(Num("gif_save", {gif + 5, ScriptVar("x.gif")}), -1.0);
    EXPECT_GE(Num("gif_save_buffer", {gif}), 0.0);
    EXPECT_EQ(Num("gif_save_buffer", {gif}), -1.0);
    EXPECT_EQ(Num("gif_save", {gif, ScriptVar("x.gif")}), -1.0);
    // The emptied slot is taken again; the table doubles as it fills.
    EXPECT_EQ(Num("gif_open", {8, 8}), gif);
    EXPECT_EQ(Num("gif_open", {8, 8}), 1.0);
    EXPECT_EQ(Num("gif_open", {8, 8}), 2.0);
}

TEST_F(GifWriterTest, RegisteredArgumentCounts)
{
    const struct {
        const char* name;
        int count;
    } rows[] = {{"gif_open", -1}, {"gif_add_surface", 3}, {"gif_save", 2}, {"gif_save_buffer", 1}};
    for (const auto& row : rows) {
        int id = -1;
        ASSERT_TRUE(Builtin_Find(row.name, &id)) << row.name;
        const char* name = nullptr;
        BuiltinFunction body = nullptr;
        int count = -2;
        Function_Get(id, &name, &body, &count);
        EXPECT_EQ(count, row.count) << row.name;
    }
}

// ImageMagick, which nobody here wrote, reads the same file: two frames of
// the GIF's size with their delays, and the flat frame's colour.
TEST_F(GifWriterTest, ImageMagickReadsTheFile)
{
    if (std::system("identify -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
    MakeSurface(5, 48, 40, [](int x, int) { return x < 24 ? Rgb(255, 0, 0) : Rgb(0, 0, 255); });
    const double gif = Num("gif_open", {48, 40});
    Num("gif_add_surface", {gif, 5, 7, 0, 0, 0});
    Num("gif_add_surface", {gif, 5, 30});
    const int32_t buffer = int32_t(Num("gif_save_buffer", {gif}));
    IBuffer* b = Buffer_Get(buffer);
    ASSERT_TRUE(b);
    char path[] = "/tmp/gif_writer_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, b->Data(), size_t(b->UsedSize())), ssize_t(b->UsedSize()));
    close(fd);
    const auto run = [](const std::string& command) {
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char line[256];
            while (fgets(line, sizeof line, p)) out += line;
            pclose(p);
        }
        return out;
    };
    EXPECT_EQ(run(std::string("identify -format '%w %h %T;' ") + path), "48 40 7;48 40 30;");
    // The first frame's fixed palette: red 239 0 31 is the nearest level
    // to pure red, and the right half blue 15 15 223.
    EXPECT_EQ(run(std::string("convert '") + path + "[0]' -format '%[pixel:p{1,1}] %[pixel:p{40,1}]' info:"),
              "srgb(239,15,31) srgb(15,15,223)");
    std::remove(path);
}

}  // namespace
