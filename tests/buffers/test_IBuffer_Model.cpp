// The buffer model: growth, alignment, the kinds' limits, typed values,
// half floats, seeking, resizing, copies and fills.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "script/IBuffer.h"
#include "script/RValue.h"
#include "script/RefString.h"
#include "script/Script_Var.h"

namespace {

// Exercises the buffer classes directly, without the table or the builtins, so the raw status
// codes and the exact bytes can be checked. Values go in as an RValue through Write and come back
// through Read, both of which move the position; Peek, Poke and Fill leave it alone. Three numbers
// run through the tests: the size of the block, the used size, which marks how far it has been
// filled, and the position. Expected bytes are written in little-endian order.
RValue Real(double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    return v;
}

int Write(IBuffer& b, int type, double d)
{
    RValue v = Real(d);
    return b.Write(type, &v);
}

// The value read, as a real, or NaN when the read failed.
double Read(IBuffer& b, int type)
{
    ScriptVar v;
    if (b.Read(type, &v.Value()) != BUFFER_OK) return NAN;
    return RValue_ToReal(&v.Value());
}

// Covers the full size, so zeros beyond the used bytes are part of the comparison.
std::vector<uint8_t> Bytes(const IBuffer& b) { return {b.Data(), b.Data() + b.Size()}; }

}  // namespace

TEST(BufferModel, GrowBuffersDoubleFromFour)
{
    // The size doubles until the data fits, starting from 4 when the buffer is empty. With 16
    // bytes already there, 40 more need 56, so it goes 16, 32, 64.
    struct Case {
        int32_t size;
        int64_t bytes;
        int32_t grown;
    } cases[] = {{0, 4, 4}, {0, 5, 8}, {16, 40, 64}, {4, 1, 4}, {0, 1, 4}};
    for (const Case& c : cases) {
        Buffer_Standard b(c.size, BUFFER_GROW, 1);
        b.Seek(0, c.size == 16 ? 16 : 0);
        std::vector<uint8_t> payload(size_t(c.bytes), 7);
        // The four-byte case is written as one value, so the buffer must grow from 0 to 4 in a
        // single step; the others arrive byte by byte.
        if (c.bytes == 4) {
            EXPECT_EQ(Write(b, BUFFER_U32, 1), BUFFER_OK);
        } else {
            for (uint8_t byte : payload) ASSERT_EQ(Write(b, BUFFER_U8, byte), BUFFER_OK);
        }
        EXPECT_EQ(b.Size(), c.grown) << c.size << "+" << c.bytes;
        // The used size counts only what was written, 16 + 40 = 56 in the third case, although the
        // block holds 64.
        EXPECT_EQ(b.UsedSize(), (c.size == 16 ? 16 : 0) + c.bytes);
    }
}

TEST(BufferModel, AlignmentRequests)
{
    // The results fit a rule that keeps the low nine bits of the request and rounds them up to a
    // power of two, with 0 giving 1. So 600 becomes 88 and then 128, while 512 and 1024 become 0
    // and then 1.
    const int32_t cases[][2] = {{0, 1}, {1, 1}, {3, 4}, {5, 8}, {8, 8}, {257, 512}, {511, 512},
                                {512, 1}, {1024, 1}, {600, 128}};
    for (const auto& c : cases) EXPECT_EQ(IBuffer_Alignment(c[0]), c[1]) << c[0];

    Buffer_Standard b(16, BUFFER_FIXED, 4);
    Write(b, BUFFER_U8, 1);
    // The position is 1 after the first byte and is rounded up to 4 before this one is stored.
    Write(b, BUFFER_U8, 2);
    EXPECT_EQ(b.Data()[4], 2);
    EXPECT_EQ(b.Position(), 5);
}

