// Shapes as the batch receives them: kinds, counts, spans, colours, and the
// free-form primitive's limits. No device is needed: the capture sees each
// batch before it reaches one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Batch_Capture.h"
#include "draw/GR_Draw.h"
#include "graphics/Graphics_Frame.h"
#include "host/Error.h"

namespace {

struct CV {
    float x, y, z;
    uint32_t colour;
};
struct TV {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

class Shapes : public ::testing::Test {
protected:
    void SetUp() override
    {
        GR_Draw_Init();
        GR_Draw_SetAlphaDirect(1.0f);
        GR_Draw_SetColourDirect(0x123456);
        Graphics_SetDepth(0);
    }
    void TearDown() override
    {
        GR_Draw_SetCirclePrecision(24);
        GR_Draw_SetCornerIds(false);
        GR_Draw_SetAlphaDirect(1.0f);
    }
    BatchCaptureScope capture;
};

// The bounding box of a batch's positions.
struct Box {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};
Box Bounds(const CapturedBatch& b)
{
    Box box;
    for (int64_t i = 0; i < b.count; ++i) {
        float x, y;
        if (b.format == 16) x = b.At<CV>(i).x, y = b.At<CV>(i).y;
        else x = b.At<TV>(i).x, y = b.At<TV>(i).y;
        box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x), box.y1 = std::max(box.y1, y);
    }
    return box;
}

TEST_F(Shapes, CirclePrecisionIsRoundedAndDrivesVertexCounts)
{
    const struct {
        int asked, kept;
    } cases[] = {{3, 4}, {30, 28}, {63, 60}, {64, 64}, {65, 64}, {1000, 64}, {-7, 4}};
    for (const auto& c : cases) {
        GR_Draw_SetCirclePrecision(c.asked);
        EXPECT_EQ(GR_Draw_GetCirclePrecision(), c.kept) << c.asked;
    }
    GR_Draw_SetCirclePrecision(24);
    GR_Draw_Circle(100, 100, 5, false);
    GR_Draw_Circle(100, 100, 5, true);
    GR_Draw_RoundRect(0, 0, 4, 40, 10, 10, false);
    auto b = capture.Take();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].kind, kPrimTriangleList);
    EXPECT_EQ(b[0].count, 72);
    EXPECT_EQ(b[0].format, 16);
    EXPECT_EQ(b[1].kind, kPrimLineStrip);
    EXPECT_EQ(b[1].count, 25);
    EXPECT_EQ(b[2].kind, kPrimTriangleFan);
    EXPECT_EQ(b[2].count, 30);
    // The centre lies one pixel right of and below the given centre.
    CV centre = b[0].At<CV>(0);
    EXPECT_FLOAT_EQ(centre.x, 101);
    EXPECT_FLOAT_EQ(centre.y, 101);
    Box box = Bounds(b[1]);
    EXPECT_NEAR(box.x0, 96, 1e-4);
    EXPECT_NEAR(box.x1, 106, 1e-4);
    // A rounded rectangle narrower than its corner: the corner is the width.
    Box rr = Bounds(b[2]);
    EXPECT_NEAR(rr.x1 - rr.x0, 4.01f, 1e-3);
}

