// The image readers: QOIF by its operation table and round trips through
// the writer's encoder, PNG of every colour type, GIF and JPEG made by their
// libraries and by ImageMagick, and the refusals of bad and cut files.
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>

#include "GameData_Qoif.h"
#include "host/Job_Manager.h"
#include "host/Memory_Manager.h"
#include "sprite/Image_Decode.h"
#include "sprite/Image_Files.h"


namespace {

// One decode's outcome, copied out of the reader's buffer so that tests can compare it after the
// buffer is freed.
struct Decoded {
    bool ok = false;
    int32_t width = -1, height = -1;
    Bytes pixels;
};

// Takes over the buffer: it is copied and freed here, so the caller must not touch it again. A
// null buffer leaves ok false and the pixels empty, but the sides are still stored as given.
Decoded Take(uint8_t* pixels, int32_t w, int32_t h)
{
    Decoded d;
    d.width = w, d.height = h;
    if (pixels) {
        d.ok = true;
        // The 64-bit factor comes first, so the byte count is not worked out in 32 bits.
        d.pixels.assign(pixels, pixels + uint64_t(w) * h * 4);
        MemoryManager::Free(pixels);
    }
    return d;
}

Decoded Decode(const Bytes& file)
{
    int32_t w, h;
    uint8_t* p = Image_Decode(file.data(), file.size(), &w, &h);
    return Take(p, w, h);
}

// Builds a file by hand: a 12-byte header of magic, little-endian width and height and four zero
// bytes, then the operations as they are. A width of 300 is written as 0x2C, 0x01. Tests for
// packed files pass another magic and set byte 8 themselves.
Bytes Qoif(uint16_t w, uint16_t h, Bytes ops, const char* magic = "fioq")
{
    Bytes f(magic, magic + 4);
    f.insert(f.end(), {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 0, 0, 0});
    f.insert(f.end(), ops.begin(), ops.end());
    return f;
}

// On a little-endian machine red is the lowest byte of the word and alpha the highest, so opaque
// red reads 0xFF0000FF. The pixel must exist; a refused decode has none.
uint32_t Px(const Decoded& d, int i)
{
    uint32_t w;
    std::memcpy(&w, d.pixels.data() + 4 * i, 4);
    return w;
}

// The same seed gives the same image on every run, so a failure can be repeated. The kinds are
// shaped so that the encoder has reason to use different operations.
Bytes RandomImage(uint32_t w, uint32_t h, uint32_t seed, int kind)
{
    std::mt19937 rng(seed);
    Bytes p(size_t(w) * h * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        switch (kind) {
        case 0:  // noise
            for (int c = 0; c < 4; ++c) p[i + c] = uint8_t(rng());
            break;
        case 1:  // small steps: the delta operations
            // Each channel moves by -2 to +2 from the pixel before, or from 128 at the start; the
            // cast wraps values outside 0 to 255.
            for (int c = 0; c < 4; ++c)
                p[i + c] = uint8_t((i >= 4 ? p[i - 4 + c] : 128) + int(rng() % 5) - 2);
            break;
        default:  // few colours in runs: runs and the index
            // About one pixel in seven draws a new colour from six, and the others repeat the one
            // before. The first must draw, as it has nothing to copy.
            if (i == 0 || rng() % 7 == 0) {
                const uint32_t c = rng() % 6;
                p[i] = uint8_t(c * 40), p[i + 1] = uint8_t(255 - c * 30), p[i + 2] = uint8_t(c * 7),
                p[i + 3] = c % 2 ? 255 : 128;
            } else {
                std::memcpy(&p[i], &p[i - 4], 4);
            }
        }
    }
    return p;
}

TEST(ImageFormat, FirstBytesPickTheReader)
{
    // The two JPEG heads differ only in their fourth byte, which therefore must not decide the
    // format. Three bytes of a PNG signature are too few to be recognised.
    struct Case {
        Bytes head;
        ImageFormat format;
    } cases[] = {
        {{0x89, 'P', 'N', 'G'}, ImageFormat::PNG},   {{'G', 'I', 'F', '8'}, ImageFormat::GIF},
        {{'f', 'i', 'o', 'q'}, ImageFormat::QOIF},   {{'2', 'z', 'o', 'q'}, ImageFormat::QOIFPacked},
        {{0xFF, 0xD8, 0xFF, 0xE0}, ImageFormat::JPEG}, {{0xFF, 0xD8, 0xFF, 0x00}, ImageFormat::JPEG},
        {{'B', 'M', 0, 0}, ImageFormat::Unknown},    {{0x89, 'P', 'N'}, ImageFormat::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(Image_Format(c.head.data(), c.head.size()), c.format);
}

// Each operation of the stream, as bytes and the pixels they give.
TEST(ReadQOIF, OperationTable)
{
    // A stream starts from opaque black, 0xFF000000, and deltas wrap within a byte: taking 1 from
    // red 0 gives 0xFF, so the pixel is 0xFF0000FF. In the index case the slot is the xor of the
    // four channels, cut to 6 bits: 0x10 ^ 0xFF = 0xEF, and 0xEF & 63 = 47. The last operation
    // names slot 47 and brings back the colour with red 0x10.
    struct Case {
        const char* what;
        uint16_t w;
        Bytes ops;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {"a one-pixel run writes the start pixel", 1, {0x40}, {0xFF000000}},
        {"0x60 0x00 is a run of 33", 33, {0x60, 0x00}, std::vector<uint32_t>(33, 0xFF000000)},
        {"2-bit deltas: 0b10110000 takes 1 from red", 1, {0xB0}, {0xFF0000FF}},
        {"2-bit deltas on all three", 1, {0x80 | 1 << 4 | 2 << 2 | 3}, {0xFFFFFE01}},
        {"5/4/4-bit deltas", 1, {0xC0 | 15, 0x7 << 4 | 0x8}, {0xFFF8070F}},
        // Bits 19..15 red +15, 14..10 green -1, 9..5 blue 0, 4..0 alpha -1.
        {"5-bit deltas with alpha", 1, {0xE0 | 0x7, 0xFC, 0x1F}, {0xFE00FF0F}},
        {"explicit red and alpha", 1, {0xF9, 0x12, 0x34}, {0x34000012}},
        {"explicit green and blue", 1, {0xF6, 0x56, 0x78}, {0xFF785600}},
        {"index keeps the colour across a run and a later change", 4,
         {0xF8, 0x10, 0x40, 0xF8, 0x20, uint8_t((0x10 ^ 0xFF) & 63)},
         {0xFF000010, 0xFF000010, 0xFF000020, 0xFF000010}},
        {"an index entry never written is 0", 1, {0x05}, {0x00000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(Qoif(c.w, 1, c.ops));
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.width, c.w);
        // Every pixel of the row is compared, which for the long run means all 33.
        for (size_t i = 0; i < c.pixels.size(); ++i) EXPECT_EQ(Px(d, int(i)), c.pixels[i]) << i;
    }
}

TEST(ReadQOIF, RandomImagesRoundTripThroughTheEncoder)
{
    const struct {
        uint32_t w, h;
    } sizes[] = {{1, 1}, {7, 3}, {64, 64}, {300, 5}, {1, 9000}};
    // Raised for each image, so the fifteen images come from fifteen different seeds.
    uint32_t seed = 1;
    for (auto s : sizes)
        for (int kind = 0; kind < 3; ++kind) {
            const Bytes image = RandomImage(s.w, s.h, seed++, kind);
            const Bytes plain = QOIF_Encode(image.data(), s.w, s.h);
            // The same stream is read twice, plain and packed, and both must give the same pixels.
            for (const Bytes& file : {plain, QOIF_Pack(plain)}) {
                const Decoded d = Decode(file);
                ASSERT_TRUE(d.ok) << s.w << "x" << s.h << " kind " << kind;
                EXPECT_EQ(d.width, int32_t(s.w));
                EXPECT_EQ(d.height, int32_t(s.h));
                // The format loses nothing, so the comparison is exact, alpha included.
                EXPECT_EQ(d.pixels, image) << s.w << "x" << s.h << " kind " << kind;
            }
        }
}

TEST(ReadQOIF, RefusesBadAndCutFiles)
{
    const Bytes image = RandomImage(16, 16, 5, 0);
    const Bytes plain = QOIF_Encode(image.data(), 16, 16);
    // Without its last three bytes the stream runs out before all 256 pixels are given.
    Bytes cut(plain.begin(), plain.end() - 3);
    Bytes packedGarbage = Qoif(4, 4, {1, 2, 3, 4, 5, 6}, "2zoq");
    packedGarbage[8] = 64;  // unpacked size
    // A packed file whose inner file names a larger image than its header.
    Bytes inner = QOIF_Encode(image.data(), 16, 16);
    Bytes larger = QOIF_Pack(inner);
    // Byte 4 is the low byte of the outer width, so the outer header now says 8 x 16 while the
    // packed file inside still says 16 x 16.
    larger[4] = 8;
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"a short header", Bytes{'f', 'i', 'o', 'q', 1, 0, 1, 0}},
        {"width 0", Qoif(0, 1, {0x40})},
        {"a side over the limit", Qoif(20000, 1, {0x7F, 0xFF})},
        {"a stream cut in an operation", Qoif(1, 1, {0xF8})},
        {"a stream that ends before the pixels", cut},
        {"a packed stream that does not unpack", packedGarbage},
        {"a packed inner image larger than the outer", larger},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Decode(c.file).ok);
    }
}

TEST(ReadQOIF, RunsStopAtTheImage)
{
    // A run of 8224 into a 2 x 2 image and pixels after it are not written.
    const Decoded d = Decode(Qoif(2, 2, {0x7F, 0xFF, 0xF8, 0x01}));
    ASSERT_TRUE(d.ok);
    // The run already fills all four pixels with the start colour. The operation after it would
    // set red to 1, so a pixel of 0xFF000001 would mean that it was still written.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Px(d, i), 0xFF000000u);
}

// PNGs of every colour type and depth, made here with libpng, and the RGBA
// each must give.
TEST(ReadPNG, ColourTypesAndDepths)
{
    // Red, green, blue and a dark colour, used both as RGB samples and as the four palette
    // entries, so those cases expect the same colours.
    const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
    // Packed rows start on a new byte: in the 1-bit case each row is 0x40, bits 0 and 1, so black
    // then white. A tRNS shorter than the palette leaves the later entries at alpha 255. Samples
    // of 16 bits are rounded, not cut to their high byte: 0x34FF is 13567, and 13567 / 257 = 52.8
    // gives 53, where the high byte alone would give 52.
    const struct {
        const char* what;
        int type, depth;
        Bytes samples, palette, trns;
        bool interlaced;
        Bytes expected;
    } cases[] = {
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, {0, 100, 200, 255}, {}, {}, false,
         {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 255, 255, 255, 255}},
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1, {0x40, 0x40}, {}, {}, false,
         {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"grey-alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 0, 20, 50, 30, 100, 40, 255}, {}, {}, false,
         {10, 10, 10, 0, 20, 20, 20, 50, 30, 30, 30, 100, 40, 40, 40, 255}},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 3}, rgb, {}, false,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}},
        {"palette 2-bit with tRNS", PNG_COLOR_TYPE_PALETTE, 2, {0x10, 0xB0}, rgb, {0, 128}, false,
         {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 255}},
        {"RGB", PNG_COLOR_TYPE_RGB, 8, rgb, {}, {}, false,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}},
        {"RGBA", PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}, {},
         false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"RGBA 16 reduced to 8 bits", PNG_COLOR_TYPE_RGBA, 16,
         {0x12, 0x00, 0x34, 0xFF, 0x56, 0x80, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
          0xAB, 0xCD, 0, 0, 0, 0, 0, 0, 0x7F, 0x7F, 0, 0, 0, 0, 0, 0},
         {}, {}, false, {18, 53, 86, 255, 0, 0, 0, 0, 171, 0, 0, 0, 127, 0, 0, 0}},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, {0xFF, 0xFF, 0, 0, 0x80, 0, 0x40, 0}, {}, {}, false,
         {255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 255, 64, 64, 64, 255}},
        {"RGB interlaced", PNG_COLOR_TYPE_RGB, 8, rgb, {}, {}, true,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case is 2 x 2, so the samples must hold two rows of two pixels in the case's own
        // layout.
        const Bytes file = MakePNG(2, 2, c.type, c.depth, c.samples, c.interlaced, c.palette, c.trns);
        const Decoded d = Decode(file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, 2);
        EXPECT_EQ(d.height, 2);
        EXPECT_EQ(d.pixels, c.expected);
    }
}

