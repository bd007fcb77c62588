// Sprite records from the SPRT chunk (forms, version gates, masks, blocks,
// refusals), frame textures, masks and boxes, and the precise tests.
#include <cmath>
#include <cstring>

#include "GameData_Builder.h"
#include "host/Profiler.h"
#include "host/Profiler_State.h"
#include "sequence/Sequence_Load.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Tables.h"
#include "sprite/Graphics_Bitmap32.h"
#include "sprite/Skeleton_Errors.h"
#include "sprite/Sprite_Fixture.h"
#include "sprite/Sprite_NineSlice.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// A game whose sprite 0 has `frames` 32 x 32 frames of distinct colours.
GameDataBuilder FourFrameGame(int frames, bool precise)
{
    GameDataBuilder game;
    std::vector<GameDataImage> images;
    for (int i = 0; i < frames; ++i) {
        GameDataImage image;
        image.name = "f" + std::to_string(i);
        image.width = image.height = 32;
        image.rgba.assign(32 * 32 * 4, 0);
        // A 4 x 4 opaque block at (4i, 8).
        for (int y = 8; y < 12; ++y)
            for (int x = 4 * i; x < 4 * i + 4; ++x) {
                uint8_t* p = &image.rgba[size_t(y * 32 + x) * 4];
                p[0] = uint8_t(50 * i), p[3] = 255;
            }
        images.push_back(image);
    }
    game.sprites.push_back(
        GameData_MakeSprite(game.textures, "spr_a", images, 16, 16, precise, 256, GameDataPageFormat::PNG, -1));
    return game;
}

}  // namespace

TEST_F(SpriteTest, VersionedRecordReadsSpeedBlocksFramesAndMasks)
{
    GameDataBuilder game = FourFrameGame(4, true);
    game.sprites[0].speed = 12.5f;
    game.sprites[0].speedType = 1;
    GameDataNineSlice nine;
    nine.left = 3, nine.top = 4, nine.right = 5, nine.bottom = 6;
    nine.modes = {1, 2, 3, 4, 0};
    game.sprites[0].nineSlice = nine;
    ASSERT_TRUE(LoadSprites(game));
    const CSprite* s = Sprite_Data(0);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(Sprite_Name(0), "spr_a");
    EXPECT_EQ(Sprite_Find("spr_a"), 0);
    EXPECT_EQ(s->frameCount, 4);
    EXPECT_EQ(s->playbackSpeed, 12.5f);
    EXPECT_EQ(s->playbackSpeedType, 1);
    EXPECT_TRUE(s->fromDataFile);
    // The box as stored (left, right, bottom, top in the file).
    EXPECT_EQ(s->bboxLeft, 0);
    EXPECT_EQ(s->bboxRight, 15);
    EXPECT_EQ(s->bboxTop, 8);
    EXPECT_EQ(s->bboxBottom, 11);
    // Four masks for four frames: separate.
    EXPECT_EQ(s->fileMaskCount, 4);
    EXPECT_TRUE(s->separateMasks);
    EXPECT_TRUE(s->MaskPixel(1, 4, 8));
    EXPECT_FALSE(s->MaskPixel(1, 0, 8));
    EXPECT_TRUE(s->MaskPixel(-3, 4, 8));  // frame -3 is frame 1
    // 32 x 32 with the origin at (16, 16): ceiling of 22.63.
    EXPECT_EQ(s->cullRadius, 23);
    ASSERT_NE(s->nineSlice, nullptr);
    EXPECT_EQ(s->nineSlice->right, 5);
    EXPECT_EQ(s->nineSlice->tileMode[3], 4);
    EXPECT_TRUE(s->nineSlice->enabled);
    // Frame handles: registered entry handles, -1 wraps to frame 3.
    EXPECT_EQ(TPE_FromHandle(s->GetFrameTexture(-1)), s->frames[3]);
    EXPECT_GE(s->GetFrameTexture(0), kTextureEntryTag);
}

