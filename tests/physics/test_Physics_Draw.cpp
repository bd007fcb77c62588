// Physics drawing in a window: particle quads read back as pixels, the
// batch's vertices of large particle draws and of the debug renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "Batch_Capture.h"
#include "Builtin_Caller.h"
#include "PhysicsRoom_Fixture.h"
#include "draw/Draw_Frame.h"
#include "draw/GR_Draw.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "host/Error.h"
#include "platform/Platform_Window.h"
#include "sprite/GR_Quads.h"
#include "sprite/GR_Texture.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::function<void()>& DrawHook()
{
    static std::function<void()> hook;
    return hook;
}

class PhysicsDraw : public PhysicsRoomTest {
protected:
    void TearDown() override
    {
        DrawHook() = nullptr;
        RoomGame_ResetDrawing();
        Graphics_Shutdown();
        GR_Texture_FreeAll();
        Platform_VideoQuit();
        PhysicsRoomTest::TearDown();
    }
    // A 64 x 48 black physics room (scale 0.1, no gravity) whose one
    // instance's Draw event runs the hook.
    void StartRoom()
    {
        PlatformWindowDesc desc;
        desc.width = 64;
        desc.height = 48;
        ASSERT_TRUE(Platform_WindowCreate(desc)) << Platform_LastError();
        ASSERT_TRUE(Graphics_Init(64, 48, 0));
        GameDataBuilder game = Game();
        GameDataObject drawer;
        drawer.name = "obj_drawer";
        drawer.events.push_back({8, 0, EventName("obj_drawer", 8, 0)});
        game.objects.push_back(drawer);
        GameDataRoom room = Room("room_draw");
        room.width = 64;
        room.height = 48;
        room.colour = 0;
        room.gravityY = 0;
        Place(room, "obj_drawer", 0, 0);
        game.rooms.push_back(room);
        ASSERT_TRUE(Start(game, {{EventName("obj_drawer", 8, 0), [](VXObjectBase*) {
                                      if (DrawHook()) DrawHook()();
                                  }}}))
            << Log();
        Raised("");
        // A 4 x 4 sprite of four frames: white, red, green, blue.
        const uint32_t colours[4] = {0xFFFFFFFFu, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
        std::vector<uint32_t> page(16 * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x) page[size_t(y * 16 + x)] = colours[x / 4];
        const int32_t texture = GR_Texture_CreateFromRGBA(16, 4, reinterpret_cast<const uint8_t*>(page.data()));
        sprite = Sprite_AddBox(4, 4, 0, 0, 4, 0);
        Sprite_Data(sprite)->frames.clear();
        for (int f = 0; f < 4; ++f) {
            TexturePageEntry e;
            e.sourceX = int16_t(4 * f);
            e.sourceWidth = e.sourceHeight = e.targetWidth = e.targetHeight = e.originalWidth = e.originalHeight = 4;
            e.texturePage = texture;
            Sprite_Data(sprite)->frames.push_back(TPE_Get(TPE_Add(e)));
        }
    }
    static void Draw()
    {
        ASSERT_TRUE(Graphics_StartFrame());
        Draw_Frame();
        Graphics_EndDeviceFrame();
    }
    static Bytes Pixel(int x, int y) { return Graphics_GetTextureData(Graphics_GetScreenTarget(), x, y, 1, 1); }
    static void Particle(double x, double y, double colour, double category = 0)
    {
        CallBuiltin("physics_particle_create", nullptr, {0, x, y, 0, 0, colour, 1, category});
    }

    int32_t sprite = -1;
};

const Bytes kBlack{0, 0, 0, 0xFF};

TEST_F(PhysicsDraw, ParticlesAreQuadsOfTheFrameInTheirColours)
{
    StartRoom();
    Particle(10, 10, 0x0000FF);  // red
    Particle(30, 10, 0x00FF00);
    Particle(50, 10, 0xFFFFFF, 3);
    const double s = sprite;
    DrawHook() = [s] {
        CallBuiltin("physics_particle_draw", nullptr, {0, 0, s, 0});
        // Subimage -1 of four frames is frame 3 (blue); only category 3.
        CallBuiltin("physics_particle_draw", nullptr, {0, 3, s, -1});
        // Turned by 90 degrees a corner offset (x, y) lands at (y, -x):
        // the quad stands above the particle.
        CallBuiltin("physics_particle_draw_ext", nullptr, {0, 3, s, 0, 1, 1, 90, 0xFFFFFF, 1});
    };
    Particle(50, 30, 0xFFFFFF, 3);
    Draw();
    EXPECT_EQ(Pixel(11, 11), (Bytes{0xFF, 0, 0, 0xFF}));
    EXPECT_EQ(Pixel(31, 12), (Bytes{0, 0xFF, 0, 0xFF}));
    EXPECT_EQ(Pixel(51, 11), (Bytes{0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(Pixel(12, 15), kBlack);
    EXPECT_EQ(Pixel(51, 27), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Pixel(51, 31), (Bytes{0, 0, 0xFF, 0xFF}));
    EXPECT_FALSE(Raised("physics"));
}

// 3000 particles: the batch receives 18000 vertices of the frame, every
// particle once, in slices that never pass the batch's size.
TEST_F(PhysicsDraw, ThousandsOfParticlesAreDrawnOnceEach)
{
    StartRoom();
    for (int i = 0; i < 3000; ++i) Particle(i % 60, i / 60, 0xFFFFFF);
    BatchCaptureScope capture;
    CallBuiltin("physics_particle_draw", nullptr, {0, 0, double(sprite), 0});
    int64_t vertices = 0;
    std::vector<int> seen(3000, 0);
    for (const CapturedBatch& b : capture.Take()) {
        if (b.format != 24) continue;
        vertices += b.count;
        for (int64_t q = 0; q < b.count; q += 6) {
            const QuadVertex v = b.At<QuadVertex>(q);
            const int i = int(std::lround(v.y)) * 60 + int(std::lround(v.x));
            if (i >= 0 && i < 3000) ++seen[size_t(i)];
        }
    }
    EXPECT_EQ(vertices, 18000);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 3000);
}

// The debug renderer: bit 4 draws each body's frame at its centre of mass,
// 0.4 m (4 pixels at scale 0.1) red along x and blue along y; bit 1 draws
// particles that have no colours as white outlines.
TEST_F(PhysicsDraw, TheDebugFrameAndColourlessParticles)
{
    StartRoom();
    b2BodyDef def;
    def.position.Set(2, 1);
    b2Body* body = World()->World()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&box, 1);
    World()->Particles().CreateParticle(0, b2Vec2(3, 3), b2Vec2(0, 0), PhysicsParticleColour{}, 0);
    GR_Draw_SetAlphaDirect(1);
    BatchCaptureScope capture;
    CallBuiltin("physics_world_draw_debug", nullptr, {4});
    std::vector<std::pair<uint32_t, std::vector<float>>> lines;
    for (const CapturedBatch& b : capture.Take()) {
        if (b.kind != kPrimLineList) continue;
        for (int64_t i = 0; i + 1 < b.count; i += 2) {
            float a[4], c[4];
            std::memcpy(a, b.bytes.data() + i * 16, 16);
            std::memcpy(c, b.bytes.data() + (i + 1) * 16, 16);
            uint32_t colour;
            std::memcpy(&colour, &a[3], 4);
            lines.push_back({colour, {a[0], a[1], c[0], c[1]}});
        }
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, 0xFF0000FFu);
    EXPECT_EQ(lines[1].first, 0xFFFF0000u);
    // Both from the centre (the line primitive's own pixel offset aside),
    // 4 pixels along x, then along y.
    const std::vector<float>& x = lines[0].second;
    const std::vector<float>& y = lines[1].second;
    EXPECT_NEAR(x[0], 20, 1);
    EXPECT_NEAR(x[1], 10, 1);
    EXPECT_EQ((std::vector<float>{x[2] - x[0], x[3] - x[1]}), (std::vector<float>{4, 0}));
    EXPECT_EQ((std::vector<float>{y[0], y[1]}), (std::vector<float>{x[0], x[1]}));
    EXPECT_EQ((std::vector<float>{y[2] - y[0], y[3] - y[1]}), (std::vector<float>{0, 4}));

    CallBuiltin("physics_world_draw_debug", nullptr, {1});
    bool white = false;
    for (const CapturedBatch& b : capture.Take()) {
        if (b.kind != kPrimLineStrip) continue;
        uint32_t colour;
        std::memcpy(&colour, b.bytes.data() + 12, 4);
        white = white || colour == 0xFFFFFFFFu;
    }
    EXPECT_TRUE(white);
    EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFF, 0xFFFFFFu);
    CallBuiltin("physics_world_draw_debug", nullptr, {64});
    EXPECT_TRUE(capture.Take().empty());
}

// Bit 1 on one static box: a filled quad of two fan triangles in the
// library's colour for static bodies (0.5, 0.9, 0.5: bytes 128, 230, 128)
// with the current draw alpha, and the draw colour left at that colour.
TEST_F(PhysicsDraw, AShapeIsAFanInTheLibrarysColour)
{
    StartRoom();
    b2BodyDef def;
    def.position.Set(2, 1);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    World()->World()->CreateBody(&def)->CreateFixture(&box, 0);
    GR_Draw_SetAlphaDirect(0.5f);
    BatchCaptureScope capture;
    CallBuiltin("physics_world_draw_debug", nullptr, {1});
    int64_t vertices = 0;
    for (const CapturedBatch& b : capture.Take()) {
        ASSERT_EQ(b.kind, kPrimTriangleList);
        vertices += b.count;
        for (int64_t i = 0; i < b.count; ++i) {
            uint32_t colour;
            std::memcpy(&colour, b.bytes.data() + i * 24 + 8, 4);
            EXPECT_EQ(colour & 0xFFFFFF, 0x80E680u);
            EXPECT_EQ(colour >> 24, 127u);
        }
    }
    EXPECT_EQ(vertices, 6);
    EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFF, 0x80E680u);
    GR_Draw_SetAlphaDirect(1);
}

