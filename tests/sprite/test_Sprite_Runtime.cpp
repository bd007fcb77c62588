// Sprite drawing on captured vertices (frame rule, culling, stretched),
// nine-slice layout, vector payloads, run-time sprites (strips, frame
// read-back, the table and sprite_add_ext with its Image Loaded status).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "script/RefString.h"
#include "sprite/GR_Texture.h"
#include "file/Async_Request.h"
#include "host/Error.h"
#include "host/Job_Manager.h"
#include "sprite/Graphics_Bitmap32.h"
#include "sprite/Image_Files.h"
#include "sprite/Sprite_Fixture.h"
#include "sprite/Sprite_NineSlice.h"
#include "sprite/Sprite_Vector.h"
#include "sprite/TextureLoadManager.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// A strip of frames w x h, frame i filled with red = 10 * (i + 1).
std::vector<uint8_t> Strip(int32_t frames, int32_t w, int32_t h)
{
    std::vector<uint8_t> rgba(size_t(frames) * w * h * 4, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < frames * w; ++x) {
            uint8_t* p = &rgba[(size_t(y) * frames * w + x) * 4];
            p[0] = uint8_t(10 * (x / w + 1));
            p[3] = 255;
        }
    return rgba;
}

CSprite* RunTimeSprite(int32_t frames, int32_t w, int32_t h, int32_t xo = 0, int32_t yo = 0)
{
    const std::vector<uint8_t> rgba = Strip(frames, w, h);
    auto* s = new CSprite();
    s->LoadFromPixels(rgba.data(), frames * w, h, frames, 0, false, false, xo, yo, true);
    Sprite_Add(s);
    return s;
}

// The page texture the captured call drew with, as the frame's texture.
int32_t FrameDrawn(const CSprite* s, const CapturedBatch& batch)
{
    if (batch.calls.empty()) return -1;
    for (size_t i = 0; i < s->textures.size(); ++i) {
        const TextureRecord* r = GR_Texture_Find(s->textures[i]);
        if (r && r->deviceTexture == batch.calls.back().texture) return int32_t(i);
    }
    return -2;
}

}  // namespace

TEST_F(SpriteTest, FrameRuleOfTheDrawCalls)
{
    const CSprite* s = RunTimeSprite(4, 8, 8);
    struct Case {
        const char* what;
        void (*draw)(const CSprite*);
        int32_t frame;
    };
    const Case cases[] = {
        {"Draw floors -0.5", [](const CSprite* p) { p->Draw(-0.5f, 0, 0, 1, 1, 0, 0xFFFFFF, 1); }, 3},
        {"DrawSimple truncates -0.5", [](const CSprite* p) { p->DrawSimple(-0.5f, 0, 0); }, 0},
        {"DrawInstance truncates -0.5",
         [](const CSprite* p) { p->DrawInstance(-0.5f, 0, 0, 2, 1, 0, 0xFFFFFF, 1); }, 0},
        {"frame 9 wraps", [](const CSprite* p) { p->Draw(9, 0, 0, 1, 1, 0, 0xFFFFFF, 1); }, 1},
        {"frame 9 wraps (simple)", [](const CSprite* p) { p->DrawSimple(9, 0, 0); }, 1},
        {"frame 9 wraps (stretched)", [](const CSprite* p) { p->DrawStretched(9, 0, 0, 16, 16, 0xFFFFFF, 1); }, 1},
        {"frame -1 (part)", [](const CSprite* p) { p->DrawPart(-1, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1); }, 3},
        {"frame past the int range is INT32_MIN",
         [](const CSprite* p) { p->Draw(1e10f, 0, 0, 1, 1, 0, 0xFFFFFF, 1); }, 0},
        {"NaN frame is INT32_MIN (instance)",
         [](const CSprite* p) { p->DrawInstanceSimple(std::nanf(""), 0, 0); }, 0},
    };
    for (const Case& c : cases) {
        m_batch.calls.clear();
        c.draw(s);
        EXPECT_EQ(FrameDrawn(s, m_batch), c.frame) << c.what;
    }
    // Nine-sliced, an instance's simple draw wraps the image index into the
    // frames before truncating it: -0.5 is frame 3; the plain simple draw
    // still truncates first.
    CSprite* sliced = RunTimeSprite(4, 8, 8);
    auto* nine = new CNineSliceData();
    nine->left = nine->top = nine->right = nine->bottom = 2;
    nine->enabled = true;
    CSprite_SetNineSliceData(sliced, nine);
    m_batch.calls.clear();
    sliced->DrawInstanceSimple(-0.5f, 0, 0);
    EXPECT_EQ(FrameDrawn(sliced, m_batch), 3);
    m_batch.calls.clear();
    sliced->DrawSimple(-0.5f, 0, 0);
    EXPECT_EQ(FrameDrawn(sliced, m_batch), 0);
}