TEST(BufferModel, FixedBuffersRefuseWhatDoesNotFit)
{
    Buffer_Standard b(2, BUFFER_FIXED, 1);
    EXPECT_EQ(Write(b, BUFFER_S16, -2), BUFFER_OK);
    // The buffer is full, and a refused write changes nothing: the bytes checked below are still
    // those of -2, 0xFE and 0xFF.
    EXPECT_EQ(Write(b, BUFFER_S16, 5), BUFFER_NO_ROOM);
    EXPECT_EQ(Write(b, BUFFER_U8, 5), BUFFER_NO_ROOM);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0xFE, 0xFF}));

    Buffer_Standard r(8, BUFFER_FIXED, 1);
    r.Seek(0, 6);
    ScriptVar out;
    // Four bytes from offset 6 would pass the size of 8. A read past the end reports
    // BUFFER_BAD_TYPE and also puts -3 into the output, so a caller has to look at the status
    // before using the value.
    EXPECT_EQ(r.Read(BUFFER_U32, &out.Value()), BUFFER_BAD_TYPE);
    EXPECT_EQ(RValue_ToReal(&out.Value()), -3.0);
    // A seek far past the end leaves the next read failing the same way.
    r.Seek(0, 1000);
    EXPECT_EQ(r.Read(BUFFER_U8, &out.Value()), BUFFER_BAD_TYPE);
    EXPECT_EQ(RValue_ToReal(&out.Value()), -3.0);
    EXPECT_EQ(Write(r, BUFFER_F64, 1), BUFFER_NO_ROOM);
}

TEST(BufferModel, HugePositionsFailInsteadOfWrapping)
{
    // 2^32 + 4 would become position 4 in 32 bits.
    for (int32_t kind : {BUFFER_GROW, BUFFER_FIXED}) {
        Buffer_Standard b(16, kind, 1);
        b.Seek(0, (int64_t(1) << 32) + 4);
        EXPECT_EQ(Write(b, BUFFER_U32, 9), BUFFER_NO_ROOM) << kind;
        EXPECT_EQ(Write(b, BUFFER_U8, 9), BUFFER_NO_ROOM) << kind;
        EXPECT_TRUE(std::isnan(Read(b, BUFFER_U32))) << kind;
        EXPECT_EQ(b.Size(), 16);
        EXPECT_EQ(Bytes(b), std::vector<uint8_t>(16, 0));
        // Together these relative seeks exceed INT64_MAX. If the position wrapped to a negative
        // number, it would be clamped to 0 and the writes below would succeed.
        b.Seek(1, INT64_MAX / 2);
        b.Seek(1, INT64_MAX / 2);
        b.Seek(1, INT64_MAX / 2);
        EXPECT_EQ(b.WriteBytes(BUFFER_U8, "ab", 2), BUFFER_NO_ROOM);
        EXPECT_EQ(Write(b, BUFFER_U8, 1), BUFFER_NO_ROOM);
    }
    Buffer_Standard b(4, BUFFER_GROW, 1);
    // A refused resize returns false and keeps the old block and size.
    EXPECT_FALSE(b.Resize(INT32_MAX));
    EXPECT_FALSE(b.Resize(-1));
    EXPECT_EQ(b.Size(), 4);
}

TEST(BufferModel, WrapBuffersCarryValuesAcrossTheEnd)
{
    Buffer_Standard b(10, BUFFER_WRAP, 1);
    b.Seek(0, 8);
    // Bytes 1 and 2 land at offsets 8 and 9, then 3 and 4 at offsets 0 and 1, which leaves the
    // position at 2.
    EXPECT_EQ(Write(b, BUFFER_U32, 0x04030201), BUFFER_OK);
    EXPECT_EQ(b.Position(), 2);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{3, 4, 0, 0, 0, 0, 0, 0, 1, 2}));
    b.Seek(0, 8);
    EXPECT_EQ(Read(b, BUFFER_U32), double(0x04030201));

    // Alignment 4 over a size of 10: the phase carried across the wrap
    // moves the next aligned offset.
    Buffer_Standard a(10, BUFFER_WRAP, 4);
    a.Seek(0, 8);
    Write(a, BUFFER_U32, 1);
    Write(a, BUFFER_U32, 2);
    Write(a, BUFFER_U32, 3);
    // 8..11 wraps to 0,1 (phase 2), then 2..5, then 6..9.
    EXPECT_EQ(a.Position(), 0);
    // Counted without wrapping, the three writes start at 8, 12 and 16, all multiples of 4. Less
    // the size of 10, the last two are offsets 2 and 6.
    EXPECT_EQ(a.Data()[2], 2);
    EXPECT_EQ(a.Data()[6], 3);
    // The writes end at 20, which is two turns, and 20 mod 4 = 0.
    EXPECT_EQ(a.WrapPhase(), 0);
}

