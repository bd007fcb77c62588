// CBitmap32 with its constructors and operations, TBitmap and BitmapLoader,
// and PNG writing into the save area.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>

#include "extension/Extension_Settings.h"
#include "host/Memory_Manager.h"
#include "sprite/Graphics_Bitmap32.h"
#include "sprite/Image_Decode.h"
#include "sprite/Image_Files.h"
#include "sprite/Image_WritePNG.h"
#include "sprite/TBitmap.h"

namespace {

// A 32-bit TBitmap of the given pixel words.
TBitmap* Make32(int32_t w, int32_t h, const std::vector<uint32_t>& words)
{
    // The words are handed over as bytes, so on a little-endian machine the low byte of each comes
    // first. Callers hold the result in a unique_ptr, which deletes it.
    BitmapLoader loader(reinterpret_cast<const uint8_t*>(words.data()), w, h);
    return static_cast<TBitmap*>(loader.CreateBitmap(0));
}

// GetPixelData gives its size in bytes, hence the division by 4 to get the end of the words.
std::vector<uint32_t> Pixels(const CBitmap32& b)
{
    int32_t size;
    uint32_t* p = b.GetPixelData(&size);
    return std::vector<uint32_t>(p, p + size / 4);
}

TEST(CBitmap32, FromSizeSwapsTheColourAndClampsSides)
{
    // The width of 0 becomes 1, so two pixels remain. The colour 0x123456 has its outer bytes
    // swapped to 0x563412 and gets alpha 0xFF.
    CBitmap32 b(0, 2, 0x123456);
    EXPECT_TRUE(b.IsValid());
    EXPECT_EQ(b.GetWidth(), 1);
    EXPECT_EQ(Pixels(b), (std::vector<uint32_t>{0xFF563412, 0xFF563412}));
}

TEST(CBitmap32, FromBitmapsOfEachFormat)
{
    std::unique_ptr<TBitmap> b32(Make32(2, 1, {0x80332211, 0x00665544}));
    // Without the fourth argument the stored alpha is dropped and 0xFF put in, even over 0x00.
    EXPECT_EQ(Pixels(CBitmap32(b32.get(), false, false)), (std::vector<uint32_t>{0xFF332211, 0xFF665544}));
    EXPECT_EQ(Pixels(CBitmap32(b32.get(), false, false, true)), (std::vector<uint32_t>{0x80332211, 0x00665544}));

    TBitmap b24;
    b24.SetFormat(kBitmap24);
    b24.SetWidth(2);
    b24.SetHeight(1);
    uint8_t* rows;
    int32_t stride;
    b24.Lock(0, &rows, &stride);
    // Two pixels of 3 bytes with no padding, so the loop below fills the whole row.
    ASSERT_EQ(stride, 6);
    for (int i = 0; i < 6; ++i) rows[i] = uint8_t(i + 1);
    // The first byte of each triple ends up lowest: 1, 2, 3 becomes 0xFF030201.
    EXPECT_EQ(Pixels(CBitmap32(&b24, false, false)), (std::vector<uint32_t>{0xFF030201, 0xFF060504}));
    // Keeping alpha takes 32-bit bitmaps only.
    EXPECT_FALSE(CBitmap32(&b24, false, false, true).IsValid());
    TBitmap b8;
    b8.SetFormat(kBitmap8);
    b8.SetWidth(4);
    b8.SetHeight(1);
    b8.Lock(0, &rows, &stride);
    // An 8-bit bitmap is refused even without asking for its alpha.
    EXPECT_FALSE(CBitmap32(&b8, false, false).IsValid());
}

TEST(CBitmap32, BackgroundRemovalEdgeFillAndSmoothing)
{
    const uint32_t W = 0xFFFFFFFF, R = 0xFF0000FF;
    // A one-pixel image becomes transparent.
    std::unique_ptr<TBitmap> one(Make32(1, 1, {R}));
    // The only pixel is also the bottom-left one, so it matches the background; its colour stays
    // and only the alpha falls to 0.
    EXPECT_EQ(Pixels(CBitmap32(one.get(), true, true)), (std::vector<uint32_t>{0x000000FF}));
    // White bottom-left: every white pixel goes, also inside the image; the
    // holes take a neighbour's colour and stay transparent.
    std::unique_ptr<TBitmap> img(Make32(3, 3, {R, R, R, R, W, R, W, R, R}));
    // Pixels run row by row from the top, so index 6 is the bottom-left corner that names the
    // background and index 4 is the centre.
    const std::vector<uint32_t> removed = Pixels(CBitmap32(img.get(), true, false));
    EXPECT_EQ(removed[4], 0x000000FFu);  // left neighbour's colour
    EXPECT_EQ(removed[6], 0x000000FFu);  // right neighbour's colour
    EXPECT_EQ(removed[0], R);
    // Smoothing: an opaque pixel next to transparent ones loses 32 per
    // transparent neighbour in its 3 x 3 box (both holes reach pixel 3).
    const std::vector<uint32_t> smooth = Pixels(CBitmap32(img.get(), true, true));
    EXPECT_EQ(smooth[3] >> 24, 255u - 64);
    // Pixel 2 is the top-right corner and touches only the hole at index 4, so it loses 32 once
    // and ends at 223.
    EXPECT_EQ(smooth[2] >> 24, 255u - 32);
    // Three transparent neighbours take 96.
    std::unique_ptr<TBitmap> three(Make32(2, 2, {W, W, W, R}));
    EXPECT_EQ(Pixels(CBitmap32(three.get(), true, true))[3] >> 24, 255u - 96);
}

TEST(CBitmap32, RectangleCopiesRefuseWhatLeavesTheSource)
{
    CBitmap32 source(4, 3, 0);
    int32_t size;
    uint32_t* p = source.GetPixelData(&size);
    // Each pixel holds its own index, so a copy shows where it was taken from.
    for (int i = 0; i < 12; ++i) p[i] = uint32_t(i);
    CBitmap32 part(source, 1, 1, 2, 2);
    ASSERT_TRUE(part.IsValid());
    // The copy starts at row 1, column 1, index 1 * 4 + 1 = 5, and its second row four further on,
    // at 9.
    EXPECT_EQ(Pixels(part), (std::vector<uint32_t>{5, 6, 9, 10}));
    // In order: 3 + 2 passes the width of 4, 2 + 2 passes the height of 3, a negative left, a
    // negative top, and a width of 0.
    const int32_t bad[][4] = {{3, 0, 2, 1}, {0, 2, 1, 2}, {-1, 0, 2, 2}, {0, -1, 1, 1}, {0, 0, 0, 1}};
    for (const auto& r : bad) EXPECT_FALSE(CBitmap32(source, r[0], r[1], r[2], r[3]).IsValid()) << r[0] << "," << r[1];
}

TEST(CBitmap32, BoundingBoxBrightnessAndResize)
{
    std::unique_ptr<TBitmap> src(Make32(4, 3, {0, 0, 0, 0, 0, 0xFF000000, 0x01000000, 0, 0, 0, 0, 0}));
    CBitmap32 b(src.get(), false, false, true);
    float* box = b.GetBoundingBox();
    // The pixels at indices 5 and 6 are (1, 1) and (2, 1). An alpha of 1 is enough to count, and
    // the right and bottom sides are inclusive.
    EXPECT_EQ(box[0], 1);
    EXPECT_EQ(box[1], 1);
    EXPECT_EQ(box[2], 2);
    EXPECT_EQ(box[3], 1);
    // The box is the caller's to free, through the memory manager.
    MemoryManager::Free(box);
    std::unique_ptr<TBitmap> empty(Make32(2, 2, {0, 0, 0, 0}));
    box = CBitmap32(empty.get(), false, false, true).GetBoundingBox();
    // With no visible pixel the left side comes out greater than the right, which is how a caller
    // can tell an empty box.
    EXPECT_GT(box[0], box[2]);
    MemoryManager::Free(box);

    CBitmap32 a(2, 1, 0);
    std::unique_ptr<TBitmap> other(Make32(3, 1, {0xFF303030, 0xFFFFFFFF, 0xFF000000}));
    // The other bitmap is 3 wide and this one 2; the first two pixels pair up and the third has no
    // target.
    a.SetAlphaFromBrightness(CBitmap32(other.get(), false, false));
    EXPECT_EQ(Pixels(a)[0] >> 24, 0x30u);
    EXPECT_EQ(Pixels(a)[1] >> 24, 0xFFu);

    std::unique_ptr<TBitmap> grid(Make32(2, 2, {1, 2, 3, 4}));
    CBitmap32 r(grid.get(), false, false, true);
    r.Resize(4, 1);
    // Nearest pixel, no blending: columns 0 to 3 read source columns 0, 0, 1, 1, and the single
    // row reads source row 0.
    EXPECT_EQ(Pixels(r), (std::vector<uint32_t>{1, 1, 2, 2}));
}

TEST(TBitmap, RoundTripThroughCBitmap32)
{
    std::unique_ptr<TBitmap> src(Make32(3, 2, {1, 2, 3, 4, 5, 0x80000006}));
    EXPECT_EQ(src->GetFormat(), kBitmap32);
    EXPECT_EQ(src->Stride(), 12);
    CBitmap32 b(src.get(), false, false, true);
    std::unique_ptr<TBitmap> back(b.ToTBitmap());
    ASSERT_NE(back, nullptr);
    TBitmap copy;
    copy.Assign(back.get());
    // The pixels have passed through ToTBitmap and Assign by now, and even the alpha bytes of 0
    // must have survived.
    EXPECT_EQ(Pixels(CBitmap32(&copy, false, false, true)), Pixels(b));
    BitmapLoader loader(nullptr, 0, 0);
    EXPECT_EQ(loader.CreateBitmap(1), nullptr);
}

class WritePNG : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/runner_save_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        s_folder = std::string(folder) + "/";
        // The hook is shared by the whole program, so the earlier one is kept and put back in
        // TearDown.
        m_previous = Extension_Settings().saveFolder;
        Extension_Settings().saveFolder = [] { return s_folder.c_str(); };
    }
    void TearDown() override
    {
        Extension_Settings().saveFolder = m_previous;
        std::system(("rm -rf " + s_folder).c_str());
    }
    // Static because the hook lambda captures nothing and returns a pointer into this string.
    static inline std::string s_folder;
    const char* (*m_previous)() = nullptr;
};