// physics_draw_debug: the caller's own body only, in the current colour:
// a circle outline (a line strip), a polygon outline (lines), nothing for
// an edge, and a 4 x 4 pixel cross at a revolute joint's anchor. Without a
// body nothing; without a world the error.
TEST_F(PhysicsDraw, TheBodysOwnOutlinesAndJoints)
{
    StartRoom();
    CInstance* self = Room_Current()->activeHead;
    ASSERT_NE(self, nullptr);
    CallBuiltin("physics_draw_debug", self, {});
    EXPECT_FALSE(Raised("physics"));
    b2BodyDef def;
    def.position.Set(3, 2);
    b2Body* body = World()->World()->CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    body->CreateFixture(&circle, 1);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&box, 1);
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(0, 0), b2Vec2(1, 0));
    body->CreateFixture(&edge, 1);
    b2BodyDef otherDef;
    otherDef.type = b2_dynamicBody;
    b2Body* other = World()->World()->CreateBody(&otherDef);
    b2RevoluteJointDef revolute;
    revolute.Initialize(body, other, b2Vec2(1, 1));
    World()->World()->CreateJoint(&revolute);
    self->physicsObject = new CPhysicsObject(World(), body);
    GR_Draw_SetColourDirect(0x00FF00);
    BatchCaptureScope capture;
    CallBuiltin("physics_draw_debug", self, {});
    int strips = 0, lines = 0;
    std::vector<float> cross;
    for (const CapturedBatch& b : capture.Take()) {
        for (int64_t i = 0; i < b.count; ++i) {
            uint32_t colour;
            std::memcpy(&colour, b.bytes.data() + i * 16 + 12, 4);
            EXPECT_EQ(colour & 0xFFFFFF, 0x00FF00u);
        }
        if (b.kind == kPrimLineStrip) ++strips;
        if (b.kind != kPrimLineList) continue;
        lines += int(b.count / 2);
        for (int64_t i = 0; i < b.count; ++i) {
            float v[2];
            std::memcpy(v, b.bytes.data() + i * 16, 8);
            cross.insert(cross.end(), v, v + 2);
        }
    }
    // The joints come after the fixtures: the cross is the last two lines.
    if (cross.size() >= 8) cross.erase(cross.begin(), cross.end() - 8);
    EXPECT_GE(strips, 1);
    EXPECT_EQ(lines, 4 + 2);  // the box's four sides and the cross
    ASSERT_EQ(cross.size(), 8u);
    EXPECT_EQ(cross[2] - cross[0], 4);
    EXPECT_EQ(cross[3] - cross[1], 4);
    EXPECT_EQ(cross[6] - cross[4], 4);
    EXPECT_EQ(cross[7] - cross[5], -4);
    delete self->physicsObject;
    self->physicsObject = nullptr;

    CPhysicsWorld* world = Room_Current()->physicsWorld;
    Room_Current()->physicsWorld = nullptr;
    CallBuiltin("physics_draw_debug", self, {});
    EXPECT_TRUE(Raised("The current room does not have a physics world representation"));
    Room_Current()->physicsWorld = world;
}