TEST(BufferModel, TypedValuesRoundTrip)
{
    // The written and read values differ where the type can't hold the number: 300 - 256 = 44, 200
    // - 256 = -56, and -1 as an unsigned 32-bit value is 4294967295. The U64 literal is 2^53 + 1,
    // which a double already rounds to 2^53 before the write.
    struct Case {
        int type;
        double written;
        double read;
    } cases[] = {
        {BUFFER_U8, 300, 44},        {BUFFER_S8, 200, -56},       {BUFFER_U16, 70000, 4464},
        {BUFFER_S16, -2, -2},        {BUFFER_U32, 4294967295.0, 4294967295.0},
        {BUFFER_S32, -1, -1},        {BUFFER_U32, -1, 4294967295.0},
        {BUFFER_F32, 0.5, 0.5},      {BUFFER_F64, 0.1, 0.1},      {BUFFER_BOOL, 0.7, 1},
        {BUFFER_U64, 9007199254740993.0, 9007199254740992.0},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(0, BUFFER_GROW, 1);
        ASSERT_EQ(Write(b, c.type, c.written), BUFFER_OK);
        b.Seek(0, 0);
        EXPECT_EQ(Read(b, c.type), c.read) << c.type << " " << c.written;
        EXPECT_EQ(b.Position(), IBuffer_TypeSize(c.type));
    }
    // The read kinds: int32 for 6, int64 for 5 and 12.
    Buffer_Standard b(0, BUFFER_GROW, 1);
    Write(b, BUFFER_S32, 1);
    Write(b, BUFFER_U32, 1);
    b.Seek(0, 0);
    ScriptVar v;
    b.Read(BUFFER_S32, &v.Value());
    EXPECT_EQ(v.Kind(), VALUE_INT32);
    b.Read(BUFFER_U32, &v.Value());
    // An unsigned 32-bit value may not fit an int32, so it comes back as an int64.
    EXPECT_EQ(v.Kind(), VALUE_INT64);
}

TEST(BufferModel, TextsStopAtTheirNul)
{
    Buffer_Standard b(0, BUFFER_GROW, 1);
    ScriptVar text("hi");
    // BUFFER_TEXT stores the two letters without a terminator and BUFFER_STRING adds a NUL, so the
    // used size is 2 + 3 = 5.
    EXPECT_EQ(b.Write(BUFFER_TEXT, &text.Value()), BUFFER_OK);
    EXPECT_EQ(b.Write(BUFFER_STRING, &text.Value()), BUFFER_OK);
    EXPECT_EQ(b.UsedSize(), 5);
    b.Seek(0, 0);
    ScriptVar out;
    b.Read(BUFFER_TEXT, &out.Value());
    EXPECT_STREQ(RValue_StringText(&out.Value()), "hihi");
    // The read also steps over the NUL, so the next read would begin behind the text.
    EXPECT_EQ(b.Position(), 5);

    // Without a NUL the text runs to the end of the buffer.
    Buffer_Standard f(3, BUFFER_FIXED, 1);
    f.WriteBytes(BUFFER_U8, "abc", 3);
    f.Seek(0, 1);
    f.Read(BUFFER_STRING, &out.Value());
    EXPECT_STREQ(RValue_StringText(&out.Value()), "bc");
}

TEST(BufferModel, HalfFloats)
{
    // Covers the borders of the format: 65504 is the largest finite half, and 65520, midway to
    // 65536, already becomes infinity. 2^-24 is the smallest value above zero and 2^-14 the
    // smallest normal one. 1 + 2^-11 lies midway between two halves and goes up to 0x3C01, not to
    // the even neighbour 0x3C00.
    const struct {
        double value;
        uint16_t bits;
    } cases[] = {{1.0, 0x3C00},        {65504, 0x7BFF},          {65520, 0x7C00},     {100000, 0x7C00},
                 {-INFINITY, 0xFC00},  {std::ldexp(1.0, -24), 0x0001}, {1 + std::ldexp(1.0, -11), 0x3C01},
                 {-0.0, 0x8000},       {std::ldexp(1.0, -26), 0x0000}, {std::ldexp(1.0, -14), 0x0400}};
    for (const auto& c : cases) EXPECT_EQ(IBuffer_HalfFromReal(c.value), c.bits) << c.value;
    EXPECT_EQ(IBuffer_HalfFromReal(NAN), 0x7E00);
    EXPECT_EQ(IBuffer_HalfFromReal(-NAN), 0xFE00);
    // Tries all 65536 patterns. The counter is 32 bits wide because a 16-bit one would wrap to 0
    // and the loop would never end. NaN patterns are skipped, since NAN converts to one pattern
    // and can't give back each of them.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const double d = IBuffer_RealFromHalf(uint16_t(h));
        if (std::isnan(d)) continue;
        ASSERT_EQ(IBuffer_HalfFromReal(d), h) << h;
    }
}