TEST(ReadPNG, TheHeldImageIsGivenAgainUntilFreed)
{
    const Bytes a = MakePNG_RGBA(1, 1, {1, 2, 3, 4});
    const Bytes b = MakePNG_RGBA(2, 1, {5, 6, 7, 8, 9, 10, 11, 12});
    int32_t w, h;
    uint8_t* first = ReadPNG(a.data(), a.size(), &w, &h, false);
    ASSERT_NE(first, nullptr);
    // The second file is not read while an image is held: the call returns the first buffer again,
    // and the width is again 1 and not 2.
    EXPECT_EQ(ReadPNG(b.data(), b.size(), &w, &h, false), first);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(first[0], 1);
    // The reader owns the held buffer, so first must not be used after this. Only now can the
    // other file be read.
    ReadPNG_Free();
    uint8_t* second = ReadPNG(b.data(), b.size(), &w, &h, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(w, 2);
    // Byte 4 is the red of the second pixel, which the first file does not have.
    EXPECT_EQ(second[4], 9);
    ReadPNG_Free();
}

TEST(ReadPNG, HalvesByTheTextureScale)
{
    Bytes rgba(4 * 4 * 4);
    // The largest value is 63 * 3 = 189, so nothing wraps and all bytes differ; a wrong source
    // pixel changes the average.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 3);
    const Bytes file = MakePNG_RGBA(4, 4, rgba);
    for (int scale : {1, 2, 4, 8}) {
        SCOPED_TRACE(scale);
        Image_SetTextureScale(scale);
        int32_t w, h;
        uint8_t* pixels = ReadPNG_Owned(file.data(), file.size(), &w, &h, true);
        Decoded d = Take(pixels, w, h);
        // The scale is shared by later reads, so it goes back to 1 before the assertion below,
        // which would leave the test at once on failure.
        Image_SetTextureScale(1);
        ASSERT_TRUE(d.ok);
        // Scale 4 gives 4 / 4 = 1, and scale 8 would give 0 but is held at 1.
        const int32_t expected = scale == 1 ? 4 : scale == 2 ? 2 : 1;  // never below 1 side
        EXPECT_EQ(d.width, expected);
        if (scale == 2) {
            // Output (1, 0) averages source (2, 0), (3, 0), (2, 1), (3, 1).
            const int red = (rgba[8] + rgba[12] + rgba[24] + rgba[28]) / 4;
            // Byte 4 is the red of output pixel (1, 0). Its four sources hold 24, 36, 72 and 84,
            // which add up to 216 and average 54.
            EXPECT_EQ(d.pixels[4], red);
        }
    }
    int32_t w, h;
    uint8_t* pixels = ReadPNG_Owned(file.data(), file.size(), &w, &h, false);
    Decoded plain = Take(pixels, w, h);
    EXPECT_EQ(plain.width, 4);
}

TEST(ReadPNG, RefusesOversizedAndCutFiles)
{
    Bytes big = MakePNG(1, 1, PNG_COLOR_TYPE_GRAY, 8, {7});
    // IHDR width at bytes 16..19 (big-endian); the CRC then fails too, but
    // the side is refused first either way.
    big[17] = 0x01;
    // Setting byte 17 to 1 turns the width from 1 into 0x00010001, which is 65537.
    EXPECT_FALSE(Decode(big).ok);
    const Bytes good = MakePNG_RGBA(8, 8, Bytes(256, 9));
    // The cuts fall inside the signature, inside the header chunk, just after the start of the
    // chunk that follows it, and near the end, where the 12-byte IEND chunk and 8 bytes before it
    // are lost.
    for (size_t cut : {size_t(4), size_t(12), size_t(40), good.size() - 20}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(Decode(Bytes(good.begin(), good.begin() + long(cut))).ok);
    }
}

TEST(ReadGIF, TransparencyAndFramePlacement)
{
    // Four colours: black, red, green and blue, so index 3 is blue.
    const Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    const Bytes indices = {1, 2, 3, 1};
    // A 2 x 2 frame at (1, 1) of a 4 x 3 screen; index 3 is transparent.
    const Decoded d = Decode(MakeGIF(4, 3, 1, 1, 2, 2, indices, palette, 3, 1));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, 4);
    ASSERT_EQ(d.height, 3);
    auto at = [&](int x, int y) { return Px(d, y * 4 + x); };
    // Screen pixels that the frame does not cover stay 0, transparent black, and do not take
    // palette entry 0 with an opaque alpha.
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(at(1, 1), 0xFF0000FFu);
    EXPECT_EQ(at(2, 1), 0xFF00FF00u);
    EXPECT_EQ(at(1, 2) >> 24, 0u);  // the transparent index
    EXPECT_EQ(at(1, 2) & 0xFFFFFF, 0xFF0000u);  // keeps its map colour
    EXPECT_EQ(at(2, 2), 0xFF0000FFu);
    EXPECT_EQ(at(3, 2), 0u);

    // Flags bit 0 clear: the index byte means nothing.
    const Decoded opaque = Decode(MakeGIF(2, 2, 0, 0, 2, 2, indices, palette, 3, 0));
    ASSERT_TRUE(opaque.ok);
    // Index 3 is still named as transparent, but without the flag it is drawn as opaque blue.
    EXPECT_EQ(Px(opaque, 2), 0xFFFF0000u);
}