TEST_F(Shapes, SpansAndPixelOffsets)
{
    GR_Draw_Rectangle(10, 10, 20, 20, false);
    GR_Draw_Rectangle(20, 20, 10, 10, true);
    GR_Draw_Line(0, 0, 10, 0);
    GR_Draw_Point(3, 4);
    auto b = capture.Take();
    ASSERT_EQ(b.size(), 5u);
    // Only the second corner gets the offset, before the ordering.
    Box filled = Bounds(b[0]);
    EXPECT_EQ(b[0].kind, kPrimTriangleFan);
    EXPECT_EQ(b[0].count, 5);
    EXPECT_FLOAT_EQ(filled.x0, 10);
    EXPECT_FLOAT_EQ(filled.x1, 21.01f);
    EXPECT_FLOAT_EQ(filled.y1, 21.01f);
    Box outline = Bounds(b[1]);
    EXPECT_EQ(b[1].kind, kPrimLineStrip);
    EXPECT_EQ(b[1].count, 5);
    EXPECT_FLOAT_EQ(outline.x0, 11);
    EXPECT_FLOAT_EQ(outline.x1, 20.01f);
    EXPECT_EQ(b[2].kind, kPrimPointList);
    EXPECT_EQ(b[2].count, 4);
    ASSERT_EQ(b[3].kind, kPrimLineList);
    EXPECT_FLOAT_EQ(b[3].At<CV>(0).x, 1);
    EXPECT_FLOAT_EQ(b[3].At<CV>(0).y, 1);
    EXPECT_FLOAT_EQ(b[3].At<CV>(1).x, 11);
    EXPECT_EQ(b[3].At<CV>(1).colour, 0xFF123456u);
    EXPECT_FLOAT_EQ(b[4].At<CV>(0).x, 4);
    EXPECT_FLOAT_EQ(b[4].At<CV>(0).y, 5);
}

// Corner colours are 24-bit: each corner takes the draw alpha, as every
// other shape's colours do.
TEST_F(Shapes, RectangleCornerColoursTakeTheDrawAlpha)
{
    GR_Draw_SetAlphaDirect(0.5f);
    GR_Draw_RectangleColour(0, 0, 4, 4, 0x0000FF, 0x00FF00, 0xAAFF0000u, 0x123456, false);
    auto b = capture.Take();
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(b[0].count, 5);
    const uint32_t want[5] = {0x7F0000FFu, 0x7F00FF00u, 0x7FFF0000u, 0x7F123456u, 0x7F0000FFu};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b[0].At<TV>(i).colour, want[i]) << i;
}

TEST_F(Shapes, HealthBarArrowAndWideLine)
{
    // 75 with low red, middle yellow and high green: halfway yellow-green.
    GR_Draw_Healthbar(0, 0, 100, 10, 75, 0, 0x0000FF, 0x00FFFF, 0x00FF00, 5, false, false);
    auto b = capture.Take();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].At<TV>(0).colour, 0xFF00FF80u);  // red 128 (rounded), green 255
    Box bar = Bounds(b[0]);
    EXPECT_FLOAT_EQ(bar.x0, 0);
    EXPECT_FLOAT_EQ(bar.x1, 76.01f);  // direction 5 fills from the left
    // An amount of 0 draws only the back and its border.
    GR_Draw_Healthbar(0, 0, 100, 10, 0, 0xFF0000, 0, 0, 0, 0, true, true);
    b = capture.Take();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].At<TV>(0).colour, 0xFFFF0000u);
    EXPECT_EQ(b[1].At<TV>(0).colour, 0xFF000000u);

    // An arrow shorter than its head gets a head as long as itself.
    GR_Draw_Arrow(0, 0, 6, 0, 20);
    b = capture.Take();
    ASSERT_EQ(b.size(), 2u);
    ASSERT_EQ(b[1].kind, kPrimTriangleList);
    EXPECT_FLOAT_EQ(b[1].At<TV>(0).x, 1);   // 6 - 6 + offset
    EXPECT_FLOAT_EQ(b[1].At<TV>(0).y, 3);   // 0 + 6/3 + offset
    EXPECT_FLOAT_EQ(b[1].At<TV>(1).x, 7);
    EXPECT_FLOAT_EQ(b[1].At<TV>(2).y, -1);
    // Zero length: no line, no head; a wide line likewise.
    GR_Draw_Arrow(5, 5, 5, 5, 4);
    GR_Draw_LineWidth(5, 5, 5, 5, 4);
    EXPECT_TRUE(capture.Take().empty());
    GR_Draw_LineWidthColour(0, 0, 10, 0, 4, 0x0000FF, 0x00FF00);
    b = capture.Take();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].kind, kPrimTriangleFan);
    EXPECT_FLOAT_EQ(b[0].At<CV>(0).y, 3);
    EXPECT_FLOAT_EQ(b[0].At<CV>(3).y, -1);
    EXPECT_EQ(b[0].At<CV>(0).colour, 0xFF0000FFu);
    EXPECT_EQ(b[0].At<CV>(1).colour, 0xFF00FF00u);
}