// The line-list segments a capture holds, as x1, y1, x2, y2 in pixels.
std::vector<std::vector<float>> Segments(const std::vector<CapturedBatch>& batches, uint32_t* colour = nullptr)
{
    std::vector<std::vector<float>> out;
    for (const CapturedBatch& b : batches) {
        if (b.kind != kPrimLineList) continue;
        for (int64_t i = 0; i + 1 < b.count; i += 2) {
            float a[4], c[4];
            std::memcpy(a, b.bytes.data() + i * 16, 16);
            std::memcpy(c, b.bytes.data() + (i + 1) * 16, 16);
            if (colour) std::memcpy(colour, &a[3], 4);
            out.push_back({a[0], a[1], c[0], c[1]});
        }
    }
    return out;
}

// Whether a segment runs from (x1, y1) to (x2, y2), either way round: the
// ends within the line primitive's own pixel offset, the run exact.
bool HasSegment(const std::vector<std::vector<float>>& segments, float x1, float y1, float x2, float y2)
{
    for (const std::vector<float>& s : segments) {
        for (const bool flip : {false, true}) {
            const float ax = flip ? s[2] : s[0], ay = flip ? s[3] : s[1];
            const float bx = flip ? s[0] : s[2], by = flip ? s[1] : s[3];
            const bool ends = std::fabs(ax - x1) <= 1.01f && std::fabs(ay - y1) <= 1.01f;
            if (ends && std::fabs((bx - ax) - (x2 - x1)) < 1e-3f && std::fabs((by - ay) - (y2 - y1)) < 1e-3f)
                return true;
        }
    }
    return false;
}