TEST(ReadGIF, IndicesPastTheMapAreTransparentAndBleedFillsThem)
{
    // A global map of two colours, and an image of 3-bit indices (its own
    // map of 8, which the reader does not use) with index 5.
    const Bytes palette = {200, 100, 0, 0, 100, 200};
    const Bytes file = MakeGIF(3, 1, 0, 0, 3, 1, {0, 5, 1}, palette, -1, 1, 8);
    const Decoded d = Decode(file);
    ASSERT_TRUE(d.ok);
    // The screen's map has two colours, so index 5 has no entry and the pixel becomes 0.
    EXPECT_EQ(Px(d, 1), 0u);
    int32_t w, h;
    uint8_t* pixels = ReadGIF(file.data(), file.size(), &w, &h, false, true);
    Decoded bled = Take(pixels, w, h);
    ASSERT_TRUE(bled.ok);
    // The hole takes the average of its two neighbours, (200, 100, 0) and (0, 100, 200), which is
    // 100 in each channel. Its alpha stays 0.
    EXPECT_EQ(Px(bled, 1), uint32_t(100 | 100 << 8 | 100 << 16));
}

TEST(ReadGIF, RefusesCutFiles)
{
    const Bytes file = MakeGIF(8, 8, 0, 0, 8, 8, Bytes(64, 1), {0, 0, 0, 9, 9, 9});
    // The cuts leave the signature alone, the signature with the screen descriptor, a file that
    // stops before its pixel data, and one that loses the trailer and the two bytes before it.
    for (size_t cut : {size_t(6), size_t(13), size_t(30), file.size() - 3}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(Decode(Bytes(file.begin(), file.begin() + long(cut))).ok);
    }
}