TEST_F(SpriteTest, StretchedDrawsIgnoreTheOriginAndWidthZeroDrawsNothing)
{
    const CSprite* s = RunTimeSprite(1, 32, 32, 16, 16);
    s->DrawStretched(0, 100, 50, 0, 10, 0xFFFFFF, 1);
    EXPECT_TRUE(m_batch.calls.empty());
    s->DrawStretched(0, 100, 50, 64, 16, 0xFFFFFF, 1);
    const std::vector<QuadVertex> v = CapturedVertices();
    ASSERT_EQ(v.size(), 6u);
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f;
    for (const QuadVertex& q : v) minX = std::min(minX, q.x), minY = std::min(minY, q.y), maxX = std::max(maxX, q.x);
    EXPECT_EQ(minX, 100);
    EXPECT_EQ(minY, 50);
    EXPECT_EQ(maxX, 164);
}

TEST_F(SpriteTest, CullingBySphere)
{
    // With the identity transforms the view volume is [-1, 1] in x and y.
    m_cullingOff = false;
    const CSprite* s = RunTimeSprite(1, 4, 4);
    ASSERT_EQ(s->cullRadius, 6);  // ceiling of the 5.66 to the far corner
    s->Draw(0, 0.5f, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(m_batch.calls.size(), 1u);
    // The origin is off view, the radius reaches in.
    s->Draw(0, 6.5f, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(m_batch.calls.size(), 2u);
    // Wholly outside, also at twice the scale's radius.
    s->Draw(0, 13.5f, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(m_batch.calls.size(), 2u);
    s->Draw(0, 12.5f, 0, 2, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(m_batch.calls.size(), 3u);
    s->DrawSimple(0, 13.5f, 0);
    EXPECT_EQ(m_batch.calls.size(), 3u);
}

TEST_F(SpriteTest, CullRadiusOfFarOriginsStaysInRange)
{
    // Origins at the int limits put the corners past the int range.
    CSprite s;
    s.width = s.height = 4;
    s.xorigin = s.yorigin = INT32_MIN;
    s.ComputeBoundingRadius();
    EXPECT_EQ(s.cullRadius, INT32_MAX);
}

TEST_F(SpriteTest, StripsAndFrameCounts)
{
    struct Case {
        int32_t frames;
        int32_t width;  // expected frame width of a 100 x 20 strip
        int32_t count;
    };
    const Case cases[] = {{3, 33, 3}, {0, 100, 1}, {-2, 100, 1}, {500, 1, 100}};
    const std::vector<uint8_t> rgba = Strip(1, 100, 20);
    for (const Case& c : cases) {
        CSprite s;
        s.LoadFromPixels(rgba.data(), 100, 20, c.frames, 0, false, false, 0, 0, true);
        EXPECT_EQ(s.width, c.width) << c.frames;
        EXPECT_EQ(s.frameCount, c.count) << c.frames;
        EXPECT_EQ(s.height, 20);
    }
    // A GIF7 file is no GIF.
    CSprite s;
    const uint8_t gif7[] = {'G', 'I', 'F', '7', '9', 'a', 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(s.LoadFromData(gif7, sizeof gif7, 1, 0, false, false, 0, 0, true));
}

TEST_F(SpriteTest, FrameReadBackOfTrimmedAndOverhangingEntries)
{
    // A 16 x 16 page with an 8 x 8 block at (2, 3).
    std::vector<uint8_t> page(16 * 16 * 4, 0);
    for (int y = 3; y < 11; ++y)
        for (int x = 2; x < 10; ++x) page[size_t(y * 16 + x) * 4] = 200, page[size_t(y * 16 + x) * 4 + 3] = 255;
    const int32_t id = GR_Texture_CreateFromRGBA(16, 16, page.data());
    TexturePageEntry e;
    e.sourceX = 2, e.sourceY = 3, e.sourceWidth = 8, e.sourceHeight = 8;
    e.targetX = 4, e.targetY = 4, e.targetWidth = 8, e.targetHeight = 8;
    e.originalWidth = 16, e.originalHeight = 16;
    e.texturePage = id;
    auto* s = new CSprite();
    s->frameCount = 1, s->width = 16, s->height = 16;
    s->frames.push_back(TPE_Get(TPE_Add(e)));
    Sprite_Add(s);
    CBitmap32* b = GenerateBitmapDataForFrame(s, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidth(), 16);
    const uint32_t* px = b->GetPixelData(nullptr);
    EXPECT_EQ(px[4 * 16 + 4] >> 24, 255u);
    EXPECT_EQ(px[11 * 16 + 11] >> 24, 255u);
    EXPECT_EQ(px[3 * 16 + 4], 0u);
    EXPECT_EQ(px[12 * 16 + 12], 0u);
    delete b;
    // An entry from a file whose source leaves its page: read back clipped
    // (the device refuses rectangles outside the texture).
    TexturePageEntry over = e;
    over.sourceX = 12;
    s->frames[0] = TPE_Get(TPE_Add(over));
    b = GenerateBitmapDataForFrame(s, 0);
    ASSERT_NE(b, nullptr);
    delete b;

    // A page of another format is refused, both formats named.
    static std::vector<std::string> errors;
    errors.clear();
    Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                     const std::vector<std::string>&) { errors.emplace_back(message); });
    TexturePageEntry single = e;
    single.texturePage = GR_Texture_Create(16, 16, false, 0, 10);
    s->frames[0] = TPE_Get(TPE_Add(single));
    EXPECT_EQ(GenerateBitmapDataForFrame(s, 0), nullptr);
    Error_SetScriptHooks(nullptr, nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "GenerateBitmapDataForFrame() - can't use texture with format r32float, must be rgba8unorm");
}

TEST_F(SpriteTest, TableIndicesAreNeverReusedAndFailedAddsGiveTheirSlotBack)
{
    RunTimeSprite(1, 4, 4);
    RunTimeSprite(1, 4, 4);
    RunTimeSprite(1, 4, 4);
    const int32_t fourth = RunTimeSprite(1, 4, 4)->index;
    EXPECT_EQ(fourth, 3);
    EXPECT_STREQ(Sprite_Name(3), "__newsprite3");
    EXPECT_TRUE(Sprite_Delete(3));
    EXPECT_FALSE(Sprite_Exists(3));
    EXPECT_STREQ(Sprite_Name(3), "<undefined>");
    EXPECT_EQ(Sprite_Data(-1), nullptr);
    EXPECT_EQ(Sprite_Data(Sprite_Count()), nullptr);
    // A missing file: -1, and the slot is given back.
    EXPECT_EQ(Sprite_AddFile("missing.png", 1, false, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), 4);
    WriteFileBytes(m_folder + "four.png", MakePNG_RGBA(8, 2, Strip(4, 2, 2)));
    const int32_t added = Sprite_AddFile("four.png", 4, false, false, false, 1, 1);
    EXPECT_EQ(added, 4);
    EXPECT_EQ(Sprite_Data(added)->frameCount, 4);
    EXPECT_EQ(Sprite_Find("__newsprite4"), 4);
    EXPECT_EQ(Sprite_Find("__newsprite3"), -1);
    // A duplicate keeps the frames and gets the next slot.
    const int32_t copy = Sprite_Duplicate(added);
    EXPECT_EQ(copy, 5);
    EXPECT_EQ(Sprite_Data(copy)->frameCount, 4);
    EXPECT_EQ(Sprite_Data(copy)->bitmaps.size(), 4u);
    // Merging appends the frames.
    ASSERT_TRUE(Sprite_Data(copy)->AddFromSprite(*Sprite_Data(added)));
    EXPECT_EQ(Sprite_Data(copy)->frameCount, 8);
}

namespace {

struct ImageLoadedEvent {
    std::string filename;
    double id, httpStatus, status;
};
std::vector<ImageLoadedEvent>* g_events = nullptr;

double MapReal(CDS_Map* map, const char* key)
{
    RValue k{};
    RValue_SetString(&k, key);
    DsMapEntry* e = map->Find(&k);
    RValue_Release(&k);
    return e ? RValue_ToReal(&e->value) : -999;
}

std::string MapText(CDS_Map* map, const char* key)
{
    RValue k{};
    RValue_SetString(&k, key);
    DsMapEntry* e = map->Find(&k);
    RValue_Release(&k);
    return e && e->value.Kind() == VALUE_STRING ? RValue_StringText(&e->value) : "";
}

// The Image Loaded events posted so far (kind 60).
std::vector<ImageLoadedEvent> TakeEvents()
{
    std::vector<ImageLoadedEvent> events;
    g_events = &events;
    Async_HandOut([](int32_t kind, int32_t map) {
        CDS_Map* m = DsMap_GetByIndex(map);
        if (kind != 60 || !m) return;
        g_events->push_back({MapText(m, "filename"), MapReal(m, "id"), MapReal(m, "http_status"),
                             MapReal(m, "status")});
    });
    g_events = nullptr;
    return events;
}

class SpriteAddExtTest : public SpriteTest {
protected:
    void SetUp() override
    {
        SpriteTest::SetUp();
        Sprite_InstallLoadHooks();
    }
    void TearDown() override
    {
        TakeEvents();
        TextureLoad_SetSpriteLoadHooks(SpriteLoadHooks{});
        SpriteTest::TearDown();
    }
    // Runs the load manager until no sprite load is queued.
    void Finish()
    {
        TextureLoadManager* m = TextureLoadManager_Get();
        EXPECT_TRUE(m_jobs.WaitFor([&] {
            m->Update();
            return m->SpriteLoadQueueLength() == 0;
        }));
    }
    JobManager_ForTest m_jobs;
};

}  // namespace

TEST_F(SpriteAddExtTest, AddExtCutsTrimmedFramesAndReportsLoaded)
{
    // 4 frames of 25 x 10; frame k opaque only in columns 2k..2k+3, rows
    // k..k+1; frame 3 fully transparent.
    std::vector<uint8_t> rgba(100 * 10 * 4, 0);
    for (int k = 0; k < 3; ++k)
        for (int y = k; y < k + 2; ++y)
            for (int x = 2 * k; x < 2 * k + 4; ++x) rgba[size_t(y * 100 + 25 * k + x) * 4 + 3] = 255;
    WriteFileBytes(m_folder + "strip.png", MakePNG_RGBA(100, 10, rgba));
    const int32_t index = Sprite_AddExt("strip.png", 4, 3, 2, false);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(Sprite_Data(index)->frameCount, 0);  // filled later
    Finish();
    const CSprite* s = Sprite_Data(index);
    ASSERT_EQ(s->frameCount, 4);
    EXPECT_EQ(s->width, 25);
    EXPECT_EQ(s->xorigin, 3);
    ASSERT_EQ(s->frames.size(), 4u);
    EXPECT_EQ(s->frames[1]->sourceX, 27);
    EXPECT_EQ(s->frames[1]->targetX, 2);
    EXPECT_EQ(s->frames[1]->targetY, 1);
    EXPECT_EQ(s->frames[1]->sourceWidth, 4);
    // The empty frame: a 1 x 1 target at (0, 0), out of the joint box.
    EXPECT_EQ(s->frames[3]->targetWidth, 1);
    EXPECT_EQ(s->frames[3]->targetX, 0);
    EXPECT_EQ(s->bboxLeft, 0);
    EXPECT_EQ(s->bboxRight, 7);
    EXPECT_EQ(s->bboxTop, 0);
    EXPECT_EQ(s->bboxBottom, 3);
    const std::vector<ImageLoadedEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].filename, "strip.png");
    EXPECT_EQ(events[0].id, 0);
    EXPECT_EQ(events[0].httpStatus, 200);
    EXPECT_EQ(events[0].status, 0);
}

TEST_F(SpriteAddExtTest, AddExtEndingsAndTheirStatus)
{
    // A missing file: -1 at once, status -3.
    EXPECT_EQ(Sprite_AddExt("missing.png", 1, 0, 0, false), -1);
    std::vector<ImageLoadedEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, -3);
    EXPECT_EQ(events[0].id, -1);
    EXPECT_EQ(events[0].httpStatus, 0);
    EXPECT_EQ(Sprite_Count(), 0);
    // Not an image: status -5.
    WriteFileBytes(m_folder + "text.png", Bytes{'h', 'e', 'l', 'l', 'o', '!', '!', '!'});
    EXPECT_EQ(Sprite_AddExt("text.png", 1, 0, 0, false), 0);
    Finish();
    events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, -5);
    // Deleted while pending: status -2.
    WriteFileBytes(m_folder + "one.png", MakePNG_RGBA(2, 2, Bytes(16, 255)));
    const int32_t index = Sprite_AddExt("one.png", 0, 0, 0, true);
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(Sprite_Delete(index));
    Finish();
    events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, -2);
}

