// Sequence tracks drawn offscreen from hand-built track trees and read
// back: the graphic track's frame rule and colours, nested sequences,
// clip masks (also nested) through the stencil buffer, text frames clipped
// when their wrapped text overflows, and particle tracks' systems.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draw/Font_Table.h"
#include "draw/GR_Draw.h"
#include "draw/GR_Text.h"
#include "draw/Sequence_Draw.h"
#include "graphics/Graphics_Fixture.h"
#include "host/Debug_Profiler.h"
#include "room/Layer.h"
#include "room/Layer_Internal.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_TestSupport.h"
#include "sequence/Sequence_Tables.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF,
                   kClear = 0x00000000;

Pixel Of(uint32_t c) { return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)}; }

class SequenceDraw : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        InitLayerPools();
        Sprite_Hooks().cullingOff = [] { return true; };
        // A page of 4 x 4 blocks: red, green, blue, white.
        std::vector<uint32_t> pixels(16 * 4);
        const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x) pixels[size_t(y * 16 + x)] = colours[x / 4];
        m_page = GR_Texture_CreateFromRGBA(16, 4, reinterpret_cast<const uint8_t*>(pixels.data()));
        m_target = MakeTarget(16, 16);
        Graphics_SetDepth(0);
        m_layer.xoffset = m_layer.yoffset = 0;
        m_element.instanceId = SequenceInstance_Add(new CSequenceInstance());
        m_sequence = NewSequence(60, 60);
    }
    void TearDown() override
    {
        Sequence_ParticleHooks() = SequenceParticleHooks{};
        Sprite_Hooks().cullingOff = nullptr;
        Sequence_FreeAll();
        GR_Text_Shutdown();
        Font_Shutdown();
        Sprite_Shutdown();
        TPE_Clear();
        GraphicsTest::TearDown();
    }
    // A sprite of 4 x 4 frames taken from the page's blocks, scaled by
    // `scale` (an 8 x 8 sprite shows a block stretched).
    int32_t Sprite(std::vector<int> blocks, int size = 4, float speed = 8,
                   int32_t speedType = SPRITE_SPEED_FRAMES_PER_SECOND)
    {
        const int32_t index = Sprite_AddBox(size, size, 0, 0, int32_t(blocks.size()), 0);
        CSprite* s = Sprite_Data(index);
        for (int b : blocks) {
            TexturePageEntry e;
            e.sourceX = int16_t(4 * b);
            e.sourceWidth = e.sourceHeight = 4;
            e.targetWidth = e.targetHeight = e.originalWidth = e.originalHeight = int16_t(size);
            e.texturePage = m_page;
            s->frames.push_back(TPE_Get(TPE_Add(e)));
        }
        s->playbackSpeed = speed;
        s->playbackSpeedType = speedType;
        return index;
    }
    void Draw(float head)
    {
        TrackEvalNode* nodes = Nodes(m_sequence, head);
        if (m_prepare) m_prepare(nodes);
        Draw(head, nodes);
    }
    void Draw(float head, TrackEvalNode* nodes)
    {
        BindTarget(m_target);
        Graphics_Clear(0, 1.0f, 3);
        Sequence_DrawTracks(&m_layer, &m_element, nodes, head, head, m_sequence, false);
        Graphics_Flush();
    }
    Pixel At(int x, int y) { return Read(m_target, x, y); }

    int32_t m_page = -1;
    D3DTexture* m_target = nullptr;
    CLayer m_layer;
    CLayerSequenceElement m_element;
    CSequence* m_sequence = nullptr;
    std::function<void(TrackEvalNode*)> m_prepare;
};