// physics_draw_debug's joint lines at scale 0.1: prismatic from anchor A to
// the body's position, distance between the anchors, pulley from the
// body's own anchor to its ground anchor (A as the first body, B as the
// second) and then between the ground anchors.
TEST_F(PhysicsDraw, PrismaticDistanceAndPulleyLines)
{
    StartRoom();
    CInstance* self = Room_Current()->activeHead;
    ASSERT_NE(self, nullptr);
    b2World* world = World()->World();
    b2BodyDef def;
    def.position.Set(3, 2);
    b2Body* body = world->CreateBody(&def);
    b2BodyDef otherDef;
    otherDef.type = b2_dynamicBody;
    otherDef.position.Set(5, 1);
    b2Body* other = world->CreateBody(&otherDef);
    b2PrismaticJointDef prismatic;
    prismatic.Initialize(body, other, b2Vec2(1, 1), b2Vec2(1, 0));
    world->CreateJoint(&prismatic);
    b2DistanceJointDef distance;
    distance.Initialize(body, other, b2Vec2(3, 2), b2Vec2(5, 4));
    world->CreateJoint(&distance);
    b2PulleyJointDef first;
    first.Initialize(body, other, b2Vec2(3, 0), b2Vec2(5, 0), b2Vec2(3, 2), b2Vec2(5, 1), 1);
    world->CreateJoint(&first);
    b2PulleyJointDef second;
    second.Initialize(other, body, b2Vec2(1, 0), b2Vec2(2, 0), b2Vec2(5, 1), b2Vec2(3.5f, 2), 1);
    world->CreateJoint(&second);
    self->physicsObject = new CPhysicsObject(World(), body);
    GR_Draw_SetColourDirect(0x00FF00);
    BatchCaptureScope capture;
    CallBuiltin("physics_draw_debug", self, {});
    uint32_t colour = 0;
    const std::vector<std::vector<float>> lines = Segments(capture.Take(), &colour);
    EXPECT_EQ(colour & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(lines.size(), 6u);
    EXPECT_TRUE(HasSegment(lines, 10, 10, 30, 20)) << "prismatic";
    EXPECT_TRUE(HasSegment(lines, 30, 20, 50, 40)) << "distance";
    EXPECT_TRUE(HasSegment(lines, 30, 20, 30, 0)) << "first pulley, body A";
    EXPECT_TRUE(HasSegment(lines, 30, 0, 50, 0)) << "first pulley's grounds";
    EXPECT_TRUE(HasSegment(lines, 35, 20, 20, 0)) << "second pulley, body B";
    EXPECT_TRUE(HasSegment(lines, 10, 0, 20, 0)) << "second pulley's grounds";
    delete self->physicsObject;
    self->physicsObject = nullptr;
}

// physics_world_draw_debug(8): each fixture's bounding box as the library
// keeps it for its broad phase (the shape's box grown by the polygon skin,
// 0.01 m, and the library's margin, 0.1 m) as a closed outline of four
// lines in the library's box colour (0.9, 0.3, 0.9: bytes 230, 76, 230).
TEST_F(PhysicsDraw, BoundingBoxesAreOutlinedInTheirColour)
{
    StartRoom();
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(2, 1);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    World()->World()->CreateBody(&def)->CreateFixture(&box, 1);
    BatchCaptureScope capture;
    CallBuiltin("physics_world_draw_debug", nullptr, {8});
    uint32_t colour = 0;
    const std::vector<std::vector<float>> lines = Segments(capture.Take(), &colour);
    EXPECT_EQ(colour & 0xFFFFFF, 0xE64CE6u);
    ASSERT_EQ(lines.size(), 4u);
    const float lo = 13.9f, hi = 26.1f, top = 3.9f, bottom = 16.1f;
    EXPECT_TRUE(HasSegment(lines, lo, top, hi, top));
    EXPECT_TRUE(HasSegment(lines, hi, top, hi, bottom));
    EXPECT_TRUE(HasSegment(lines, hi, bottom, lo, bottom));
    EXPECT_TRUE(HasSegment(lines, lo, bottom, lo, top));
    EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFF, 0xE64CE6u);
}

