// Script vertex buffers: checked writing and its messages, growth, submit
// splits, frozen draws read back, the unchecked writers.
#include <cmath>
#include <cstring>
#include <iterator>

#include "Shader_Fixture.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexFormat.h"

namespace {

// Tests script vertex buffers from declaring a format through writing and submitting to the pixels
// drawn. A buffer is begun with a format, filled element by element, ended, and then submitted or
// frozen; the tests also break this order to pin the messages. Checked writers follow the format's
// layout, while unchecked ones append bytes as they come. That mode is a global switch, so the
// tests that turn it off turn it on again. The helpers build the two common formats and write one
// vertex.
class VertexBufferTest : public ShaderTest {
protected:
    // position, colour, texcoord (stride 20).
    int32_t FormatPCT()
    {
        Call("vertex_format_begin");
        Call("vertex_format_add_position");
        Call("vertex_format_add_colour");
        Call("vertex_format_add_texcoord");
        return int32_t(CallReal("vertex_format_end"));
    }
    // Three position floats and a four-byte colour make a stride of 16, with the colour at offset
    // 12.
    int32_t FormatPC3()
    {
        Call("vertex_format_begin");
        Call("vertex_format_add_position_3d");
        Call("vertex_format_add_colour");
        return int32_t(CallReal("vertex_format_end"));
    }
    // Splits a colour word into the two arguments the script function takes: the low 24 bits, and
    // the top byte as an alpha from 0 to 1. Alpha is truncated when written, but the callers here
    // pass 0 or 255, which convert exactly.
    void Vertex(int vb, double x, double y, uint32_t colour)
    {
        Call("vertex_position_3d", {vb, x, y, 0.0});
        Call("vertex_colour", {vb, double(colour & 0xFFFFFF), double(colour >> 24) / 255.0});
    }
};

// Walks one vertex through each misuse in turn. A refused call must leave the vertex as it was, so
// that it can still be completed and its bytes checked at the end.
TEST_F(VertexBufferTest, CheckedWritingFindsElementsAndReportsMisuse)
{
    const int32_t f = FormatPCT();
    const int vb = int(CallReal("vertex_create_buffer"));
    Call("vertex_position", {vb, 1.0, 2.0});
    EXPECT_EQ(s_errors.back(), "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    Call("vertex_begin", {vb, f});
    // Colour before position: one warning (for the position bit).
    Call("vertex_colour", {vb, 0x0000FF, 1.0});
    Call("vertex_colour", {vb, 0x0000FF, 1.0});
    EXPECT_EQ(s_errors.back(), "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    Call("vertex_position", {vb, 1.0, 2.0});
    Call("vertex_normal", {vb, 0.0, 0.0, 1.0});
    EXPECT_EQ(s_errors.back(), "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    // The texcoord is still missing, so the end is refused and the buffer stays open. The next
    // call supplies it, and the second end succeeds.
    Call("vertex_end", {vb});
    EXPECT_EQ(s_errors.back(), "Must finish writing vertex before end.");
    Call("vertex_texcoord", {vb, 0.5, 0.25});
    EXPECT_EQ(Printed().find("warning - vertex_colour - vertex buffer is being filled out of order"), 0u) << Printed();
    // The last warning is also the first, so the out-of-order write was reported once.
    EXPECT_EQ(Printed().rfind("warning"), 0u);
    const size_t errors = s_errors.size();
    Call("vertex_end", {vb});
    EXPECT_EQ(s_errors.size(), errors);
    EXPECT_EQ(CallReal("vertex_get_number", {vb}), 1.0);
    CVertexBuffer* b = VertexBuffer_Get(vb);
    float pos[2], uv[2];
    uint32_t colour;
    // In the stride of 20 the position is at 0, the colour at 8 and the texcoord at 12, although
    // the colour was written first.
    std::memcpy(pos, b->data, 8);
    std::memcpy(&colour, b->data + 8, 4);
    std::memcpy(uv, b->data + 12, 8);
    EXPECT_EQ(pos[0], 1.0f);
    EXPECT_EQ(colour, 0xFF0000FFu);
    EXPECT_EQ(uv[1], 0.25f);
    Call("vertex_position", {vb, 1.0});
    EXPECT_EQ(s_errors.back(), "VERTEX BUILDER: Illegal argument count");
}

TEST_F(VertexBufferTest, ColourAlphaIsTruncatedAndHeldToAByte)
{
    const int32_t f = FormatPC3();
    const int vb = int(CallReal("vertex_create_buffer"));
    struct Row {
        double alpha;
        uint32_t byte;
    };
    // Alpha is scaled by 255, cut to a whole number and held to 0 to 255: 0.5 gives 127.5 and so
    // 127, and 1.004 gives 256.02 and so 255. The huge values do not fit an integer and NaN has no
    // integer value, so they need handling before the conversion.
    const Row rows[] = {{0.5, 127},   {1.0, 255},     {1.003, 255}, {1.004, 255}, {-0.001, 0},
                        {-0.5, 0},    {1e300, 255},   {-1e300, 0},  {5e9, 255},   {std::nan(""), 0}};
    for (const char* writer : {"vertex_colour", "vertex_color"}) {
        // The second spelling reuses the buffer, and its words are checked from offset 0 again, so
        // beginning anew restarts the writing.
        Call("vertex_begin", {vb, f});
        for (const Row& r : rows) {
            Call("vertex_position_3d", {vb, 0.0, 0.0, 0.0});
            Call(writer, {vb, double(0x123456), r.alpha});
        }
        Call("vertex_end", {vb});
        const CVertexBuffer* b = VertexBuffer_Get(vb);
        for (size_t i = 0; i < std::size(rows); ++i) {
            uint32_t word;
            std::memcpy(&word, b->data + 16 * i + 12, 4);
            EXPECT_EQ(word, 0x123456u | (rows[i].byte << 24)) << writer << " " << rows[i].alpha;
        }
    }
    // The unchecked writer and the text renderer's entry point share the rule.
    VertexBuffer_Begin(vb, f);
    VertexBuffer_AddFloat2(vb, 0, 0);
    VertexBuffer_AddColour(vb, 0xFF, 1e300);
    uint32_t word;
    // AddFloat2 wrote 8 bytes, so the colour follows at 8 and not at the format's offset 12.
    std::memcpy(&word, VertexBuffer_Get(vb)->data + 8, 4);
    EXPECT_EQ(word, 0xFF0000FFu);
}

TEST_F(VertexBufferTest, RepeatedUsagesFillInOrderAndBuffersGrow)
{
    Call("vertex_format_begin");
    Call("vertex_format_add_texcoord");
    Call("vertex_format_add_texcoord");
    const int32_t f = int32_t(CallReal("vertex_format_end"));
    // A request for 10 bytes is raised to 256.
    EXPECT_EQ(CallReal("vertex_get_buffer_size", {CallReal("vertex_create_buffer_ext", {10})}), 256.0);
    const int vb = int(CallReal("vertex_create_buffer_ext", {16}));
    Call("vertex_begin", {vb, f});
    for (int i = 0; i < 10; ++i) {
        Call("vertex_texcoord", {vb, double(i), 0.0});
        // The second call within a vertex must go to the second texcoord, so vertex i holds (i, 0,
        // 0, i). For the last vertex, floats 0 and 3 are both 9.
        Call("vertex_texcoord", {vb, 0.0, double(i)});
    }
    Call("vertex_end", {vb});
    EXPECT_TRUE(s_errors.empty());
    CVertexBuffer* b = VertexBuffer_Get(vb);
    EXPECT_EQ(b->vertexCount, 10);
    EXPECT_GE(b->capacity, 160);
    float last[4];
    std::memcpy(last, b->data + 9 * 16, 16);
    EXPECT_EQ(last[0], 9.0f);
    EXPECT_EQ(last[3], 9.0f);
}

TEST_F(VertexBufferTest, SubmitDrawsAndSplitsLargeLists)
{
    D3DTexture* target = MakeTarget(16, 16);
    const int32_t f = FormatPC3();
    const int vb = int(CallReal("vertex_create_buffer"));
    Call("vertex_begin", {vb, f});
    const double quad[6][2] = {{0, 0}, {16, 0}, {0, 16}, {16, 0}, {16, 16}, {0, 16}};
    for (auto& p : quad) Vertex(vb, p[0], p[1], 0xFF00FF00u);
    Call("vertex_end", {vb});
    // 4 is a triangle list and 5 a strip; -1 stands for no texture.
    Call("vertex_submit", {vb, 4, -1});
    Graphics_Flush();
    ExpectNear(Read(target, 8, 8), {0, 255, 0, 255});

    // 20000 triangle-list vertices: two reservations (16383 and 3617).
    const int big = int(CallReal("vertex_create_buffer"));
    Call("vertex_begin", {big, f});
    for (int i = 0; i < 20000; ++i) Vertex(big, 0, 0, 0);
    Call("vertex_end", {big});
    Graphics_Flush();
    // Ends the frame's count, so that the reservations checked below belong to the large submit
    // alone.
    Graphics_BatchEndFrame();
    Call("vertex_submit", {big, 4, -1});
    EXPECT_EQ(Graphics_BatchStats().reservations, 2);
    // A strip this long is not split like a list; it is turned down with a message and reserves
    // nothing.
    Call("vertex_submit", {big, 5, -1});
    EXPECT_NE(Printed().find("vertex_submit()::size exceeds maximum allowable size\n"), std::string::npos);
    EXPECT_EQ(Graphics_BatchStats().reservations, 2);
    Call("vertex_submit", {big, 7, -1});
    EXPECT_EQ(s_errors.back(), "vertex_submit: Primitive type error.");
}

TEST_F(VertexBufferTest, FrozenBufferDrawsAndIsMadeAgainAfterDeviceLoss)
{
    D3DTexture* target = MakeTarget(16, 16);
    const int32_t f = FormatPC3();
    const int vb = int(CallReal("vertex_create_buffer"));
    Call("vertex_begin", {vb, f});
    const double quad[4][2] = {{0, 0}, {16, 0}, {0, 16}, {16, 16}};
    for (auto& p : quad) Vertex(vb, p[0], p[1], 0xFFFF0000u);
    Call("vertex_freeze", {vb});
    EXPECT_EQ(s_errors.back(), "vertex_freeze: must end the vertex builder first");
    Call("vertex_end", {vb});
    // Freezing succeeds once, after the end. From then on the buffer can be submitted as a strip
    // but not frozen again or reopened.
    EXPECT_EQ(CallReal("vertex_freeze", {vb}), 0.0);
    Call("vertex_freeze", {vb});
    EXPECT_EQ(s_errors.back(), "vertex_freeze: Illegal vertex buffer specified.");
    Call("vertex_submit", {vb, 6, -1});
    EXPECT_EQ(s_errors.back(), "vertex_submit: Primitive type error.");
    Call("vertex_submit", {vb, 5, -1});
    Graphics_Flush();
    ExpectNear(Read(target, 8, 8), {0, 0, 255, 255});

    // The frozen buffer is not written or frozen again after this, so the second blue readback
    // shows that its contents were restored.
    Graphics_RecoverDevice();
    target = MakeTarget(16, 16);
    Call("vertex_submit", {vb, 5, -1});
    Graphics_Flush();
    ExpectNear(Read(target, 4, 12), {0, 0, 255, 255});
    Call("vertex_begin", {vb, f});
    EXPECT_EQ(s_errors.back(), "Illegal vertex buffer specified");
}

// Growth makes room for a whole vertex: half the capacity plus a stride
// more, tested before each vertex by the checked writers and before each
// element by the unchecked ones.
TEST_F(VertexBufferTest, BuffersGrowByHalfAndAStride)
{
    const int32_t f = FormatPC3();  // stride 16
    // With a stride of 16, a checked buffer of 256 bytes takes 16 vertices, and the 17th grows it
    // to 256 + 128 + 16 = 400. Unchecked writers want a whole stride free before each element: at
    // the 16th vertex's colour 252 bytes are used, and 252 + 16 passes 256, so it grows one vertex
    // earlier.
    const struct {
        bool checked;
        int vertices;
        double capacity;
    } cases[] = {{true, 16, 256}, {true, 17, 400}, {false, 15, 256}, {false, 16, 400}};
    for (const auto& c : cases) {
        VertexBuffer_SetChecked(c.checked);
        const int vb = int(CallReal("vertex_create_buffer_ext", {0}));
        Call("vertex_begin", {vb, f});
        for (int i = 0; i < c.vertices; ++i) Vertex(vb, i, 0, 0xFFFFFFFFu);
        Call("vertex_end", {vb});
        EXPECT_EQ(CallReal("vertex_get_buffer_size", {vb}), c.capacity) << c.checked << " " << c.vertices;
        EXPECT_EQ(VertexBuffer_Get(vb)->vertexCount, c.vertices);
        Call("vertex_delete_buffer", {vb});
    }
    VertexBuffer_SetChecked(true);
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(VertexBufferTest, UncheckedWritersIgnoreBadBuffersAndGrowByWhatTheyWrite)
{
    const int32_t f = FormatPC3();
    // Neither index names a buffer, and both calls must return without an error.
    VertexBuffer_AddFloat2(12345, 1, 2);
    VertexBuffer_AddColour(-1, 0, 1);
    const int vb = int(CallReal("vertex_create_buffer_ext", {0}));
    VertexBuffer_AddFloat2(vb, 1, 2);  // not begun: ignored
    EXPECT_EQ(VertexBuffer_Get(vb)->used, 0);
    VertexBuffer_SetChecked(false);
    Call("vertex_begin", {vb, f});
    for (int i = 0; i < 100; ++i) {
        // Each pass writes 8 + 4 = 12 bytes although the format's stride is 16; nothing pads the
        // vertex out.
        VertexBuffer_AddFloat2(vb, float(i), 1);
        VertexBuffer_AddColour(vb, 0xFFFFFF, 1);
    }
    // The unchecked variant writes without a format lookup.
    Call("vertex_normal", {vb, 1.0, 2.0, 3.0});
    EXPECT_TRUE(s_errors.empty());
    CVertexBuffer* b = VertexBuffer_Get(vb);
    // The count cannot come from dividing the bytes by the stride, since 1212 / 16 would give 75.
    EXPECT_EQ(b->vertexCount, 100);
    EXPECT_EQ(b->used, 100 * 12 + 12);
    EXPECT_GE(b->capacity, b->used);
    VertexBuffer_SetChecked(true);
    // The same call that was just accepted is refused once checking is back on, because the format
    // has no normal.
    Call("vertex_normal", {vb, 1.0, 2.0, 3.0});
    EXPECT_EQ(s_errors.back(), "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
}

}  // namespace