TEST(BufferModel, FastBuffersTakeSingleBytes)
{
    Buffer_Fast b(2, BUFFER_FAST, 1);
    // The type is refused although two bytes would fit, so this status is about the type and not
    // about room.
    EXPECT_EQ(Write(b, BUFFER_S16, 1), BUFFER_UNSUPPORTED);
    EXPECT_EQ(Write(b, BUFFER_U8, 7), BUFFER_OK);
    EXPECT_EQ(Write(b, BUFFER_U8, 8), BUFFER_OK);
    EXPECT_EQ(Write(b, BUFFER_U8, 9), BUFFER_NO_ROOM);
    b.Seek(0, 0);
    ScriptVar v;
    EXPECT_EQ(b.Read(BUFFER_U8, &v.Value()), BUFFER_OK);
    // A fast buffer gives its byte back as a real, not as an integer kind.
    EXPECT_EQ(v.Kind(), VALUE_REAL);
    EXPECT_EQ(v.Value().val, 7);
    EXPECT_EQ(b.Read(BUFFER_U16, &v.Value()), BUFFER_UNSUPPORTED);
}

TEST(BufferModel, PeekAndPokeStayInside)
{
    Buffer_Standard b(4, BUFFER_FIXED, 1);
    RValue v = Real(0x0201);
    b.Poke(3, BUFFER_U16, &v);  // does not fit: ignored
    EXPECT_EQ(b.UsedSize(), 0);
    b.Poke(2, BUFFER_U16, &v);
    // A poke raises the used size to its end, 2 + 2 = 4, but does not move the position.
    EXPECT_EQ(b.UsedSize(), 4);
    EXPECT_EQ(b.Position(), 0);
    // The -5 is a marker: a peek that doesn't fit leaves the output untouched, unlike a failed
    // Read, which stores -3.
    ScriptVar out(-5.0);
    b.Peek(3, BUFFER_U16, &out.Value());
    EXPECT_EQ(RValue_ToReal(&out.Value()), -5.0);
    b.Peek(2, BUFFER_U16, &out.Value());
    EXPECT_EQ(RValue_ToReal(&out.Value()), 0x0201);

    Buffer_Standard w(4, BUFFER_WRAP, 1);
    v = Real(0x04030201);
    w.Poke(6, BUFFER_U32, &v);  // offset 2, across the end
    // The poke's offset 6 is 2 modulo 4, so bytes 1 and 2 fill the end and 3 and 4 go on at the
    // start.
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{3, 4, 1, 2}));
    w.Peek(2, BUFFER_U32, &out.Value());
    EXPECT_EQ(RValue_ToReal(&out.Value()), double(0x04030201));
}

TEST(BufferModel, SeekBasesAndResize)
{
    Buffer_Standard b(16, BUFFER_FIXED, 1);
    // Base 0 counts from the start, 1 from the position and 2 backwards from the end, so (2, 4)
    // gives 16 - 4 = 12. A result below 0 becomes 0.
    EXPECT_EQ(b.Seek(0, -5), 0);
    EXPECT_EQ(b.Seek(1, 7), 7);
    EXPECT_EQ(b.Seek(1, -20), 0);
    EXPECT_EQ(b.Seek(2, 4), 12);
    EXPECT_EQ(b.Seek(2, 100), 0);
    EXPECT_EQ(b.Seek(9, 3), 0);

    Buffer_Standard w(10, BUFFER_WRAP, 4);
    EXPECT_EQ(w.Seek(1, 23), 3);
    EXPECT_EQ(w.WrapPhase(), 0);  // 2 turns of 10: phase (2 * 10) mod 4
    // 3 - 5 = -2 wraps back to 8. That undoes one of the two turns, so the phase becomes (1 * 10)
    // mod 4 = 2.
    EXPECT_EQ(w.Seek(1, -5), 8);
    EXPECT_EQ(w.WrapPhase(), 2);

    b.Seek(0, 12);
    Write(b, BUFFER_U8, 1);
    EXPECT_TRUE(b.Resize(8));
    // After the write the position and the used size are 13. Shrinking to 8 sends the position to
    // 0 and cuts the used size to 8.
    EXPECT_EQ(b.Position(), 0);
    EXPECT_EQ(b.UsedSize(), 8);
    EXPECT_TRUE(b.Resize(32));
    // The 1 written at offset 12 was cut off by the shrink and must not reappear: regained bytes
    // are zero.
    EXPECT_EQ(Bytes(b), std::vector<uint8_t>(32, 0));
}