TEST_F(SpriteTest, TheSpritesSequenceMovesItsOrigin)
{
    struct Case {
        const char* what;
        int32_t recordVersion;
        int32_t x, y;
    };
    const Case cases[] = {
        {"the sequence's origin", 3, 7, -3},
        {"a version-2 record has the block too", 2, 7, 9},
        // The largest origins round to 2^31 as floats and stay at the end of
        // the int range.
        {"origins at the int range's ends", 3, INT32_MAX, INT32_MIN},
    };
    for (const Case& c : cases) {
        GameDataBuilder game = FourFrameGame(2, false);
        game.sprites[0].recordVersion = c.recordVersion;
        GameDataSequence own;
        own.length = 4;
        own.xorigin = c.x, own.yorigin = c.y;
        GameDataSeqTrack frames;
        frames.model = "SpriteFramesTrack";
        for (int32_t i = 0; i < 2; ++i) {
            GameDataSeqKeyframe k;
            k.frame = float(2 * i), k.length = 2;
            GameDataSeqChannel channel;
            channel.asset = 1 - i;
            k.channels = {channel};
            frames.keyframes.push_back(k);
        }
        own.tracks = {frames};
        game.sprites[0].sequence = own;
        ASSERT_TRUE(LoadSprites(game)) << c.what;
        const CSprite* s = Sprite_Data(0);
        EXPECT_EQ(s->xorigin, c.x) << c.what;
        EXPECT_EQ(s->yorigin, c.y) << c.what;
        EXPECT_EQ(s->frameCount, 2) << c.what;
        // The whole sequence is the sprite's own, outside the table.
        EXPECT_TRUE(s->hasSequence);
        const CSequence* sequence = Sequence_ForSprite(0);
        ASSERT_NE(sequence, nullptr) << c.what;
        EXPECT_FALSE(sequence->fromDataFile);
        EXPECT_EQ(Sequence_Capacity(), 0);
        EXPECT_EQ(Sequence_SpriteFrameAt(sequence, 3), 0) << c.what;
        EXPECT_EQ(Sequence_SpriteFrameAt(sequence, 1), 1) << c.what;
        Sprite_Shutdown();
    }
}