// physics_world_draw_debug(2): every joint's lines in the joint colour
// (0.5, 0.8, 0.8: bytes 128, 204, 204): a distance joint from anchor to
// anchor, a revolute joint from each body's position to its anchor and
// between the anchors, and nothing more (no circles, no limit lines).
TEST_F(PhysicsDraw, JointsAreTheirConnectingLines)
{
    StartRoom();
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(1, 1);
    b2Body* a = World()->World()->CreateBody(&def);
    def.position.Set(3, 1);
    b2Body* b = World()->World()->CreateBody(&def);
    b2RevoluteJointDef revolute;
    revolute.Initialize(a, b, b2Vec2(2, 2));
    revolute.enableLimit = true;
    World()->World()->CreateJoint(&revolute);
    BatchCaptureScope capture;
    CallBuiltin("physics_world_draw_debug", nullptr, {2});
    std::vector<CapturedBatch> batches = capture.Take();
    for (const CapturedBatch& batch : batches) EXPECT_EQ(batch.kind, kPrimLineList);
    uint32_t colour = 0;
    std::vector<std::vector<float>> lines = Segments(batches, &colour);
    EXPECT_EQ(colour & 0xFFFFFF, 0xCCCC80u);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(HasSegment(lines, 10, 10, 20, 20));
    EXPECT_TRUE(HasSegment(lines, 20, 20, 20, 20));
    EXPECT_TRUE(HasSegment(lines, 30, 10, 20, 20));

    b2DistanceJointDef distance;
    distance.Initialize(a, b, b2Vec2(1, 1), b2Vec2(3, 1));
    World()->World()->CreateJoint(&distance);
    CallBuiltin("physics_world_draw_debug", nullptr, {2});
    lines = Segments(capture.Take());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(HasSegment(lines, 10, 10, 30, 10));
}