TEST_F(SpriteTest, NineSliceLayoutOnCapturedVertices)
{
    CSprite* s = RunTimeSprite(1, 32, 32);
    auto* nine = new CNineSliceData();
    nine->left = nine->top = nine->right = nine->bottom = 8;
    nine->enabled = true;
    CSprite_SetNineSliceData(s, nine);
    auto columns = [&](float w) {
        m_batch.calls.clear();
        const size_t before = CapturedVertices().size();
        s->DrawStretched(0, 0, 0, w, 32, 0xFFFFFF, 1);
        std::vector<float> xs;
        const std::vector<QuadVertex> v = CapturedVertices();
        for (size_t i = before; i < v.size(); ++i) xs.push_back(v[i].x);
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        return xs;
    };
    EXPECT_EQ(columns(64), (std::vector<float>{0, 8, 56, 64}));
    // 12 wide: the right column shows the first 4 pixels of the right slice.
    EXPECT_EQ(columns(12), (std::vector<float>{0, 8, 12}));
    EXPECT_EQ(columns(6), (std::vector<float>{0, 6}));
    // Centre repeated: a 16-pixel centre over 40 pixels is three tiles, the
    // third cut to 8 pixels with its texture coordinates halved.
    nine->tileMode[4] = NINESLICE_REPEAT;
    nine->dirty = true;
    const auto& quads = nine->Geometry(56, 32, 0, s);
    std::vector<const CNineSliceData::CacheVertex*> centre;
    for (size_t q = 0; q + 3 < quads.size(); q += 4)
        if (quads[q].y == 8 && quads[q].x >= 8 && quads[q].x < 48) centre.push_back(&quads[q]);
    ASSERT_EQ(centre.size(), 3u);
    EXPECT_EQ(centre[2]->x, 40);
    const float fullU = centre[0][1].u - centre[0][0].u;
    EXPECT_FLOAT_EQ(centre[2][1].u - centre[2][0].u, fullU / 2);
    // Mirror: the second tile runs its texture right to left.
    nine->tileMode[4] = NINESLICE_MIRROR;
    nine->dirty = true;
    const auto& mirrored = nine->Geometry(56, 32, 0, s);
    int flipped = 0;
    for (size_t q = 0; q + 3 < mirrored.size(); q += 4)
        if (mirrored[q].y == 8 && mirrored[q].x == 24) flipped += mirrored[q + 1].u < mirrored[q].u;
    EXPECT_EQ(flipped, 1);
    // A cut mirrored tile swaps the coordinates of its cut source: the
    // second tile of a 24-pixel centre shows the centre's first 8 pixels
    // from right to left.
    nine->dirty = true;
    const auto& cut = nine->Geometry(40, 32, 0, s);
    const CNineSliceData::CacheVertex *first = nullptr, *second = nullptr;
    for (size_t q = 0; q + 3 < cut.size(); q += 4)
        if (cut[q].y == 8) {
            if (cut[q].x == 8 && cut[q + 1].x == 24) first = &cut[q];
            if (cut[q].x == 24 && cut[q + 1].x == 32) second = &cut[q];
        }
    ASSERT_TRUE(first && second);
    EXPECT_FLOAT_EQ(second[0].u, (first[0].u + first[1].u) / 2);
    EXPECT_FLOAT_EQ(second[1].u, first[0].u);
    // A negative width mirrors about the draw position.
    nine->tileMode[4] = 0;
    nine->dirty = true;
    m_batch.calls.clear();
    const size_t before = CapturedVertices().size();
    s->Draw(0, 0, 0, -2, 1, 0, 0xFFFFFF, 1);
    std::vector<float> xs;
    const std::vector<QuadVertex> v = CapturedVertices();
    for (size_t i = before; i < v.size(); ++i) xs.push_back(v[i].x);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{-64, -56, -8, 0}));
    // The winding stays: the first triangle turns the same way as unmirrored.
    const QuadVertex* t = &v[before];
    const float cross = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
    EXPECT_GT(cross, 0);
}