TEST_F(SequenceDraw, GraphicTrackFrameRuleAndColour)
{
    // A 4-frame sprite at 8 frames a second in a 60-frame-a-second
    // sequence, keyed from frame 20 for 30 frames.
    const int32_t sprite = Sprite({0, 1, 2, 3});
    struct Case {
        const char* what;
        float head;
        uint8_t flags;
        float value;
        uint32_t want;
    } cases[] = {
        {"key start", 20, 0, 0, kRed},
        {"10 frames in shows frame 1", 30, 0, 0, kGreen},
        {"the last frame near the key's end", 49.9f, 0, 0, kWhite},
        {"before the key nothing", 19, 0, 0, kClear},
        {"image index override", 20, kSeqOverrideImageIndex, 3, kWhite},
        {"image index clamped", 20, kSeqOverrideImageIndex, 9, kWhite},
        {"image speed override replaces elapsed", 30, kSeqOverrideImageSpeed, 15, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetTracks(m_sequence, List(Track(kSeqTrackGraphic, {Key(20, 30, sprite)})));
        m_prepare = [&](TrackEvalNode* nodes) {
            nodes->setMarks = c.flags;
            nodes->imageindex = nodes->imageFrameOffset = c.value;
        };
        Draw(c.head);
        ExpectNear(At(1, 1), Of(c.want), 2);
    }

    // Colour: node multiply plus add times the element's blend; alpha node
    // alpha times element alpha. Parameter and disabled tracks take no
    // node, an invisible track keeps its node's place.
    auto invisible = Track(kSeqTrackGraphic, {Key(0, 60, sprite)});
    invisible->SetTag(kTrackTagInvisible);
    auto disabled = Track(kSeqTrackGraphic, {Key(0, 60, sprite)});
    disabled->SetTag(kTrackTagDisable);
    SetTracks(m_sequence, List(Track(kSeqTrackReal), disabled, invisible,
                             Track(kSeqTrackGraphic, {Key(0, 60, Sprite({3}))})));
    m_element.blend = 0xFF00FFFF;  // yellow
    m_prepare = [](TrackEvalNode* nodes) {
        ASSERT_EQ(NodeCount(nodes), 2);
        TrackEvalNode* second = nodes->nextSibling;
        second->colormultiply[1] = 0.25f;
        second->coloradd[1] = 0.25f;  // green at half
        Matrix_Identity(&second->matrix);
        second->matrix(3, 0) = 8;  // moved right by 8
    };
    Draw(0);
    ExpectNear(At(1, 1), Of(kClear), 2);
    ExpectNear(At(9, 1), Of(0xFF0080FF), 2);
}

TEST_F(SequenceDraw, ASpriteWithItsOwnSequenceTakesFramesFromIt)
{
    // The sprite's own sequence runs at 8 frames a second over 4 frames,
    // looping: frame 3, then 2, then 0 for two. In a 60-frame-a-second
    // sequence keyed from 20, 10 frames in is 1.33 of its frames.
    const int32_t sprite = Sprite({0, 1, 2, 3});
    auto* own = new CSequence();
    own->length = 4;
    own->playbackSpeed = 8;
    own->loopmode = kSeqPlayLoop;
    SetTracks(own, List(Track(kSeqTrackSpriteFrames, {Key(0, 1, 3), Key(1, 1, 2), Key(2, 2, 0)})));
    Sequence_SetSpriteSequence(sprite, own);
    Sprite_Data(sprite)->hasSequence = true;
    SetTracks(m_sequence, List(Track(kSeqTrackGraphic, {Key(20, 30, sprite)})));
    for (auto [head, want] : {std::pair{20.0f, kWhite}, std::pair{30.0f, kBlue}, std::pair{45.0f, kRed}}) {
        SCOPED_TRACE(head);
        Draw(head);
        ExpectNear(At(1, 1), Of(want), 2);
    }
    // An image index override still wins.
    m_prepare = [](TrackEvalNode* nodes) {
        nodes->setMarks = kSeqOverrideImageIndex;
        nodes->imageindex = 1;
    };
    Draw(30);
    ExpectNear(At(1, 1), Of(kGreen), 2);
}

TEST_F(SequenceDraw, NestedSequenceRunsOnItsOwnClock)
{
    // The nested sequence plays at twice the parent's speed from its key's
    // start: 10 parent frames in is 20 of its frames, its second key.
    CSequence* nested = NewSequence(60, 120);
    SetTracks(nested, List(Track(kSeqTrackGraphic, {Key(0, 20, Sprite({0})), Key(20, 20, Sprite({2}))})));
    const int32_t index = nested->index;
    SetTracks(m_sequence, List(Track(kSeqTrackSequence, {Key(5, 40, index)})));
    // The sequence track's node holds the nested tracks' nodes.
    m_prepare = [](TrackEvalNode* nodes) { ASSERT_NE(nodes->firstChild, nullptr); };
    Draw(15);
    ExpectNear(At(1, 1), Of(kBlue), 2);
    Draw(6);
    ExpectNear(At(1, 1), Of(kRed), 2);
}

TEST_F(SequenceDraw, ClipMasksShowTheSubjectOnlyWhereTheMaskCovers)
{
    // Mask: the top-left quarter (an 8 x 8 white sprite); subject: a 16 x 16
    // green one. The mask itself never shows and the stencil is left as found.
    const int32_t half = Sprite({3}, 8), whole = Sprite({1}, 16);
    auto clip = [&](SeqList maskExtra) {
        SeqList maskChildren = List(Track(kSeqTrackGraphic, {Key(0, 60, half)}));
        for (CSequenceBaseTrack* t : maskExtra) maskChildren.push_back(t);
        return Track(kSeqTrackClipMask, {},
                     List(Track(kSeqTrackClipMaskMask, {}, maskChildren),
                          Track(kSeqTrackClipMaskSubject, {}, List(Track(kSeqTrackGraphic, {Key(0, 60, whole)})))));
    };
    const int depth = RenderStateManager::StackDepth();
    SetTracks(m_sequence, List(clip({})));
    SCOPED_TRACE("one mask");
    Draw(0);
    ExpectNear(At(2, 4), Of(kGreen), 2);
    ExpectNear(At(12, 4), Of(kClear), 2);
    ExpectNear(At(2, 12), Of(kClear), 2);
    EXPECT_EQ(RenderStateManager::StackDepth(), depth);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_StencilEnable), 0u);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_ColourWriteEnable), 0xFu);
    EXPECT_EQ(Sequence_ClipMaskLevel(), 0);
    // The stencil is back to 0 everywhere: a full quad passing only on 0.
    RenderStateManager::SetRenderState(kRS_StencilEnable, 1);
    RenderStateManager::SetRenderState(kRS_StencilFunc, 3);
    RenderStateManager::SetRenderState(kRS_StencilRef, 0);
    Quad(0, 0, 16, 16, kBlue);
    Graphics_Flush();
    RenderStateManager::SetRenderState(kRS_StencilEnable, 0);
    ExpectNear(At(12, 4), Of(kBlue), 2);
    ExpectNear(At(2, 4), Of(kBlue), 2);

    // A clip mask inside another's mask runs at level 2 (its mask is drawn
    // twice for each of the outer mask's two passes), and the states come
    // back only when the outer one ends: the inner subject, drawn inside the
    // outer mask, writes no colour.
    std::vector<int32_t> levels;
    static std::vector<int32_t>* s_levels;
    s_levels = &levels;
    Sequence_ParticleHooks().create = [](int32_t asset) { return asset; };
    Sequence_ParticleHooks().destroy = [](int32_t) {};
    Sequence_ParticleHooks().draw = [](int32_t, uint32_t, float) { s_levels->push_back(Sequence_ClipMaskLevel()); };
    auto inner = clip(List(Track(kSeqTrackParticle, {Key(0, 60, 7)})));
    SetTracks(m_sequence, List(clip(List(inner))));
    SCOPED_TRACE("nested");
    Draw(0);
    EXPECT_EQ(levels, (std::vector<int32_t>{2, 2, 2, 2}));
    ExpectNear(At(2, 4), Of(kGreen), 2);
    ExpectNear(At(12, 4), Of(kClear), 2);
    EXPECT_EQ(RenderStateManager::StackDepth(), depth);
    EXPECT_EQ(RenderStateManager::GetRenderState(kRS_ColourWriteEnable), 0xFu);
}