// The sequence chunk comes after the sprite chunk: emptying the sequence
// table for it keeps the sprites' own sequences, and the next sprite chunk
// drops the ones of the sprites it replaces, as emptying the sprite table
// does.
TEST_F(SpriteTest, TheSequenceChunkKeepsTheSpritesOwnSequences)
{
    GameDataBuilder game = FourFrameGame(2, false);
    GameDataSequence own;
    own.length = 4;
    own.xorigin = own.yorigin = 3;
    game.sprites[0].sequence = own;
    GameDataSequence table;
    table.name = "seq_table";
    table.length = 10;
    game.sequences = {table};
    ASSERT_TRUE(LoadSprites(game));
    bool read = false;
    for (size_t at = 8; at + 8 <= m_image.size();) {
        uint32_t tag, size;
        std::memcpy(&tag, &m_image[at], 4);
        std::memcpy(&size, &m_image[at + 4], 4);
        if (tag == GameFile_Tag("SEQN")) read = SEQN_Load(&m_image[at + 8], size, m_image.data());
        at += 8 + size;
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(Sequence_Capacity(), 1);
    const CSequence* kept = Sequence_ForSprite(0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->xorigin, 3.0f);

    game.sprites[0].sequence.reset();
    ASSERT_TRUE(LoadSprites(game));
    EXPECT_EQ(Sequence_ForSprite(0), nullptr);
    game.sprites[0].sequence = own;
    ASSERT_TRUE(LoadSprites(game));
    ASSERT_NE(Sequence_ForSprite(0), nullptr);
    Sprite_Shutdown();
    EXPECT_EQ(Sequence_ForSprite(0), nullptr);
    Sequence_FreeAll();
}

// Replacing a sprite's content lets its own sequence go: the sequence would
// otherwise keep choosing frames for the new content.
TEST_F(SpriteTest, ReplacingASpriteDropsItsSequence)
{
    GameDataBuilder game = FourFrameGame(2, false);
    GameDataSequence own;
    own.length = 4;
    own.xorigin = own.yorigin = 3;
    game.sprites[0].sequence = own;
    ASSERT_TRUE(LoadSprites(game));
    CSprite* s = Sprite_Data(0);
    ASSERT_NE(Sequence_ForSprite(0), nullptr);
    const std::vector<uint8_t> rgba(8 * 4 * 4, 255);
    s->LoadFromPixels(rgba.data(), 8, 4, 1, 0, false, false, 0, 0, true);
    EXPECT_FALSE(s->hasSequence);
    EXPECT_EQ(Sequence_ForSprite(0), nullptr);
    // A sprite that never had one leaves the others' sequences alone.
    game.sprites[0].sequence = own;
    ASSERT_TRUE(LoadSprites(game));
    CSprite other;
    other.Clear();
    EXPECT_NE(Sequence_ForSprite(0), nullptr);
    Sprite_Shutdown();
}

TEST_F(SpriteTest, RecordFormsByVersion)
{
    struct Case {
        const char* what;
        int32_t major;
        bool oldForm;
        int32_t recordVersion;
        int32_t frames;  // expected
    };
    const Case cases[] = {
        {"old form lists its frames at 60", 2, true, 3, 3},
        {"old form of a version-1 file", 1, true, 3, 3},
        {"versioned record of a version-1 file carries no frames", 1, false, 3, 0},
        {"record version 1 has no block offsets", 2, false, 1, 3},
        {"record version 2 has a sequence offset only", 2, false, 2, 3},
    };
    for (const Case& c : cases) {
        GameDataBuilder game = FourFrameGame(3, false);
        game.header.majorVersion = c.major;
        game.sprites[0].oldForm = c.oldForm;
        game.sprites[0].recordVersion = c.recordVersion;
        game.sprites[0].masks.push_back(std::vector<uint8_t>(32 * 4, 0xFF));
        ASSERT_TRUE(LoadSprites(game)) << c.what;
        const CSprite* s = Sprite_Data(0);
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(s->frameCount, c.frames) << c.what;
        if (c.frames > 0) {
            // One mask for three frames serves them all.
            EXPECT_EQ(s->fileMaskCount, 1) << c.what;
            EXPECT_FALSE(s->separateMasks) << c.what;
        }
        Sprite_Shutdown();
    }
}

TEST_F(SpriteTest, MalformedRecordsAreRefused)
{
    struct Case {
        const char* what;
        void (*change)(GameDataSprite&);
    };
    const Case cases[] = {
        {"mask bytes past the file", [](GameDataSprite& s) { s.height = 30000; }},
        {"a negative width", [](GameDataSprite& s) { s.width = -4; }},
        {"an unknown kind", [](GameDataSprite& s) { s.kind = 7; }},
        {"a vector payload that ends early",
         [](GameDataSprite& s) {
             s.kind = 1;
             s.frames.clear();
             s.payload = {0, 0, 0, 0, 5, 0, 0, 0};
         }},
    };
    for (const Case& c : cases) {
        GameDataBuilder game = FourFrameGame(2, true);
        c.change(game.sprites[0]);
        EXPECT_FALSE(LoadSprites(game)) << c.what;
        Sprite_Shutdown();
    }
    // A frame offset that names no texture-page entry.
    GameDataBuilder game = FourFrameGame(1, false);
    std::vector<uint8_t> bytes = game.Build();
    g_GameFile.version2 = true;
    const size_t at = [&] {
        for (size_t p = 8; p + 8 <= bytes.size();) {
            uint32_t tag, size;
            std::memcpy(&tag, &bytes[p], 4);
            std::memcpy(&size, &bytes[p + 4], 4);
            if (tag == GameFile_Tag("SPRT")) return p + 8;
            p += 8 + size;
        }
        return size_t(0);
    }();
    ASSERT_NE(at, 0u);
    uint32_t record;
    std::memcpy(&record, &bytes[at + 4], 4);
    // The first frame offset follows the 84-byte head and the count.
    const uint32_t wrong = record;  // the record itself is no entry
    std::memcpy(&bytes[record + 88], &wrong, 4);
    EXPECT_FALSE(LoadSpriteBytes(bytes));
}

TEST_F(SpriteTest, SkeletonRecordLoadsItsFramesWithoutASkeleton)
{
    GameDataBuilder game = FourFrameGame(1, false);
    GameDataSprite& s = game.sprites[0];
    s.kind = 2;
    // Format 2: page count 0, JSON of 4 bytes, atlas of 4 bytes.
    const uint32_t words[] = {2, 0, 4, 4, 0};
    s.payload.resize(sizeof words + 8);
    std::memcpy(s.payload.data(), words, sizeof words);
    ASSERT_TRUE(LoadSprites(game));
    const CSprite* sprite = Sprite_Data(0);
    EXPECT_EQ(sprite->kind, SPRITE_KIND_SKELETON);
    EXPECT_EQ(sprite->frameCount, kSpriteSkeletonFrames);
    EXPECT_EQ(sprite->frames.size(), 1u);
    EXPECT_EQ(Skeleton_GetErrorCount(), 1);
    EXPECT_NE(std::string(Skeleton_GetLastError()).find("spr_a"), std::string::npos);
    // Skeleton sprites are never culled and draw nothing here.
    m_cullingOff = false;
    sprite->Draw(0, 5000, 5000, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_TRUE(m_batch.calls.empty());
}

// Every format below 2 is the single-page form (three page words); formats
// past 3 are not known.
TEST_F(SpriteTest, SkeletonFormatsBelowTwoReadTheSinglePageForm)
{
    const struct {
        int32_t format;
        bool known;
    } cases[] = {{-1, true}, {0, true}, {1, true}, {4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        GameDataBuilder game = FourFrameGame(1, false);
        GameDataSprite& s = game.sprites[0];
        s.kind = 2;
        const int32_t words[] = {c.format, 0, 4, 4, 0, 16, 16};
        s.payload.resize(sizeof words + 8);
        std::memcpy(s.payload.data(), words, sizeof words);
        ASSERT_TRUE(LoadSprites(game));
        EXPECT_EQ(Sprite_Data(0)->kind, SPRITE_KIND_SKELETON);
        const std::string error = Skeleton_GetLastError();
        EXPECT_EQ(error.find("is not known") == std::string::npos, c.known) << error;
        Sprite_Shutdown();
    }
}

// ---- Masks and boxes.

namespace {

// A run-time sprite of 10 x 2 frames from pixels (alpha per pixel).
CSprite* MaskSprite(const std::vector<std::vector<uint8_t>>& alphas, int32_t w, int32_t h)
{
    std::vector<uint8_t> strip(size_t(w) * alphas.size() * h * 4, 0);
    for (size_t f = 0; f < alphas.size(); ++f)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                strip[((size_t(y) * w * alphas.size()) + f * w + x) * 4 + 3] = alphas[f][size_t(y) * w + x];
    auto* s = new CSprite();
    // Background removal on (so the frames count as transparent), applied
    // as a plain copy.
    s->LoadFromPixels(strip.data(), int32_t(w * alphas.size()), h, int32_t(alphas.size()), 1, true, false, 0, 0,
                      true);
    Sprite_Add(s);
    return s;
}

}  // namespace

TEST_F(SpriteTest, MaskLayoutAndFrameChoice)
{
    std::vector<uint8_t> a(20, 0);
    a[1 * 10 + 9] = 255;  // pixel (9, 1)
    CSprite* s = MaskSprite({a}, 10, 2);
    ASSERT_EQ(s->masks.size(), 1u);
    EXPECT_EQ(s->MaskRowBytes(), 2);
    // Bit 6 of byte 3.
    EXPECT_EQ(s->masks[0][3], 0x40);
    // Separate masks of 3: frame -1 uses mask 2.
    s->AllocateMasks(3);
    s->separateMasks = true;
    EXPECT_EQ(s->GetFrameMask(-1), s->masks[2].data());
    s->separateMasks = false;
    EXPECT_EQ(s->GetFrameMask(2), s->masks[0].data());
}

// A sprite whose record shared one mask among its frames gets a mask per
// frame again when new frames replace them.
TEST_F(SpriteTest, ReplacedFramesUseTheirOwnMasks)
{
    std::vector<uint8_t> a(64, 0), b(64, 0);
    a[0] = 255;   // (0, 0)
    b[63] = 255;  // (7, 7)
    CSprite* s = MaskSprite({a, b}, 8, 8);
    s->separateMasks = false;  // as a record of one mask for two frames leaves it
    std::vector<uint8_t> strip(16 * 8 * 4, 0);
    strip[3] = 255;
    strip[(7 * 16 + 15) * 4 + 3] = 255;
    s->LoadFromPixels(strip.data(), 16, 8, 2, 1, true, false, 0, 0, true);
    ASSERT_EQ(s->masks.size(), 2u);
    EXPECT_TRUE(s->separateMasks);
    EXPECT_TRUE(s->MaskPixel(1, 7, 7));
    EXPECT_FALSE(s->MaskPixel(1, 0, 0));
}

TEST_F(SpriteTest, AutomaticBoxesAndTheirTolerance)
{
    std::vector<uint8_t> f0(64, 0), f1(64, 0);
    f0[7 * 8 + 4] = 255;  // (4, 7)
    CSprite* s = MaskSprite({f0}, 8, 8);
    EXPECT_EQ(s->bboxLeft, 4);
    EXPECT_EQ(s->bboxTop, 7);
    EXPECT_EQ(s->bboxRight, 4);
    EXPECT_EQ(s->bboxBottom, 7);
    f1[0] = 255;  // (0, 0)
    s = MaskSprite({f0, f1}, 8, 8);
    EXPECT_EQ(s->bboxLeft, 0);
    EXPECT_EQ(s->bboxTop, 0);
    EXPECT_EQ(s->bboxRight, 4);
    EXPECT_EQ(s->bboxBottom, 7);
    // Tolerance 128 skips alpha 128 and counts 129.
    std::vector<uint8_t> t(64, 0);
    t[2 * 8 + 2] = 128;
    t[5 * 8 + 6] = 129;
    s = MaskSprite({t}, 8, 8);
    s->SetCollisionMask(true, 0, SpriteRect{}, SPRITE_MASK_PRECISE, 128);
    EXPECT_EQ(s->bboxLeft, 6);
    EXPECT_EQ(s->bboxTop, 5);
    // The precise mask takes every pixel whose alpha is not 0.
    EXPECT_TRUE(s->MaskPixel(0, 2, 2));
    // Manual boxes are clamped to the frame.
    s = MaskSprite({std::vector<uint8_t>(32 * 16, 255)}, 32, 16);
    s->SetCollisionMask(true, 2, SpriteRect{-5, 2, 100, 3}, SPRITE_MASK_RECTANGLE, 0);
    EXPECT_EQ(s->bboxLeft, 0);
    EXPECT_EQ(s->bboxTop, 2);
    EXPECT_EQ(s->bboxRight, 31);
    EXPECT_EQ(s->bboxBottom, 3);
    EXPECT_TRUE(s->masks.empty());
    // The current mode does not recompute.
    s->bboxLeft = 9;
    s->SetBoundingBoxMode(2);
    EXPECT_EQ(s->bboxLeft, 9);
}

TEST_F(SpriteTest, ACollisionMaskOnADataFileSpriteChangesNothing)
{
    ASSERT_TRUE(LoadSprites(FourFrameGame(2, true)));
    CSprite* s = Sprite_Data(0);
    const float left = s->bboxLeft;
    s->SetCollisionMask(true, 1, SpriteRect{}, SPRITE_MASK_ELLIPSE, 0);
    EXPECT_EQ(s->bboxLeft, left);
    EXPECT_EQ(s->bboxMode, 0);
    EXPECT_EQ(s->fileMaskCount, 2);
}

TEST_F(SpriteTest, ScaledBoundingBox)
{
    CSprite* s = MaskSprite({std::vector<uint8_t>(32 * 32, 255)}, 32, 32);
    s->xorigin = s->yorigin = 16;
    SpriteRect r = s->GetScaledBoundingBox(2, -1, false);
    EXPECT_EQ(r.left, -32);
    EXPECT_EQ(r.right, 32);
    EXPECT_EQ(r.top, -16);
    EXPECT_EQ(r.bottom, 16);
    r = s->GetScaledBoundingBox(2, -1, true);
    EXPECT_EQ(r.right, 31);
    EXPECT_EQ(r.bottom, 15);
}

TEST_F(SpriteTest, PreciseTests)
{
    // 32 x 32, solid everywhere but an empty frame 1.
    std::vector<uint8_t> full(32 * 32, 255), empty(32 * 32, 0);
    empty[0] = 0;
    CSprite* s = MaskSprite({full, empty}, 32, 32);
    ASSERT_EQ(s->masks.size(), 2u);
    const SpriteRect box{0, 0, 32, 32};
    // The last column of an unrotated sprite at 0 is inside; one more is not.
    EXPECT_TRUE(s->CollisionPoint(0, 0, 0, 1, 1, 0, 31, 5));
    EXPECT_FALSE(s->CollisionPoint(0, 0, 0, 1, 1, 0, 32, 5));
    // An empty frame never collides precisely.
    EXPECT_FALSE(s->CollisionRectangle(1, box, 0, 0, 1, 1, 0, SpriteRect{0, 0, 31, 31}));
    EXPECT_TRUE(s->CollisionRectangle(0, box, 0, 0, 1, 1, 0, SpriteRect{0, 0, 31, 31}));
    // An ellipse holds the pixels inside it; one of zero width or height
    // holds none, even over solid pixels.
    struct EllipseCase {
        SpriteRect ellipse;
        bool collide;
    };
    for (const EllipseCase& c : {EllipseCase{{4, 4, 10, 10}, true}, EllipseCase{{40, 4, 50, 10}, false},
                                 EllipseCase{{5, 4, 5, 10}, false}, EllipseCase{{4, 5, 10, 5}, false},
                                 EllipseCase{{5, 5, 5, 5}, false}})
        EXPECT_EQ(s->CollisionEllipse(0, box, 0, 0, 1, 1, 0, c.ellipse), c.collide)
            << c.ellipse.left << "," << c.ellipse.top << "," << c.ellipse.right << "," << c.ellipse.bottom;
    // Without masks a sprite collides wherever the box test passed.
    s->masks.clear();
    EXPECT_TRUE(s->CollisionRectangle(1, box, 0, 0, 1, 1, 0, SpriteRect{0, 0, 3, 3}));

    // One mask for every frame: frame 0's shape on every frame.
    std::vector<uint8_t> left(8 * 8, 0), right(8 * 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) left[size_t(y * 8 + x)] = 255, right[size_t(y * 8 + x + 4)] = 255;
    CSprite* two = MaskSprite({left, right}, 8, 8);
    two->SetCollisionMask(false, 1, SpriteRect{}, SPRITE_MASK_PRECISE, 0);
    // Frame 1's own bits are ORed with frame 0's; frame 0's mask serves all.
    EXPECT_TRUE(two->CollisionPoint(1, 0, 0, 1, 1, 0, 1, 1));
    EXPECT_TRUE(two->CollisionPoint(1, 0, 0, 1, 1, 0, 6, 1));
    EXPECT_FALSE(two->CollisionPoint(0, 0, 0, 1, 1, 0, 6, 1));

    // Rotated sprite against sprite: two 64 x 64 squares at 30 degrees.
    CSprite* a = MaskSprite({std::vector<uint8_t>(64 * 64, 255)}, 64, 64);
    a->xorigin = a->yorigin = 32;
    const SpriteRect boxA{-12, -12, 76, 76}, boxB{40, -12, 128, 76};
    EXPECT_TRUE(a->CollisionSprite(0, boxA, 32, 32, 1, 1, 30, a, 0, boxB, 84, 32, 1, 1, 30));
    // Boxes that overlap while the turned squares do not.
    EXPECT_FALSE(a->CollisionSprite(0, boxA, 32, 32, 1, 1, 30, a, 0, SpriteRect{65, -13, 155, 77}, 110, 32, 1, 1,
                                    30));
    // Whole pixels at unit scale: touching edges overlap by one pixel.
    EXPECT_TRUE(a->CollisionSpritePixels(0, SpriteRect{0, 0, 63, 63}, 32, 32, 1, 1, 0, a, 0,
                                         SpriteRect{63, 0, 126, 63}, 95, 32, 1, 1, 0));
    EXPECT_FALSE(a->CollisionSpritePixels(0, SpriteRect{0, 0, 63, 63}, 32, 32, 1, 1, 0, a, 0,
                                          SpriteRect{64, 0, 127, 63}, 96, 32, 1, 1, 0));
    // Scaled or turned, mask points are truncated toward zero: the pixel
    // half a mask pixel before a sprite at scale 2 reads its first column;
    // a whole mask pixel before reads nothing.
    CSprite* dot = MaskSprite({std::vector<uint8_t>(1, 255)}, 1, 1);
    CSprite* four = MaskSprite({std::vector<uint8_t>(4 * 4, 255)}, 4, 4);
    const struct {
        float dotX, dotY;
        bool hit;
    } edges[] = {{9, 12, true}, {12, 9, true}, {8, 12, false}, {12, 8, false}, {10, 10, true}};
    for (const auto& e : edges)
        EXPECT_EQ(four->CollisionSpritePixels(0, SpriteRect{8, 8, 17, 17}, 10, 10, 2, 2, 0, dot, 0,
                                              SpriteRect{e.dotX, e.dotY, e.dotX, e.dotY}, e.dotX, e.dotY, 1, 1, 0),
                  e.hit)
            << e.dotX << "," << e.dotY;
}

// The instances' mask test is a section of the profiler; the other mask
// tests are not.
TEST_F(SpriteTest, TheInstancesMaskTestIsAProfilerSection)
{
    CSprite* s = MaskSprite({std::vector<uint8_t>(8 * 8, 255)}, 8, 8);
    const SpritePose pose{0, 0, 1, 1, 0, 0, 0, 0, 8, 8};
    const std::string dump = ::testing::TempDir() + "mask_profile.txt";
    Profiler::Start(dump.c_str(), 0);
    Profiler::BeginFrame();
    EXPECT_TRUE(s->MaskCollidePoint(pose, 1, 1));
    EXPECT_EQ(Profiler::NodeCount(), 1);
    for (bool integerPositions : {false, true}) EXPECT_TRUE(s->MaskCollideInstances(pose, *s, pose, integerPositions));
    Profiler::EndFrame();
    ASSERT_EQ(Profiler::NodeCount(), 2);
    const ProfilerNode& node = Profiler_State().nodes[1];
    EXPECT_EQ(node.key, (uint32_t(Profiler::kKindRunner) << 28) | uint32_t(Profiler::kPreciseCollision));
    EXPECT_EQ(node.calls, 2u);
    Profiler::Shutdown();
}

TEST_F(SpriteTest, PointsPastTheIntRangeMissTheMask)
{
    CSprite* s = MaskSprite({std::vector<uint8_t>(8 * 8, 255)}, 8, 8);
    const struct {
        float px, angle;
    } cases[] = {{1e10f, 0}, {-1e10f, 0}, {std::nanf(""), 0}, {1e10f, 30}};
    for (const auto& c : cases)
        EXPECT_FALSE(s->CollisionPoint(0, 0, 0, 1, 1, c.angle, c.px, 4)) << c.px << " at " << c.angle;
}

// The whole-pixel tests far from the origin: sprites at +-2^31 and +-1e12
// (floats there are 256 and 65536 apart) meet where their pixels meet and
// nowhere else, with no wrap of the int range and no walk over the coarse
// float box's thousands of pixels.
TEST_F(SpriteTest, WholePixelTestsFarFromTheOrigin)
{
    CSprite* s = MaskSprite({std::vector<uint8_t>(16 * 16, 255)}, 16, 16);
    for (float p : {2147483648.0f, -2147483648.0f, 1e12f, -1e12f}) {
        SCOPED_TRACE(p);
        const float far = p + 65536.0f * 4;  // a distinct float at both scales
        const SpriteRect here{p, p, p + 15, p + 15}, there{far, far, far + 15, far + 15};
        EXPECT_TRUE(s->CollisionSpritePixels(0, here, p, p, 1, 1, 0, s, 0, here, p, p, 1, 1, 0));
        EXPECT_FALSE(s->CollisionSpritePixels(0, here, p, p, 1, 1, 0, s, 0, there, far, far, 1, 1, 0));
        // Scaled and turned go through the mapped walk.
        EXPECT_TRUE(s->CollisionSpritePixels(0, here, p, p, 2, 2, 0, s, 0, here, p, p, 1, 1, 30));
        // A box wider than the sprite reaches (as floats make it there).
        const SpriteRect wide{p - 1e6f, p - 1e6f, p + 1e6f, p + 1e6f};
        EXPECT_TRUE(s->CollisionRectangle(0, here, p, p, 1, 1, 0, wide));
        EXPECT_TRUE(s->CollisionRectangle(0, wide, p, p, 2, 2, 45, wide));
        EXPECT_FALSE(s->CollisionRectangle(0, here, p, p, 1, 1, 0, there));
    }
}

TEST_F(SpriteTest, RunLengthMasks)
{
    auto* s = new CSprite();
    s->width = 130, s->height = 2;
    Sprite_Add(s);
    const uint8_t stream[] = {0xFF, 0x01};  // 128 solid, then 2 clear
    const uint8_t* streams[] = {stream};
    const int32_t lengths[] = {2};
    s->LoadRunLengthMasks(streams, lengths, 1);
    ASSERT_EQ(s->masks.size(), 1u);
    EXPECT_TRUE(s->MaskPixel(0, 127, 0));
    EXPECT_FALSE(s->MaskPixel(0, 128, 0));
    EXPECT_FALSE(s->MaskPixel(0, 0, 1));
}