TEST(BufferModel, ABorrowedBlockIsNeverFreed)
{
    uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        // The last argument says that the buffer does not own the block, which must therefore
        // outlive it. Its bytes count as used from the start.
        Buffer_Standard b(block, 8, BUFFER_GROW, 1, false);
        EXPECT_EQ(b.UsedSize(), 8);
        EXPECT_TRUE(b.Resize(16));  // the sanitizer stops a free of the stack block
        EXPECT_EQ(b.Data()[7], 8);
        // Resizing copied the eight bytes into a block of the buffer's own, which it now has to
        // free.
        EXPECT_TRUE(b.OwnsData());
    }
    {
        Buffer_Standard b(block, 8, BUFFER_FIXED, 1, false);
    }
    EXPECT_EQ(block[0], 1);
}

TEST(BufferModel, CopyMemoryInClampsAndWraps)
{
    const uint8_t source[6] = {1, 2, 3, 4, 5, 6};
    // The result is the destination offset after the last byte, or -1 if nothing can be copied. In
    // the first case a count of -1 means all 6 bytes, but only 3 fit behind offset 1, so it gives
    // 4. In the third, source offset 9 becomes the last byte, 5, and destination -3 becomes 0.
    struct Case {
        int32_t kind, size;
        int64_t sourceOffset, count, destOffset;
        bool mayGrow, destWraps, sourceWraps;
        int64_t result;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {BUFFER_FIXED, 4, 0, -1, 1, false, false, false, 4, {0, 1, 2, 3}},
        {BUFFER_FIXED, 4, 0, 2, 4, false, false, false, -1, {0, 0, 0, 0}},
        {BUFFER_FIXED, 4, 9, 3, -3, false, false, false, 1, {6, 0, 0, 0}},
        {BUFFER_WRAP, 4, 0, 3, 3, false, true, false, 2, {2, 3, 0, 1}},
        {BUFFER_FIXED, 4, 4, 4, 0, false, false, true, 4, {5, 6, 1, 2}},
        {BUFFER_GROW, 2, 1, 3, 3, true, false, false, 6, {0, 0, 0, 2, 3, 4}},
        // More bytes than a wrapping destination holds go round it and the
        // last ones stay; a wrapping source goes round as often as asked.
        {BUFFER_WRAP, 4, 0, 6, 0, false, true, false, 2, {5, 6, 3, 4}},
        {BUFFER_WRAP, 4, 0, 6, 1, false, true, false, 3, {4, 5, 6, 3}},
        {BUFFER_FIXED, 8, 4, 8, 0, false, false, true, 8, {5, 6, 1, 2, 3, 4, 5, 6}},
        {BUFFER_WRAP, 4, 5, 9, 0, false, true, true, 1, {2, 5, 6, 1}},
    };
    for (const Case& c : cases) {
        Buffer_Standard b(c.size, c.kind, 1);
        EXPECT_EQ(IBuffer_CopyMemoryIn(&b, source, 6, c.sourceOffset, c.count, c.destOffset, c.mayGrow,
                                       c.destWraps, c.sourceWraps),
                  c.result)
            << c.kind << " " << c.sourceOffset << " " << c.destOffset;
        EXPECT_EQ(Bytes(b), c.bytes) << c.kind << " " << c.sourceOffset << " " << c.destOffset;
        EXPECT_EQ(b.Position(), 0);
    }
    uint8_t dest[4] = {};
    // The same rules on plain memory: one byte fits at offset 3, two continue at the start, and
    // the end offset is 2.
    EXPECT_EQ(IBuffer_CopyMemory(dest, 4, source, 6, 0, 3, 3, true, false), 2);
    EXPECT_EQ(std::vector<uint8_t>(dest, dest + 4), (std::vector<uint8_t>{2, 3, 0, 1}));
    // A destination of size 0 is refused up front, as there is no offset to wrap to.
    EXPECT_EQ(IBuffer_CopyMemory(dest, 0, source, 6, 0, 3, 3, true, false), -1);
    EXPECT_EQ(IBuffer_CopyMemory(dest, 4, source, 6, 0, 6, 1, true, false), 3);
    EXPECT_EQ(std::vector<uint8_t>(dest, dest + 4), (std::vector<uint8_t>{4, 5, 6, 3}));
}