TEST_F(SpriteTest, VectorPayloadChecksAndForms)
{
    GameDataVectorShape square;
    square.vertices = {0, 0, 16, 0, 16, 16, 0, 16};
    square.triangles = {0, 1, 2, 0, 2, 3};
    std::vector<uint8_t> payload = GameData_VectorPayload({square}, 16, 16);
    const char* error = nullptr;
    VectorData* v = VectorData_Read(payload.data(), payload.size(), 0, &error);
    ASSERT_NE(v, nullptr) << error;
    EXPECT_EQ(VectorData_Version(v), 8);
    EXPECT_EQ(VectorData_FrameCount(v), 1);
    EXPECT_EQ(VectorData_Bounds(v).right, 16);
    VectorData_Free(v);
    // Version 4 by a plain header word of 0; version 5 and 6 fringe counts.
    for (int32_t version : {4, 5, 6, 7}) {
        std::vector<uint8_t> p = GameData_VectorPayload({square}, 16, 16, version);
        if (version == 4) p.erase(p.begin(), p.begin() + 4), std::fill(p.begin(), p.begin() + 4, 0);
        v = VectorData_Read(p.data(), p.size(), 0, &error);
        ASSERT_NE(v, nullptr) << version << error;
        EXPECT_EQ(VectorData_Version(v), version);
        VectorData_Free(v);
    }
    // An index past its vertices is refused at load.
    square.triangles[4] = 4;
    payload = GameData_VectorPayload({square}, 16, 16);
    EXPECT_EQ(VectorData_Read(payload.data(), payload.size(), 0, &error), nullptr);
    // Every truncation is refused, never read past.
    square.triangles[4] = 2;
    payload = GameData_VectorPayload({square}, 16, 16);
    for (size_t n = 0; n < payload.size(); n += 3) {
        VectorData* cut = VectorData_Read(payload.data(), n, 0, nullptr);
        EXPECT_EQ(cut, nullptr) << n;
        VectorData_Free(cut);
    }
}