TEST_F(WritePNG, WritesIntoNewFoldersAndReadsBack)
{
    // The second pixel has alpha 0 but a colour of its own, so a writer that cleared hidden
    // colours would fail the comparison.
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 250, 251, 252, 0, 9, 8, 7, 128};
    ASSERT_TRUE(write_png_file("shots/today/a.png", pixels.data(), 3, 1));
    const Bytes file = ReadFileBytes(s_folder + "shots/today/a.png");
    int32_t w, h;
    uint8_t* read = Image_Decode(file.data(), file.size(), &w, &h);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 12), pixels);
    MemoryManager::Free(read);

    ASSERT_TRUE(write_png_file("one.png", pixels.data(), 1, 1));
    const Bytes one = ReadFileBytes(s_folder + "one.png");
    read = Image_Decode(one.data(), one.size(), &w, &h);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(w * h, 1);
    // The first pixel's alpha is 4, which shows that a one-pixel image is not made opaque.
    EXPECT_EQ(read[3], 4);
    MemoryManager::Free(read);
}

TEST_F(WritePNG, RefusedNamesFail)
{
    const uint8_t pixel[4] = {};
    // One name climbs out at once, one goes into a folder first and then climbs two levels, and
    // one is absolute.
    for (const char* name : {"../out.png", "a/../../b.png", "/etc/x.png", ""})
        EXPECT_FALSE(write_png_file(name, pixel, 1, 1)) << name;
}

}  // namespace