TEST(BufferModel, CopyStartsInsideTheUsedBytesAndTakesTheSize)
{
    Buffer_Standard from(8, BUFFER_FIXED, 1);
    from.WriteBytes(BUFFER_U8, "abc", 3);
    // An offset inside the used bytes: the size asked for, cut at the
    // buffer's size (not its used size).
    Buffer_Standard to(0, BUFFER_GROW, 1);
    from.Copy(1, 100, &to, 0);
    // From offset 1 to the size of 8 are 7 bytes: "bc" and five zeros that were never written.
    EXPECT_EQ(to.Size(), 7);
    EXPECT_EQ(to.UsedSize(), 7);
    EXPECT_EQ(std::memcmp(to.Data(), "bc\0\0\0\0\0", 7), 0);
    Buffer_Standard all(0, BUFFER_GROW, 1);
    from.Copy(0, -1, &all, 0);  // below 0: the whole buffer
    EXPECT_EQ(all.Size(), 8);
    Buffer_Standard two(0, BUFFER_GROW, 1);
    from.Copy(0, 2, &two, 0);
    EXPECT_EQ(two.Size(), 2);
    Buffer_Standard none(0, BUFFER_GROW, 1);
    // The start is checked against the used size of 3, although the buffer has 8 bytes.
    from.Copy(3, 100, &none, 0);  // at the used end: nothing
    from.Copy(0, 0, &none, 0);    // a size of 0: nothing
    EXPECT_EQ(none.Size(), 0);
}

TEST(BufferModel, FillStartsCopiesOnAlignedOffsets)
{
    Buffer_Standard b(10, BUFFER_FIXED, 4);
    // The marker 0xAA shows which bytes the fill leaves alone; here that is only offset 0.
    std::memset(b.Data(), 0xAA, 10);
    RValue v = Real(0x0201);
    b.Fill(1, -1, BUFFER_U16, &v);
    // Zeros up to offset 4, a copy, zeros up to 8, a copy; the position
    // stays.
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0xAA, 0, 0, 0, 1, 2, 0, 0, 1, 2}));
    EXPECT_EQ(b.UsedSize(), 10);
    EXPECT_EQ(b.Position(), 0);
    // The unsigned types take the value as a signed 32-bit integer: below
    // the int32 range its low 32 bits, as a write of type 6 would store.
    Buffer_Standard u(8, BUFFER_FIXED, 1);
    // -3e9 + 2^32 = 1294967296, or 0x4D2FA200, stored as 00 A2 2F 4D. The 16-bit fill keeps its
    // low half, 00 A2.
    RValue big = Real(-3e9);
    u.Fill(0, 4, BUFFER_U32, &big);
    u.Fill(4, 2, BUFFER_U16, &big);
    EXPECT_EQ(Bytes(u), (std::vector<uint8_t>{0x00, 0xA2, 0x2F, 0x4D, 0x00, 0xA2, 0, 0}));
    b.Fill(10, 4, BUFFER_U8, &v);  // at the end: nothing
    b.Fill(0, 4, 99, &v);           // unknown type: nothing
    EXPECT_EQ(b.Data()[0], 0xAA);
}

TEST(BufferModel, RawAccessCutsAtTheEndOrWraps)
{
    Buffer_Standard f(4, BUFFER_FIXED, 1);
    // The result counts the items stored: four of the six fit, and a write at the end stores 0.
    EXPECT_EQ(f.WriteRaw("abcdef", 1, 6), 4);
    EXPECT_EQ(f.WriteRaw("x", 1, 1), 0);
    Buffer_Standard w(4, BUFFER_WRAP, 1);
    w.Seek(0, 3);
    EXPECT_EQ(w.WriteRaw("abc", 1, 3), 3);
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{'b', 'c', 0, 'a'}));
    char back[3];
    w.Seek(0, 3);
    EXPECT_EQ(w.ReadRaw(back, 1, 3), 3);
    EXPECT_EQ(std::memcmp(back, "abc", 3), 0);
    Buffer_Standard g(0, BUFFER_GROW, 1);
    EXPECT_EQ(g.WriteRaw("abc", 1, 3), 3);
    // A raw write grows to exactly the 3 bytes needed, where a typed write would have started at
    // 4.
    EXPECT_EQ(g.Size(), 3);
}