TEST_F(SequenceDraw, WrappedTextOverflowingItsFrameIsClipped)
{
    // A sprite font of white 4 x 4 blocks; "AA AA AA" wrapped in an 8 x 4
    // frame takes three lines, 12 pixels down, and is clipped to the frame.
    const int32_t font = Font_AddSpriteExt(Sprite({3}), "A", false, 0);
    ASSERT_GE(font, 0);
    GR_Draw_SetColourDirect(0x123456);
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "wrapped" : "not wrapped");
        SeqKeyDesc key = Key(0, 60, -1);
        key.text = "AA AA AA";
        key.font = font;
        key.wrap = wrap;
        SetTracks(m_sequence, List(Track(kSeqTrackText, {key})));
        m_prepare = [](TrackEvalNode* nodes) {
            nodes->paramFlags = kSeqNodeFrameSize;
            nodes->frameSizeX = 8;
            nodes->frameSizeY = 4;
        };
        DebugProfiler_BeginFrame();
        Draw(0);
        ExpectNear(At(1, 1), Of(kWhite), 2);
        // Wrapped, the third line (rows 8-11) lies outside the frame;
        // unwrapped, the one line runs on past it unclipped.
        if (wrap) ExpectNear(At(1, 9), Of(kClear), 2);
        else ExpectNear(At(13, 1), Of(kWhite), 2);
        EXPECT_EQ(Sequence_OpenTextClips(), 0);
        EXPECT_EQ(RenderStateManager::GetRenderState(kRS_StencilEnable), 0u);
        EXPECT_EQ(RenderStateManager::GetRenderState(kRS_AlphaTestEnable), 0u);
        // The font, colour and the on-screen profiler's "Text" section.
        EXPECT_EQ(GR_Text_GetFont(), -1);
        EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFF, 0x123456u);
        const DebugProfiler& p = DebugProfiler_State();
        ASSERT_EQ(p.sectionCount, 2);
        EXPECT_STREQ(p.sections[1].name, "Text");
        EXPECT_EQ(p.sections[1].colour, 0x00FFFF00u);
        DebugProfiler_EndFrame();
    }
}