TEST_F(SpriteTest, VectorSpritesDrawAndTile)
{
    GameDataVectorShape square;
    square.vertices = {0, 0, 16, 0, 16, 16, 0, 16};
    square.triangles = {0, 1, 2, 0, 2, 3};
    square.colour = 0xFF0000FFu;
    const std::vector<uint8_t> payload = GameData_VectorPayload({square}, 16, 16);
    auto* s = new CSprite();
    ASSERT_TRUE(Sprite_LoadVectorData(s, payload.data(), payload.size(), 0, 0, true));
    Sprite_Add(s);
    EXPECT_EQ(s->width, 16);
    EXPECT_EQ(s->GetFrameTexture(0), -1);
    s->Draw(0, 10, 20, 2, 1, 0, 0xFFFFFF, 1);
    std::vector<QuadVertex> v = CapturedVertices();
    ASSERT_EQ(v.size(), 6u);
    float maxX = 0;
    for (const QuadVertex& q : v) maxX = std::max(maxX, q.x);
    EXPECT_FLOAT_EQ(maxX, 42);
    // Solid fills tint by the draw colour in 256ths: 255 x 255 / 256.
    EXPECT_EQ(v[0].colour, 0xFE0000FEu);
    // Tiling a 16-wide frame from x = 5 over 100 pixels: copies from -11,
    // eight columns.
    m_batch.calls.clear();
    const size_t before = v.size();
    s->DrawTiled(0, 5, 0, 1, 1, true, false, 0, 0, 100, 16, 0xFFFFFF, 1);
    EXPECT_EQ(m_batch.calls.size(), 8u);
    v = CapturedVertices();
    EXPECT_FLOAT_EQ(v[before].x, -11);
}

