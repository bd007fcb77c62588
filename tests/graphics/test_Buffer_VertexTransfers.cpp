// Buffers made from and filled with a script vertex buffer's bytes: whole
// buffers, clipped ranges, copies into grow and fixed buffers, the refusals
// and their messages, and the round trip back into a vertex buffer.
#include <cstring>
#include <string>
#include <vector>

#include "Shader_Fixture.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Builtins.h"
#include "graphics/VertexBuffer.h"
#include "script/IBuffer.h"

namespace {

// Adds the buffer builtins to the shader fixture and compares raw bytes on both sides of a
// transfer. FiveVertices gives the source, while Bytes and Vertices copy out what a buffer and a
// vertex buffer hold, so that a test can compare whole ranges at once.
class BufferVertexTest : public ShaderTest {
protected:
    void SetUp() override
    {
        ShaderTest::SetUp();
        Function_Buffer_Init();
    }
    void TearDown() override
    {
        // Buffers are freed before the base fixture clears the function table and shuts the
        // renderer down.
        Buffer_FreeAll();
        ShaderTest::TearDown();
    }
    // Five vertices of position and colour (stride 12); vertex i at (i, 10 i).
    int FiveVertices()
    {
        Call("vertex_format_begin");
        Call("vertex_format_add_position");
        Call("vertex_format_add_colour");
        // Kept in the fixture because the round trip needs the same format to read the bytes back.
        m_format = int32_t(CallReal("vertex_format_end"));
        const int vb = int(CallReal("vertex_create_buffer"));
        Call("vertex_begin", {vb, m_format});
        for (int i = 0; i < 5; ++i) {
            Call("vertex_position", {vb, double(i), 10.0 * i});
            // The colour changes with i as well as the position, so a copy from the wrong vertex
            // differs in both parts.
            Call("vertex_colour", {vb, double(0x102030 + i), 1.0});
        }
        Call("vertex_end", {vb});
        // Tests then count only the errors their own calls raise.
        s_errors.clear();
        return vb;
    }
    static std::vector<uint8_t> Bytes(int32_t buffer)
    {
        IBuffer* b = Buffer_Get(buffer);
        // The bytes are copied, so the result stays valid when the buffer later grows. A missing
        // buffer gives an empty vector.
        return b ? std::vector<uint8_t>(b->Data(), b->Data() + b->Size()) : std::vector<uint8_t>();
    }
    static std::vector<uint8_t> Vertices(int vb, int first, int count)
    {
        const CVertexBuffer* v = VertexBuffer_Get(vb);
        // 12 is the stride: two position floats and a colour word. Vertices(vb, 3, 2) is therefore
        // bytes 36 up to 60. The range isn't checked, so callers must stay within the five
        // vertices.
        return std::vector<uint8_t>(v->data + first * 12, v->data + (first + count) * 12);
    }
    int32_t m_format = -1;
};

TEST_F(BufferVertexTest, WholeAndRangedBuffersHoldTheVertexBytes)
{
    const int vb = FiveVertices();
    // The arguments after the vertex buffer are the kind, 1 for a grow buffer, and the alignment.
    const int32_t whole = int32_t(CallReal("buffer_create_from_vertex_buffer", {vb, 1, 4}));
    ASSERT_GE(whole, 0);
    EXPECT_EQ(Bytes(whole), Vertices(vb, 0, 5));
    EXPECT_EQ(Buffer_Get(whole)->Kind(), 1);
    EXPECT_EQ(Buffer_Get(whole)->Position(), 0);
    // Five vertices of 12 bytes count as used although the position is still 0, so the buffer can
    // be read from its start without a seek.
    EXPECT_EQ(Buffer_Get(whole)->UsedSize(), 60);

    // Start 3, count 10: cut to the two vertices that remain.
    const int32_t tail = int32_t(CallReal("buffer_create_from_vertex_buffer_ext", {vb, 0, 1, 3, 10}));
    EXPECT_EQ(Bytes(tail), Vertices(vb, 3, 2));
    EXPECT_TRUE(s_errors.empty()) << s_errors.front();

    // Back into a vertex buffer: the same bytes and count.
    const int back = int(CallReal("vertex_create_buffer_from_buffer", {whole, m_format}));
    ASSERT_GE(back, 0);
    // The count isn't passed in; it follows from the data, 60 bytes at 12 a vertex.
    EXPECT_EQ(CallReal("vertex_get_number", {back}), 5.0);
    EXPECT_EQ(Vertices(back, 0, 5), Vertices(vb, 0, 5));
}

TEST_F(BufferVertexTest, CopiesGrowAGrowBufferAndStayInsideAFixedOne)
{
    const int vb = FiveVertices();
    // One byte long at first, so the copy has to enlarge it: offset 4 plus two vertices of 12
    // bytes makes 28.
    const int32_t grow = Buffer_Create(1, 1, 1);
    Call("buffer_copy_from_vertex_buffer", {vb, 1, 2, grow, 4});
    ASSERT_EQ(Buffer_Get(grow)->Size(), 28);
    const std::vector<uint8_t> grown = Bytes(grow);
    EXPECT_EQ(std::vector<uint8_t>(grown.begin() + 4, grown.end()), Vertices(vb, 1, 2));

    // A fixed buffer keeps its size: only what fits is written.
    const int32_t fixed = Buffer_Create(16, 0, 1);
    // 60 bytes are offered at offset 8 of 16, so 8 are written: the x and y of vertex 0 without
    // its colour. Cutting the copy short raises no error.
    Call("buffer_copy_from_vertex_buffer", {vb, 0, 5, fixed, 8});
    EXPECT_EQ(Buffer_Get(fixed)->Size(), 16);
    const std::vector<uint8_t> first = Vertices(vb, 0, 1);
    const std::vector<uint8_t> kept = Bytes(fixed);
    EXPECT_EQ(std::vector<uint8_t>(kept.begin() + 8, kept.end()),
              std::vector<uint8_t>(first.begin(), first.begin() + 8));
    EXPECT_TRUE(s_errors.empty()) << s_errors.front();
}

TEST_F(BufferVertexTest, RefusalsRaiseTheirMessagesAndMakeNoBuffer)
{
    const int vb = FiveVertices();
    const int empty = int(CallReal("vertex_create_buffer"));
    // Made after the setup and before the refused calls, so that a buffer left behind by one of
    // them would be expected at dest + 1, which is looked up below.
    const int32_t dest = Buffer_Create(8, 1, 1);
    struct Case {
        const char* name;
        std::vector<Arg> args;
        const char* message;
    };
    // Each row breaks one argument and keeps the others valid, so the message shows which check
    // refused it. Start vertex 5 is the first one out of range, as the five vertices are 0 to 4.
    const Case cases[] = {
        {"buffer_create_from_vertex_buffer", {99, 1, 1},
         "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer", {empty, 1, 1},
         "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
        {"buffer_create_from_vertex_buffer", {vb, 1, 0}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext", {vb, 1, 2000, 0, 1},
         "buffer_create_from_vertex_buffer_ext: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext", {vb, 1, 1, 0, 0},
         "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {"buffer_create_from_vertex_buffer_ext", {vb, 1, 1, 5, 1},
         "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_copy_from_vertex_buffer", {-1, 0, 1, dest, 0},
         "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
        {"buffer_copy_from_vertex_buffer", {vb, -1, 1, dest, 0},
         "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
        {"buffer_copy_from_vertex_buffer", {vb, 0, 1, 77, 0},
         "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
    };
    for (const Case& c : cases) {
        s_errors.clear();
        const double r = CallReal(c.name, c.args);
        // Exactly one error is expected: a refusal must stop the call before a later check adds a
        // second message.
        ASSERT_EQ(s_errors.size(), 1u) << c.message;
        EXPECT_EQ(s_errors[0], c.message);
        // The copy builtin makes no buffer, so its result isn't compared with the -1 that the
        // create builtins return.
        if (std::string(c.name) != "buffer_copy_from_vertex_buffer") {
            EXPECT_EQ(r, -1.0) << c.message;
        }
    }
    EXPECT_EQ(Buffer_Get(dest + 1), nullptr);

    // A frozen vertex buffer lives on the device: all three refuse it.
    ASSERT_EQ(CallReal("vertex_freeze", {vb}), 0.0);
    s_errors.clear();
    // These arguments are in range, so being frozen is the one reason left to refuse them.
    Call("buffer_create_from_vertex_buffer", {vb, 1, 1});
    Call("buffer_create_from_vertex_buffer_ext", {vb, 1, 1, 0, 1});
    Call("buffer_copy_from_vertex_buffer", {vb, 0, 1, dest, 0});
    // The list is compared whole, which checks the order of the messages and that each call raised
    // just one.
    EXPECT_EQ(s_errors, (std::vector<std::string>{
                            "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.",
                            "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer.",
                            "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."}));
    EXPECT_EQ(Buffer_Get(dest + 1), nullptr);
}

}  // namespace