// The whole file is read to its trailer: a fault in any later record fails
// the read, though only the first image is shown, and a graphic-control
// block before a later image does not touch the first.
TEST(ReadGIF, TheWholeFileIsReadAndOnlyTheFirstImageShown)
{
    const Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0};
    const Bytes first = MakeGIF(2, 1, 0, 0, 2, 1, {1, 2}, palette);
    // The last byte must be the trailer, because body drops exactly one byte to make room for more
    // records.
    ASSERT_EQ(first.back(), 0x3B);
    const Bytes body(first.begin(), first.end() - 1);
    // Later records: a graphic-control block making index 1 transparent,
    // and 1 x 1 (or 2 x 1) images of minimum code size 2 whose codes are
    // clear, index 0, end.
    const Bytes control = {0x21, 0xF9, 4, 1, 0, 0, 1, 0};
    // The codes are 3 bits wide and taken from the low end of 0x44, 0x01: 100 is 4, clear; 000 is
    // index 0; then 101, which spans both bytes, is 5, end.
    const Bytes frame = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0};
    // The same codes under a width of 2: the end code comes after one pixel of two.
    const Bytes shortFrame = {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0};
    // The zero directly after the code size closes the data before any code is given.
    const Bytes emptyData = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 0};
    const Bytes comment = {0x21, 0xFE, 3, 'a', 'b', 'c', 0};
    // Starts from the first image without its trailer, so each case that needs a trailer must add
    // 0x3B itself.
    const auto join = [&](std::initializer_list<Bytes> parts) {
        Bytes out = body;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        const char* what;
        Bytes file;
        bool read;
    };
    const Case cases[] = {
        {"one image", first, true},
        {"three images and a comment", join({control, frame, comment, frame, frame, {0x3B}}), true},
        {"no trailer", body, false},
        {"a later image without its trailer", join({frame}), false},
        {"a later image whose codes end a pixel short", join({shortFrame, {0x3B}}), false},
        {"a later image with no data", join({emptyData, {0x3B}}), false},
        {"a later extension cut short", join({{0x21, 0xFE, 3, 'a'}}), false},
        {"a record of no known kind", join({{0x00, 0x3B}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(c.file);
        ASSERT_EQ(d.ok, c.read);
        // A refused file has no pixels, so the checks below would read outside an empty vector.
        if (!d.ok) continue;
        EXPECT_EQ(d.width, 2);
        EXPECT_EQ(d.height, 1);
        // This pixel has index 1, the one the later control block makes transparent; it must still
        // be opaque red.
        EXPECT_EQ(Px(d, 0), 0xFF0000FFu);
        EXPECT_EQ(Px(d, 1), 0xFF00FF00u);
    }
    // An image far wider than its screen (and than any screen read) is
    // read, and only its part on the screen kept.
    Bytes wide(size_t(kImageMaxSide) + 1, 2);
    // One red index and then only green ones, so the two pixels on the screen show that the row
    // was kept from its left end.
    wide[0] = 1;
    const Decoded d = Decode(MakeGIF(2, 1, 0, 0, kImageMaxSide + 1, 1, wide, palette));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(Px(d, 0), 0xFF0000FFu);
    EXPECT_EQ(Px(d, 1), 0xFF00FF00u);
}

TEST(ReadJPEG, GreyAndColour)
{
    Bytes grey(16 * 16), rgb(16 * 16 * 3);
    for (int i = 0; i < 256; ++i) {
        // Grey runs slowly from 100 to 115 across each row, and only blue changes in the colour
        // image, from 20 to 35 down the rows. Such smooth images lose little in JPEG, which lets
        // the tolerance below be as small as 6.
        grey[i] = uint8_t(100 + (i % 16));
        rgb[3 * i] = 200, rgb[3 * i + 1] = 60, rgb[3 * i + 2] = uint8_t(20 + i / 16);
    }
    for (int components : {1, 3}) {
        SCOPED_TRACE(components);
        const Bytes& samples = components == 1 ? grey : rgb;
        const Decoded d = Decode(MakeJPEG(16, 16, components, samples));
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.width, 16);
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c) {
                const int expected = components == 1 ? grey[i] : rgb[3 * i + c];
                EXPECT_NEAR(d.pixels[4 * i + c], expected, 6) << i;
            }
            // JPEG stores no alpha here, so the reader must fill in 255.
            EXPECT_EQ(d.pixels[4 * i + 3], 255);
        }
    }
}