TEST_F(SpriteTest, TilingAVectorSpriteOfNoWidthDrawsNothing)
{
    GameDataVectorShape square;
    square.vertices = {0, 0, 16, 0, 16, 16, 0, 16};
    square.triangles = {0, 1, 2, 0, 2, 3};
    const std::vector<uint8_t> payload = GameData_VectorPayload({square}, 0, 16);
    auto* s = new CSprite();
    ASSERT_TRUE(Sprite_LoadVectorData(s, payload.data(), payload.size(), 0, 0, true));
    Sprite_Add(s);
    ASSERT_EQ(s->width, 0);
    s->DrawTiled(0, 5, 0, 1, 1, true, false, 0, 0, 100, 16, 0xFFFFFF, 1);
    EXPECT_TRUE(m_batch.calls.empty());
}

TEST_F(SpriteTest, GradientRamp)
{
    const VectorGradientStop stops[] = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
    const uint32_t c = VectorGradient_ColourAt(stops, 2, 128);
    EXPECT_EQ(c & 0xFF, 127u);
    EXPECT_EQ((c >> 16) & 0xFF, 127u);
    EXPECT_EQ(VectorGradient_ColourAt(stops, 0, 5), 0u);
}

// Merging into a destination that holds its frames as textures only: the
// source's entries are copied with their target rectangles scaled by the
// destination's size over the source's, onto copies of its textures.
TEST_F(SpriteTest, MergingWithoutBitmapsScalesTheCopiedEntries)
{
    CSprite* dest = RunTimeSprite(1, 64, 64);
    CSprite* source = RunTimeSprite(1, 32, 32);
    for (CSprite* s : {dest, source}) {
        for (CBitmap32* b : s->bitmaps) delete b;
        s->bitmaps.clear();
    }
    ASSERT_TRUE(dest->AddFromSprite(*source));
    EXPECT_EQ(dest->frameCount, 2);
    ASSERT_EQ(dest->frames.size(), 2u);
    const TexturePageEntry* e = dest->frames[1];
    EXPECT_EQ(e->targetWidth, 64);
    EXPECT_EQ(e->targetHeight, 64);
    EXPECT_EQ(e->sourceWidth, 32);
    ASSERT_EQ(dest->textures.size(), 2u);
    EXPECT_GE(dest->textures[1], 0);
    EXPECT_EQ(e->texturePage, dest->textures[1]);
    EXPECT_NE(e->texturePage, source->textures[0]);
}