TEST_F(Shapes, PrimitivesAreTrimmedToWholePrimitivesOnly)
{
    const struct {
        int kind, vertices, submitted;
    } cases[] = {
        {kPrimTriangleList, 4, 4}, {kPrimTriangleList, 2, 0}, {kPrimLineStrip, 1, 0},
        {kPrimTriangleFan, 3, 3},  {kPrimPointList, 1, 1},    {7, 6, 0},
    };
    for (const auto& c : cases) {
        GR_Draw_PrimitiveBegin(c.kind, -1);
        for (int i = 0; i < c.vertices; ++i) GR_Draw_Vertex(float(i), 0);
        GR_Draw_PrimitiveEnd();
        auto b = capture.Take();
        if (c.submitted == 0) {
            EXPECT_TRUE(b.empty()) << c.kind << " " << c.vertices;
            continue;
        }
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].count, c.submitted);
        EXPECT_EQ(b[0].format, 24);
        EXPECT_FLOAT_EQ(b[0].At<TV>(0).x, 0);  // no pixel offset
    }
    GR_Draw_PrimitiveBegin(kPrimPointList, -1);
    for (int i = 0; i < 1002; ++i) GR_Draw_VertexColour(float(i), 0, 0x00FF00, 0.5f);
    EXPECT_EQ(GR_Draw_PrimitiveCount(), 1001);
    GR_Draw_PrimitiveEnd();
    auto b = capture.Take();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].count, 1001);
    EXPECT_EQ(b[0].At<TV>(0).colour, 0x7F00FF00u);
}

// A number that is neither a texture id, nor -1, nor an entry handle is
// refused; it used to be read as the address of a page entry.
TEST_F(Shapes, PrimitiveTexturesAreOnlyHandles)
{
    static std::vector<std::string> errors;
    errors.clear();
    Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                     const std::vector<std::string>&) { errors.emplace_back(message); });
    for (int64_t bogus : {int64_t(5), int64_t(100000), int64_t(0x7FFF0000), int64_t(-2)}) {
        GR_Draw_PrimitiveBegin(kPrimTriangleList, bogus);
        for (int i = 0; i < 3; ++i) GR_Draw_VertexTexture(float(i), 0, 0.5f, 0.5f);
        GR_Draw_PrimitiveEnd();
    }
    Error_SetScriptHooks(nullptr, nullptr);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "Illegal texture supplied.");
    // Four untextured triangles.
    int64_t vertices = 0;
    for (const CapturedBatch& b : capture.Take()) {
        EXPECT_EQ(b.texture, nullptr);
        EXPECT_FLOAT_EQ(b.At<TV>(0).u, 0.5f);
        vertices += b.count;
    }
    EXPECT_EQ(vertices, 12);
}

TEST_F(Shapes, ColourSets)
{
    struct Case {
        int32_t colour;
        float alpha;
        bool ids;
        uint32_t want[4];
    };
    const Case cases[] = {
        {0xFFFFFF, 1.0f, true, {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu}},
        {0xFFFFFF, 1.0f, false, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {0xFFFFFF, 0.5f, false, {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu}},
        {0x123457, 1.5f, false, {0xFF123457u, 0xFF123457u, 0xFF123457u, 0xFF123457u}},
        {0x123457, -0.1f, true, {0x00123456u, 0x00123457u, 0x00133456u, 0x00133457u}},
    };
    for (const Case& c : cases) {
        GR_Draw_SetCornerIds(c.ids);
        const uint32_t* got = GR_Draw_GetColours(c.colour, c.alpha);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], c.want[i]) << std::hex << c.colour << " corner " << i;
    }
    EXPECT_EQ(MakeColourRGB(0x1FF, 2, 3), 0x0302FFu);
}

}  // namespace