TEST(ImageSides, OverTheLimitAreRefusedBeforeDecoding)
{
    // A GIF screen and a JPEG one pixel wider than the limit.
    const Bytes gif = MakeGIF(kImageMaxSide + 1, 1, 0, 0, 1, 1, {0}, {0, 0, 0, 1, 1, 1});
    // The image inside is only 1 x 1, so it is the side of the screen that gets the file refused.
    EXPECT_FALSE(Decode(gif).ok);
    const Bytes jpeg = MakeJPEG(kImageMaxSide + 1, 1, 1, Bytes(size_t(kImageMaxSide) + 1, 50), 50);
    EXPECT_FALSE(Decode(jpeg).ok);
    int32_t w, h;
    // Asking for the size alone applies the same limit as decoding.
    EXPECT_FALSE(Image_GetSize(jpeg.data(), jpeg.size(), &w, &h));
    // At the limit: decoded.
    const Bytes edge = MakeJPEG(kImageMaxSide, 1, 1, Bytes(size_t(kImageMaxSide), 50), 50);
    // The limit itself is allowed; only a side greater than it is refused.
    EXPECT_TRUE(Decode(edge).ok);
}

TEST(ReadJPEG, CutFilesEndWithoutReadingOn)
{
    Bytes rgb(32 * 32 * 3, 77);
    const Bytes file = MakeJPEG(32, 32, 3, rgb);
    // Cut in the header: refused; cut in the scan: the fake end marker ends
    // the decode inside the data (ASan would see any read past it).
    EXPECT_FALSE(Decode(Bytes(file.begin(), file.begin() + 20)).ok);
    Bytes scan(file.begin(), file.end() - 40);
    // The result is not checked, as either outcome is accepted; what matters is that the call
    // comes back and stays inside the data. The vector is exactly as long as the cut file, so a
    // read past it leaves the allocation.
    Decode(scan);
}