// A frame whose texture cannot be had prints the operation's line once per
// call and drawing goes on; the line tells a frame list from texture ids.
TEST_F(SpriteTest, FailedFramesPrintTheirOperationsLine)
{
    CSprite* listed = RunTimeSprite(1, 8, 8);
    listed->frames[0]->texturePage = -1;
    CSprite* ids = RunTimeSprite(1, 8, 8);
    for (TexturePageEntry* e : ids->frames) delete e;
    ids->frames.clear();
    ids->copiesOwned = false;
    ids->FreeTextures();
    struct Case {
        void (*draw)(const CSprite*);
        const char* withList;
        const char* withIds;
    };
    const Case cases[] = {
        {[](const CSprite* p) { p->Draw(0, 4, 4, 1, 1, 0, 0xFFFFFF, 1); }, "", ""},
        {[](const CSprite* p) { p->DrawInstance(0, 4, 4, 2, 1, 0, 0xFFFFFF, 1); }, "(3) ", "(4) "},
        {[](const CSprite* p) { p->DrawSimple(0, 4, 4); }, "(7) ", "(6) "},
        {[](const CSprite* p) { p->DrawInstanceSimple(0, 4, 4); }, "(9) ", "(8) "},
        {[](const CSprite* p) { p->DrawStretched(0, 4, 4, 16, 16, 0xFFFFFF, 1); }, "(10) ", "(11) "},
        {[](const CSprite* p) { p->DrawPart(0, 0, 0, 4, 4, 4, 4, 1, 1, 0xFFFFFF, 1); }, "(12) ", "(13) "},
        {[](const CSprite* p) {
             p->DrawGeneral(0, 0, 0, 4, 4, 4, 4, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
         },
         "(14) ", "(15) "},
        {[](const CSprite* p) { p->DrawTiled(0, 4, 4, 1, 1, true, true, 0, 0, 16, 16, 0xFFFFFF, 1); }, "(16) ",
         "(17) "},
        {[](const CSprite* p) { p->DrawPos(0, 0, 0, 8, 0, 8, 8, 0, 8, 0xFFFFFFFFu, 1); }, "(5) ", nullptr},
    };
    for (const Case& c : cases) {
        for (int list = 1; list >= 0; --list) {
            const char* tag = list ? c.withList : c.withIds;
            testing::internal::CaptureStdout();
            c.draw(list ? listed : ids);
            const std::string printed = testing::internal::GetCapturedStdout();
            const std::string name = (list ? listed : ids)->name ? (list ? listed : ids)->name : "";
            const std::string expected = tag ? std::string("Error attempting to draw sprite ") + tag + name + "\n" : "";
            EXPECT_EQ(printed, expected) << (tag ? tag : "(pos, ids)") << (list ? " list" : " ids");
        }
    }
}
