// Fonts made for the tests: sprite fonts over sprites whose frames are
// plain page entries (no pixels needed for measuring), a trace of the
// lines drawn, and the tables emptied after each test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/GR_Text.h"

struct TracedLine {
    std::string text;
    float x, y;
    int32_t font;
    uint32_t colour;
};

class FontTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A sprite of `frames` frames, each `width` x `height` (frames may be
    // given trimmed target widths), origin at the top-left.
    int32_t MakeSprite(int32_t frames, int32_t width, int32_t height, const std::vector<int16_t>& targetX = {},
                       const std::vector<int16_t>& targetWidth = {});
    // A monospaced sprite font: every character in `chars` advances `width`.
    int32_t MonoFont(const char* chars, int32_t width, int32_t height);
    // The lines of a string split with the current font.
    std::vector<std::u32string> Split(const char* text, int32_t width);

    static std::vector<TracedLine> s_traced;
};