// Bit 1 on a chain: its lines, with a small circle (0.05 m) at each vertex
// that starts one; then the particles. Bits 1 and 4 together end with the
// frames, so the draw colour is left at the frame's blue.
TEST_F(PhysicsDraw, ChainsParticlesAndFramesInTheLibrarysOrder)
{
    StartRoom();
    b2BodyDef def;
    b2Body* ground = World()->World()->CreateBody(&def);
    b2ChainShape chain;
    const b2Vec2 points[3] = {{0, 1}, {1, 1}, {2, 2}};
    chain.CreateChain(points, 3, b2Vec2(-1, 1), b2Vec2(3, 2));
    ground->CreateFixture(&chain, 0);
    BatchCaptureScope capture;
    CallBuiltin("physics_world_draw_debug", nullptr, {1});
    std::vector<CapturedBatch> batches = capture.Take();
    int circles = 0;
    for (const CapturedBatch& batch : batches) circles += batch.kind == kPrimLineStrip;
    EXPECT_EQ(circles, 2);
    const std::vector<std::vector<float>> lines = Segments(batches);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(HasSegment(lines, 0, 10, 10, 10));
    EXPECT_TRUE(HasSegment(lines, 10, 10, 20, 20));

    Particle(30, 30, 0x0000FF);
    CallBuiltin("physics_world_draw_debug", nullptr, {5});
    EXPECT_EQ(GR_Draw_GetColour() & 0xFFFFFF, 0xFF0000u);
    batches = capture.Take();
    ASSERT_FALSE(batches.empty());
    EXPECT_EQ(batches.back().kind, kPrimLineList);
}

// The _ext form's one colour: alpha 0.5 gives the byte 127, 1.5 gives 255
// and -0.2 gives 0; a frame whose target width is 0 is drawn 1 pixel wide
// and keeps that width.
TEST_F(PhysicsDraw, TheExtendedDrawsAlphaAndAZeroWidthFrame)
{
    StartRoom();
    Particle(10, 10, 0xFFFFFF);
    Sprite_Data(sprite)->frames[0]->targetWidth = 0;
    BatchCaptureScope capture;
    // A draw that selects no particle leaves the frame as it is.
    CallBuiltin("physics_particle_draw", nullptr, {0, 7, double(sprite), 0});
    CallBuiltin("physics_particle_draw_ext", nullptr, {0, 7, double(sprite), 0, 1, 1, 0, 0x123456, 1});
    EXPECT_EQ(Sprite_Data(sprite)->frames[0]->targetWidth, 0);
    for (double alpha : {0.5, 1.5, -0.2})
        CallBuiltin("physics_particle_draw_ext", nullptr, {0, 0, double(sprite), 0, 1, 1, 0, 0x123456, alpha});
    std::vector<uint32_t> alphas;
    float width = 0;
    for (const CapturedBatch& b : capture.Take())
        for (int64_t q = 0; q < b.count; q += 6) {
            alphas.push_back(b.At<QuadVertex>(q).colour >> 24);
            EXPECT_EQ(b.At<QuadVertex>(q).colour & 0xFFFFFF, 0x123456u);
            width = b.At<QuadVertex>(q + 1).x - b.At<QuadVertex>(q).x;
        }
    EXPECT_EQ(alphas, (std::vector<uint32_t>{127, 255, 0}));
    EXPECT_EQ(width, 1);
    EXPECT_EQ(Sprite_Data(sprite)->frames[0]->targetWidth, 1);
}

}  // namespace