// Files written by ImageMagick decode to the pixels ImageMagick itself
// reads back from them.
TEST(ImageMagickFiles, DecodeToWhatImageMagickReads)
{
    const std::string convert = ImageMagick();
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    char folder[] = "/tmp/runner_im_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    // A source image with transparency, colours and a gradient.
    const int w = 19, h = 13;
    Bytes rgba(w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(y * w + x) * 4];
            p[0] = uint8_t(x * 13), p[1] = uint8_t(y * 19), p[2] = uint8_t((x * y) & 255);
            // Every fifth diagonal is fully transparent, so the formats that keep alpha have
            // something to get wrong.
            p[3] = (x + y) % 5 == 0 ? 0 : 255;
        }
    WriteFileBytes(dir + "/source.rgba", rgba);
    // Raw samples carry no header, so the size and depth must be named before the file on the
    // command line.
    const std::string source = "-size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 " +
                               dir + "/source.rgba";
    // The tolerance is the largest difference allowed in a colour channel: 0 where nothing may be
    // lost, 1 for the 16-bit file, whose reduction to 8 bits may round differently, and 8 for the
    // JPEG files.
    const struct {
        const char* name;
        const char* options;
        int tolerance;
    } cases[] = {
        {"rgba.png", "", 0},
        {"rgb.png", "-alpha off -define png:color-type=2", 0},
        {"grey.png", "-alpha off -colorspace gray -define png:color-type=0", 0},
        {"grey1.png", "-alpha off -colorspace gray -threshold 50% -define png:bit-depth=1 -type bilevel", 0},
        {"greyalpha.png", "-colorspace gray -define png:color-type=4", 0},
        {"palette.png", "-colors 16 -define png:color-type=3", 0},
        {"rgba16.png", "-depth 16 -define png:bit-depth=16", 1},
        {"interlaced.png", "-interlace PNG", 0},
        {"image.gif", "-colors 32", 0},
        {"image.jpg", "-alpha off -quality 92", 8},
        {"grey.jpg", "-alpha off -colorspace gray -quality 92", 8},
    };
    Bytes raw;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + "/" + c.name;
        ASSERT_TRUE(RunCommand(convert + " " + source + " " + c.options + " " + file, &raw));
        // The second command writes plain RGBA to its standard output, so raw now holds
        // ImageMagick's own reading: 19 * 13 * 4 = 988 bytes.
        ASSERT_TRUE(RunCommand(convert + " " + file + " -depth 8 rgba:-", &raw));
        const Decoded d = Decode(ReadFileBytes(file));
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.width, w);
        ASSERT_EQ(d.height, h);
        ASSERT_EQ(raw.size(), d.pixels.size());
        int worst = 0;
        for (size_t i = 0; i < raw.size(); i += 4) {
            // Alpha gets no tolerance, even in the files with loss.
            EXPECT_EQ(d.pixels[i + 3], raw[i + 3]) << "alpha of pixel " << i / 4;
            if (raw[i + 3] == 0) continue;  // colour under full transparency is free
            // Only the worst difference is kept, so a bad file gives one failure and not one for
            // each pixel.
            for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(d.pixels[i + ch] - raw[i + ch]));
        }
        EXPECT_LE(worst, c.tolerance);
    }
    std::system(("rm -rf " + dir).c_str());
}

