// The buffer table and the builtins: slots, argument checks, messages.
#include <gtest/gtest.h>

#include <cstring>

#include "Buffer_TestSupport.h"
#include "script/IBuffer.h"

// Drives the buffer builtins by their script names and checks both the value they return and the
// message they raise. A test usually creates a buffer first and passes the slot index it got back,
// a real, as the first argument of later calls. Buffer_Get turns the same index into the object
// where a test must look behind the builtins. Raised messages collect in s_errors, so a test
// clears that list before it expects silence or the message of one particular call.
TEST_F(BufferFixture, TheTableGrowsByPagesAndReusesTheLowestSlot)
{
    // 33 buffers are one more than a page of 32 slots holds, so the last one adds a second page
    // and the capacity becomes 64.
    for (int i = 0; i < 33; ++i) ASSERT_EQ(Number("buffer_create", {4.0, 0.0, 1.0}), i);
    int32_t last, capacity;
    EXPECT_EQ(Buffer_CountLive(&last, &capacity), 33);
    EXPECT_EQ(last, 32);
    EXPECT_EQ(capacity, 64);
    Call("buffer_delete", {5.0});
    Call("buffer_delete", {7.0});
    EXPECT_FALSE(Buffer_Get(5));
    // Slots 0 to 32 are taken except the freed 5 and 7. The lowest hole is filled first, then the
    // other, and only then does the table go on to 33.
    EXPECT_EQ(Number("buffer_create", {4.0, 0.0, 1.0}), 5);
    EXPECT_EQ(Number("buffer_create", {4.0, 0.0, 1.0}), 7);
    EXPECT_EQ(Number("buffer_create", {4.0, 0.0, 1.0}), 33);
    Call("buffer_delete", {500.0});  // a bad index: silently nothing
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(BufferFixture, CreationChecks)
{
    struct Case {
        double size, kind, alignment;
        const char* error;
    } cases[] = {
        {4, 0, 0, "buffer_create: Illegal alignment size 0"},
        {4, 0, 1025, "buffer_create: Illegal alignment size 1025"},
        {-1, 0, 1, "buffer_create: Illegal size -1"},
        {2147483647.0, 0, 1, "buffer_create: Illegal size 2147483647"},
        {2147483640.0, 1, 8, "buffer_create: Illegal size 2147483640"},
        {4, 7, 1, "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                  "buffer_vbuffer"},
    };
    for (const Case& c : cases) {
        s_errors.clear();
        EXPECT_EQ(Number("buffer_create", {c.size, c.kind, c.alignment}), -1) << c.error;
        EXPECT_EQ(LastError(), c.error);
    }
    // A capacity of 0 shows that the arguments are checked before the table allocates even its
    // first page.
    EXPECT_EQ(Buffer_Capacity(), 0);  // no slot was taken
    const double b = Number("buffer_create", {4.0, 2.0, 1024.0});
    // An alignment of 1024 passes the check that refuses 1025, yet the buffer reports 1, the same
    // answer IBuffer_Alignment gives for 1024.
    EXPECT_EQ(Number("buffer_get_alignment", {b}), 1);
    EXPECT_EQ(Number("buffer_get_type", {b}), 2);
    EXPECT_EQ(Number("buffer_get_size", {b}), 4);
}

TEST_F(BufferFixture, BadIndicesRaiseAndGiveTheFailureValue)
{
    struct Case {
        const char* name;
        std::initializer_list<ScriptVar> args;
        double result;
    } cases[] = {
        {"buffer_write", {3.0, 1.0, 1.0}, -1}, {"buffer_read", {3.0, 1.0}, 0},
        {"buffer_seek", {3.0, 0.0, 1.0}, -1},  {"buffer_get_size", {3.0}, -1},
        {"buffer_tell", {3.0}, -1},
    };
    // The failure value depends on the builtin: buffer_read answers 0, while the others in this
    // table answer -1.
    for (const Case& c : cases) {
        s_errors.clear();
        EXPECT_EQ(Number(c.name, c.args), c.result) << c.name;
        EXPECT_EQ(LastError(), "Illegal Buffer Index 3") << c.name;
    }
    s_errors.clear();
    EXPECT_EQ(Number("buffer_compress", {3.0, 0.0, -1.0}), -1);
    EXPECT_EQ(LastError(), "Error in buffer_compress(): Illegal Buffer Index");
    EXPECT_EQ(Number("buffer_decompress", {3.0}), -1);
    EXPECT_EQ(LastError(), "Error in buffer_decompress(): Illegal Buffer Index");
    // The filtered ones answer without a message.
    s_errors.clear();
    EXPECT_EQ(Call("buffer_exists", {3.0}).Kind(), VALUE_BOOL);
    EXPECT_FALSE(RValue_ToBool(&Call("buffer_exists", {3.0}).Value()));
    EXPECT_EQ(Number("buffer_get_type", {"x"}), -1);
    EXPECT_EQ(Number("buffer_get_alignment", {ScriptVar()}), -1);
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(BufferFixture, ReadingPastTheEndRaisesAndGivesZero)
{
    const double b = Number("buffer_create", {4.0, 0.0, 1.0});
    Call("buffer_seek", {b, 0.0, 3.0});
    // A four-byte read at offset 3 would need bytes 3 to 6 of a 4-byte buffer, so it fails as a
    // whole instead of returning the one byte left.
    EXPECT_EQ(Number("buffer_read", {b, 5.0}), 0);
    EXPECT_EQ(LastError(), "Attempting to read from outside the buffer, returning 0");
    // A fast buffer at its end: 0 without a message.
    const double f = Number("buffer_create", {1.0, 3.0, 1.0});
    Call("buffer_seek", {f, 0.0, 1.0});
    s_errors.clear();
    EXPECT_EQ(Number("buffer_read", {f, 1.0}), 0);
    EXPECT_TRUE(s_errors.empty());
    // A fast buffer refuses this type with -4, which a caller can tell from the -1 of a bad index
    // or an unknown type.
    EXPECT_EQ(Number("buffer_write", {f, 4.0, 1.0}), -4);
}

TEST_F(BufferFixture, WriteReadPeekPokeThroughTheBuiltins)
{
    const double b = Number("buffer_create", {1.0, 1.0, 4.0});
    EXPECT_EQ(Number("buffer_write", {b, 1.0, 9.0}), 0);
    // The first byte leaves the position at 1. Alignment 4 moves this one to offset 4, so the
    // position ends at 5.
    EXPECT_EQ(Number("buffer_write", {b, 1.0, 10.0}), 0);
    EXPECT_EQ(Number("buffer_tell", {b}), 5);
    // The text starts at the next aligned offset, 8, which is why the peek below finds it there.
    EXPECT_EQ(Number("buffer_write", {b, 11.0, "hey"}), 0);
    EXPECT_EQ(Number("buffer_write", {b, 99.0, 1.0}), -1);
    Call("buffer_seek", {b, 0.0, 0.0});
    EXPECT_EQ(Number("buffer_read", {b, 1.0}), 9);
    EXPECT_EQ(Number("buffer_read", {b, 1.0}), 10);
    EXPECT_EQ(Text("buffer_read", {b, 11.0}), "hey");
    EXPECT_EQ(Text("buffer_peek", {b, 8.0, 11.0}), "hey");
    EXPECT_EQ(Call("buffer_peek", {b, 1000.0, 1.0}).Kind(), VALUE_UNDEFINED);
    Call("buffer_poke", {b, 0.0, 3.0, 70000.0});
    // Two unsigned bytes keep the value modulo 65536: 70000 - 65536 = 4464.
    EXPECT_EQ(Number("buffer_peek", {b, 0.0, 3.0}), 4464);
    EXPECT_EQ(Number("buffer_sizeof", {9.0}), 8);
    // A text has no fixed length, so its type size is 0.
    EXPECT_EQ(Number("buffer_sizeof", {11.0}), 0);
    ScriptVar address = Call("buffer_get_address", {b});
    EXPECT_EQ(address.Kind(), VALUE_PTR);
    EXPECT_EQ(address.Value().ptr, Buffer_Get(int32_t(b))->Data());
}

TEST_F(BufferFixture, UsedSizeResizeAndCopy)
{
    const double b = Number("buffer_create", {8.0, 0.0, 1.0});
    Call("buffer_set_used_size", {b, 5.0});
    // The used size only rises through this builtin: 2 is below the current 5 and is ignored, and
    // 50 is cut to the buffer's size of 8.
    Call("buffer_set_used_size", {b, 2.0});
    EXPECT_EQ(Buffer_Get(int32_t(b))->UsedSize(), 5);
    Call("buffer_set_used_size", {b, 50.0});
    EXPECT_EQ(Buffer_Get(int32_t(b))->UsedSize(), 8);
    Call("buffer_set_used_size", {b, -1.0});
    EXPECT_EQ(LastError(), "Illegal size passed to buffer_set_used_size -1");

    s_errors.clear();
    // A negative size is ignored silently, whereas the oversized one below raises a message. Both
    // leave the buffer at 8 bytes.
    Call("buffer_resize", {b, -4.0});
    EXPECT_EQ(Number("buffer_get_size", {b}), 8);
    EXPECT_TRUE(s_errors.empty());
    Call("buffer_resize", {b, 2147483647.0});
    EXPECT_EQ(LastError(), "buffer_resize: Illegal size 2147483647");
    EXPECT_EQ(Number("buffer_get_size", {b}), 8);
    Call("buffer_resize", {b, 12.0});
    EXPECT_EQ(Number("buffer_get_size", {b}), 12);

    const double c = Number("buffer_create", {0.0, 1.0, 1.0});
    EXPECT_EQ(Number("buffer_copy", {b, 0.0, 3.0, b, 0.0}), 0);
    EXPECT_EQ(LastError(), "Source and Destination buffers can't be the same");
    Call("buffer_copy", {40.0, 0.0, 3.0, c, 0.0});
    EXPECT_EQ(LastError(), "Illegal Source Buffer Index 40");
    Call("buffer_copy", {b, 0.0, 3.0, 41.0, 0.0});
    EXPECT_EQ(LastError(), "Illegal Destination Buffer Index 41");
    // A size larger than the source is cut to the source's size (12), its
    // bytes past the used ones (8) included.
    Call("buffer_copy", {b, 0.0, 1000.0, c, 0.0});
    // The copy grows the destination to exactly 12 bytes, not to 16 as doubling from 4 would.
    EXPECT_EQ(Number("buffer_get_size", {c}), 12);
}

TEST_F(BufferFixture, AHeldBufferIsNotDeleted)
{
    const double b = Number("buffer_create", {8.0, 0.0, 1.0});
    Buffer_Get(int32_t(b))->refCount = 1;
    Call("buffer_delete", {b});
    EXPECT_EQ(LastError(), "Cannot delete buffer, it's in use by 1 others");
    EXPECT_TRUE(Buffer_Get(int32_t(b)));
    // The count was raised by hand, so it must be lowered by hand too, or the second delete would
    // be refused like the first.
    Buffer_Get(int32_t(b))->refCount = 0;
    Call("buffer_delete", {b});
    EXPECT_FALSE(Buffer_Get(int32_t(b)));
}

TEST_F(BufferFixture, FillThroughTheBuiltin)
{
    const double b = Number("buffer_create", {6.0, 0.0, 2.0});
    // The size -1 means up to the end. With alignment 2 the one-byte copies start at 0, 2 and 4,
    // and the bytes between them become 0.
    Call("buffer_fill", {b, 0.0, 1.0, 7.0, -1.0});
    EXPECT_EQ(std::vector<uint8_t>(Buffer_Get(int32_t(b))->Data(), Buffer_Get(int32_t(b))->Data() + 6),
              (std::vector<uint8_t>{7, 0, 7, 0, 7, 0}));
}
