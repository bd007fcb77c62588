// The per-frame scratch area: pieces of one frame do not overlap, an
// overflow takes an extra block, and the base block grows so that the next
// frame needs none.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "script/Code_Scratch.h"

namespace {

struct CodeScratch : ::testing::Test {
    void SetUp() override { Code_ScratchReset(); }
    void TearDown() override { Code_ScratchReset(); }
};

// Fills each piece with its own byte and checks them all afterwards: an
// overlap, or a piece handed out twice, shows as a wrong byte.
void TakeAndCheck(const std::vector<size_t>& sizes)
{
    std::vector<unsigned char*> pieces;
    for (size_t i = 0; i < sizes.size(); ++i) {
        auto* p = static_cast<unsigned char*>(Code_ScratchAlloc(sizes[i]));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        std::memset(p, int(i + 1), sizes[i]);
        pieces.push_back(p);
    }
    for (size_t i = 0; i < sizes.size(); ++i)
        for (size_t b = 0; b < sizes[i]; ++b) ASSERT_EQ(pieces[i][b], i + 1) << i;
}

TEST_F(CodeScratch, AFrameThatOverflowsSettlesTheBaseBlockForTheNextFrames)
{
    const size_t base = Code_ScratchBaseSize();
    const size_t need = base + 1000;
    TakeAndCheck({need});
    EXPECT_EQ(Code_ScratchExtraBlocks(), 1);

    Code_ScratchReset();
    EXPECT_EQ(Code_ScratchExtraBlocks(), 0);
    EXPECT_GE(Code_ScratchBaseSize(), need);

    // The next frames take the same need from the base block alone, from
    // its start each time.
    void* first = Code_ScratchAlloc(need);
    EXPECT_EQ(Code_ScratchExtraBlocks(), 0);
    const size_t settled = Code_ScratchBaseSize();
    Code_ScratchReset();
    EXPECT_EQ(Code_ScratchAlloc(need), first);
    EXPECT_EQ(Code_ScratchBaseSize(), settled);
    EXPECT_EQ(Code_ScratchExtraBlocks(), 0);
}

TEST_F(CodeScratch, ManySmallPiecesInOneFrameStayDistinct)
{
    // Odd sizes, more in all than the base block holds.
    std::vector<size_t> sizes{0};
    for (size_t i = 0, total = 0; total <= Code_ScratchBaseSize() + 4000; ++i) {
        sizes.push_back(1 + (i * 37) % 200);
        total += sizes.back();
    }
    TakeAndCheck(sizes);
    EXPECT_GE(Code_ScratchExtraBlocks(), 1);
}

}  // namespace