// Filled by the completion callback while the test may be polling it from another thread, hence
// the atomic flag.
struct AsyncResult {
    std::atomic<bool> done{false};
    Decoded decoded;
};

// Takes over the pixels through Take, for failed decodes too, where they are null. The flag must
// be set last: a test that sees done may then read decoded without a lock.
void StoreResult(uint8_t* pixels, int32_t w, int32_t h, void* user, bool)
{
    auto* r = static_cast<AsyncResult*>(user);
    r->decoded = Take(pixels, w, h);
    r->done = true;
}

TEST(ImageAsync, DecodesOnAWorker)
{
    JobManager_ForTest jobs;
    const Bytes image = RandomImage(9, 4, 3, 1);
    const Bytes file = QOIF_Encode(image.data(), 9, 4);
    // A header for one pixel with no operations after it, so the job is accepted and the decode
    // itself fails.
    const Bytes bad = Qoif(1, 1, {});
    AsyncResult good, failed;
    ASSERT_TRUE(ReadQOIF_Async(file.data(), file.size(), StoreResult, &good, -1, false));
    ASSERT_TRUE(ReadQOIF_Async(bad.data(), bad.size(), StoreResult, &failed, -1, false));
    // Missing data or a missing callback is refused at the call, before it returns, while a bad
    // file is only found out by the job.
    EXPECT_FALSE(ReadQOIF_Async(nullptr, 4, StoreResult, &good, -1, false));
    EXPECT_FALSE(ReadQOIF_Async(file.data(), file.size(), nullptr, &good, -1, false));
    // Both results must be in before the checks, and the files and results must stay alive until
    // then, since the jobs are given pointers to them.
    jobs.WaitFor([&] { return good.done && failed.done; });
    EXPECT_EQ(good.decoded.pixels, image);
    EXPECT_FALSE(failed.decoded.ok);
    // A failed decode still runs its callback, with null pixels and a width of -1.
    EXPECT_EQ(failed.decoded.width, -1);
}

// Jobs the manager drops unrun at its shutdown are still freed (the leak
// checker of this build reports them otherwise), and their completions
// never run.
TEST(ImageAsync, JobsDroppedAtShutdownAreFreed)
{
    JobManager::Init(2);  // workers never started: every job stays queued
    const Bytes file = QOIF_Encode(RandomImage(2, 2, 3, 1).data(), 2, 2);
    AsyncResult first, second;
    ASSERT_TRUE(ReadQOIF_Async(file.data(), file.size(), StoreResult, &first, -1, false));
    ASSERT_TRUE(ReadQOIF_Async(file.data(), file.size(), StoreResult, &second, -1, false));
    JobManager::Shutdown();
    Image_FreeDroppedDecodes();
    // The second call finds nothing left to free and must do no harm.
    Image_FreeDroppedDecodes();
    // The flag is set only by StoreResult, so false shows that the completion did not run.
    EXPECT_FALSE(first.done);
    EXPECT_FALSE(second.done);
}

}  // namespace