// A particle track keeps one system per key it shows: a new key ends the
// old key's system and makes its own, even of the same asset; between
// keyframes the system is kept and not drawn; a key without an asset makes
// none.
TEST_F(SequenceDraw, ParticleTracksKeepASystemPerKey)
{
    static std::vector<std::string> s_log;
    static int32_t s_made;
    s_log.clear();
    s_made = 100;
    Sequence_ParticleHooks().create = [](int32_t asset) {
        s_log.push_back("create " + std::to_string(asset));
        return ++s_made;
    };
    Sequence_ParticleHooks().destroy = [](int32_t system) { s_log.push_back("destroy " + std::to_string(system)); };
    Sequence_ParticleHooks().draw = [](int32_t system, uint32_t colour, float alpha) {
        char line[64];
        std::snprintf(line, sizeof line, "draw %d %06x %.2f", system, colour, double(alpha));
        s_log.push_back(line);
    };
    SetTracks(m_sequence,
              List(Track(kSeqTrackParticle, {Key(0, 10, 1), Key(10, 10, 1), Key(30, 10, 2), Key(50, 10, -1)})));
    m_element.alpha = 0.5f;
    struct Case {
        float head;
        std::vector<std::string> log;
    } cases[] = {
        {0, {"create 1", "draw 101 ffffff 0.50"}},
        {5, {"draw 101 ffffff 0.50"}},
        {10, {"destroy 101", "create 1", "draw 102 ffffff 0.50"}},
        {20, {}},
        {30, {"destroy 102", "create 2", "draw 103 ffffff 0.50"}},
        {45, {}},
        {50, {"destroy 103"}},
        {55, {}},
    };
    for (const Case& c : cases) {
        s_log.clear();
        Draw(c.head);
        EXPECT_EQ(s_log, c.log) << "head " << c.head;
    }
}

}  // namespace
