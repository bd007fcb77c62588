// The physics drawing: the debug renderer, one body's outlines, particle
// quads, and their builtins.
#include "physics/Physics_Draw.h"

#include <algorithm>
#include <cmath>

#include "draw/GR_Draw.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Game_Builtin_Args.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Object.h"
#include "physics/Physics_Particle_Builtins.h"
#include "physics/Physics_Particles.h"
#include "physics/Physics_World.h"
#include "script/Builtin_Args.h"
#include "sprite/GR_Quads.h"
#include "sprite/GR_Texture.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"

namespace {

// A multiple of six, 2730 quads of six vertices, so a slice never cuts a quad in two.
// Physics_DrawParticles divides the slice by 6 to count its particles, which is exact only while
// this holds.
constexpr int32_t kSliceVertices = 16380;  // whole quads of the batch's 16384

// The clamp comes before the cast because a float outside the int32 range has no defined
// conversion; 1e6 times 256 still fits. 0.5 gives 128 and 0.9 gives 230, while 1.0 gives 256,
// whose low 8 bits are 0.
uint32_t Channel(float c) { return uint32_t(int32_t(std::trunc(b2Clamp(c, -1e6f, 1e6f) * 256.0f))) & 0xFF; }

}  // namespace

uint32_t Physics_DebugColour(const b2Color& colour)
{
    return MakeColourRGB(int32_t(Channel(colour.r)), int32_t(Channel(colour.g)), int32_t(Channel(colour.b)));
}

// --- The debug renderer.

float CPhysicsDebugRender::Scale() const { return 1.0f / m_world->scale; }

// The index wraps with % n, so the last vertex joins the first and closes the outline. With n at 0
// the loop does not run.
void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 n, const b2Color& colour)
{
    GR_Draw_SetColourDirect(int32_t(Physics_DebugColour(colour)));
    const float k = Scale();
    for (int32 i = 0; i < n; ++i) {
        const b2Vec2 a = v[i], b = v[(i + 1) % n];
        GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
    }
}

// A fan around v[0], which covers the shape because the library's polygons are convex: n vertices
// make n - 2 triangles, so 8 make 6. Fewer than three draw nothing.
void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 n, const b2Color& colour)
{
    GR_Draw_SetColourDirect(int32_t(Physics_DebugColour(colour)));
    const float k = Scale();
    for (int32 i = 1; i + 1 < n; ++i)
        GR_Draw_Triangle(v[0].x * k, v[0].y * k, v[i].x * k, v[i].y * k, v[i + 1].x * k, v[i + 1].y * k, false);
}

// The ellipse is given by the corners of its bounding box, both scaled to pixels. The last
// argument asks for an outline; DrawSolidCircle passes false to fill.
void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float r, const b2Color& colour)
{
    GR_Draw_SetColourDirect(int32_t(Physics_DebugColour(colour)));
    const float k = Scale();
    GR_Draw_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, true);
}

// The axis argument is ignored, so a filled circle doesn't show how far its body has turned.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2&, const b2Color& colour)
{
    GR_Draw_SetColourDirect(int32_t(Physics_DebugColour(colour)));
    const float k = Scale();
    GR_Draw_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& a, const b2Vec2& b, const b2Color& colour)
{
    GR_Draw_SetColourDirect(int32_t(Physics_DebugColour(colour)));
    const float k = Scale();
    GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf)
{
    const float k = Scale();
    const b2Vec2 p = xf.p;
    // The rotation's two columns are the body's own x and y directions. Each arm is 0.4 long in
    // world units and scales like any position: at a world scale of 0.1 it is 4 pixels.
    const b2Vec2 x = p + 0.4f * b2Vec2(xf.q.c, xf.q.s);
    const b2Vec2 y = p + 0.4f * b2Vec2(-xf.q.s, xf.q.c);
    GR_Draw_SetColourDirect(255);
    GR_Draw_Line(p.x * k, p.y * k, x.x * k, x.y * k);
    GR_Draw_SetColourDirect(0xFF0000);
    GR_Draw_Line(p.x * k, p.y * k, y.x * k, y.y * k);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float r, const PhysicsParticleColour* colours,
                                        int32_t count)
{
    const float k = Scale();
    for (int32_t i = 0; i < count; ++i) {
        // Only red, green and blue are read here; a particle's alpha plays no part, unlike in
        // Physics_DrawParticles.
        const int32_t colour =
            colours ? int32_t(MakeColourRGB(colours[i].r, colours[i].g, colours[i].b)) : 0xFFFFFF;
        GR_Draw_SetColourDirect(colour);
        const b2Vec2 c = centres[i];
        GR_Draw_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, true);
    }
}

namespace {

// A fixture's shape in its body's colour: circles and polygons filled,
// edges as a line, chains as their lines with a small circle at each
// vertex that starts one.
void DrawShape(b2Draw* draw, const b2Fixture* fixture, const b2Transform& xf, const b2Color& colour)
{
    const b2Shape* shape = fixture->GetShape();
    switch (shape->GetType()) {
    case b2Shape::e_circle: {
        const auto* circle = static_cast<const b2CircleShape*>(shape);
        // Only the centre needs the whole transform. The axis is a direction, so it is turned by
        // the rotation alone and not moved.
        draw->DrawSolidCircle(b2Mul(xf, circle->m_p), circle->m_radius, b2Mul(xf.q, b2Vec2(1, 0)), colour);
        break;
    }
    case b2Shape::e_edge: {
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        draw->DrawSegment(b2Mul(xf, edge->m_vertex1), b2Mul(xf, edge->m_vertex2), colour);
        break;
    }
    case b2Shape::e_chain: {
        const auto* chain = static_cast<const b2ChainShape*>(shape);
        // Vertex 0 is read before the loop starts, so a chain without vertices has to leave here.
        if (chain->m_count <= 0) break;
        b2Vec2 v1 = b2Mul(xf, chain->m_vertices[0]);
        for (int32 i = 1; i < chain->m_count; ++i) {
            const b2Vec2 v2 = b2Mul(xf, chain->m_vertices[i]);
            draw->DrawSegment(v1, v2, colour);
            // The circle marks the start of each segment, so the last vertex of an open chain gets
            // none. A loop stores its first vertex again at the end, so there every corner is
            // marked. The radius is in world units.
            draw->DrawCircle(v1, 0.05f, colour);
            v1 = v2;
        }
        break;
    }
    case b2Shape::e_polygon: {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        b2Vec2 vertices[b2_maxPolygonVertices];
        // The count is capped to the size of the local array, so the copy below can't run past it.
        const int32 n = std::min<int32>(polygon->m_count, b2_maxPolygonVertices);
        for (int32 i = 0; i < n; ++i) vertices[i] = b2Mul(xf, polygon->m_vertices[i]);
        draw->DrawSolidPolygon(vertices, n, colour);
        break;
    }
    default:
        break;
    }
}

// A joint's lines: a distance joint from anchor to anchor, a pulley's rope
// over its ground anchors, any other kind from each body's origin to its
// anchor and between the anchors.
void DrawJoint(b2Draw* draw, b2Joint* joint)
{
    const b2Vec2 x1 = joint->GetBodyA()->GetTransform().p, x2 = joint->GetBodyB()->GetTransform().p;
    const b2Vec2 p1 = joint->GetAnchorA(), p2 = joint->GetAnchorB();
    const b2Color colour(0.5f, 0.8f, 0.8f);
    // A local copy of the type, so that a rope can be sent down another branch without touching
    // the joint. e_unknownJoint has no case of its own and lands in the default, which draws the
    // three lines.
    b2JointType type = joint->GetType();
    // A rope is kept as a distance joint but draws as a rope.
    if (type == e_distanceJoint)
        if (const CPhysicsJoint* record = PhysicsJoint_FindByLibraryJoint(joint); record && record->kind == kJointRope)
            type = e_unknownJoint;
    switch (type) {
    case e_distanceJoint:
        draw->DrawSegment(p1, p2, colour);
        break;
    case e_pulleyJoint: {
        const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
        const b2Vec2 s1 = pulley->GetGroundAnchorA(), s2 = pulley->GetGroundAnchorB();
        // Three lines: each body's anchor up to its ground anchor, then across between the two
        // ground anchors.
        draw->DrawSegment(s1, p1, colour);
        draw->DrawSegment(s2, p2, colour);
        draw->DrawSegment(s1, s2, colour);
        break;
    }
    // A mouse joint has its own case to keep it out of the default's three lines; it draws
    // nothing.
    case e_mouseJoint:
        break;
    default:
        draw->DrawSegment(x1, p1, colour);
        draw->DrawSegment(p1, p2, colour);
        draw->DrawSegment(x2, p2, colour);
        break;
    }
}

}  // namespace

// Shapes, particles and joints are walked here with this class's own colours and rules, and only
// boxes and frames are left to the library's DebugDraw. The draw colour is left at whatever was
// drawn last.
void CPhysicsDebugRender::DrawWorld(b2World* world, CPhysicsParticleSystem& particles, uint32_t bits)
{
    if (bits & 1) {
        for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
            b2Color colour(0.9f, 0.7f, 0.7f);
            // The first test that holds decides: a disabled static body gets the disabled colour,
            // and sleep is looked at only for enabled dynamic bodies. An awake dynamic body keeps
            // the colour set above.
            if (!b->IsEnabled()) colour = b2Color(0.5f, 0.5f, 0.3f);
            else if (b->GetType() == b2_staticBody) colour = b2Color(0.5f, 0.9f, 0.5f);
            else if (b->GetType() == b2_kinematicBody) colour = b2Color(0.5f, 0.5f, 0.9f);
            else if (!b->IsAwake()) colour = b2Color(0.6f, 0.6f, 0.6f);
            for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) DrawShape(this, f, b->GetTransform(), colour);
        }
        if (particles.Count() > 0)
            DrawParticles(particles.Positions(), particles.Radius(), particles.ColoursIfAny(), particles.Count());
    }
    if (bits & 2)
        for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) DrawJoint(this, j);
    // Boxes (as the broad phase keeps them) and frames come from the
    // library itself; bit 64 (pairs) draws nothing.
    uint32 rest = 0;
    // The caller's bits don't have the values of the library's flags, so each is translated by
    // name and can't be passed straight through.
    if (bits & 8) rest |= e_aabbBit;
    if (bits & 4) rest |= e_centerOfMassBit;
    if (!rest) return;
    // The shape and joint flags stay out, or DebugDraw would draw again what was drawn above. It
    // calls back into the b2Draw registered on the world, which must be this object for these
    // flags to count.
    SetFlags(rest);
    world->DebugDraw();
    // Cleared so that a later DebugDraw through this renderer doesn't repeat the boxes and frames.
    SetFlags(0);
}

// --- One body.

void Physics_DebugDrawBody(const b2Body* body, float k)
{
    const b2Transform& xf = body->GetTransform();
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            const auto* circle = static_cast<const b2CircleShape*>(shape);
            const b2Vec2 c = b2Mul(xf, circle->m_p);
            const float r = circle->m_radius;
            GR_Draw_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            const int32 n = polygon->m_count;
            for (int32 i = 0; i < n; ++i) {
                const b2Vec2 a = b2Mul(xf, polygon->m_vertices[i]);
                const b2Vec2 b = b2Mul(xf, polygon->m_vertices[(i + 1) % n]);
                GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
            }
        }
    }
    // The body's joint list holds each joint it takes part in, as body A or as body B. The anchors
    // come back in world coordinates, so they need only the factor k and not the body's transform.
    for (const b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next) {
        b2Joint* joint = edge->joint;
        const b2Vec2 a = joint->GetAnchorA(), b = joint->GetAnchorB();
        switch (joint->GetType()) {
        case e_revoluteJoint: {
            // A cross centred on anchor A. Its arms are added after the scaling, so it stays 4
            // pixels across whatever the world's scale.
            const float x = a.x * k, y = a.y * k;
            GR_Draw_Line(x - 2, y - 2, x + 2, y + 2);
            GR_Draw_Line(x - 2, y + 2, x + 2, y - 2);
            break;
        }
        case e_prismaticJoint: {
            // The line runs from anchor A to the origin of the body being drawn, so the two bodies
            // of one joint show different lines.
            const b2Vec2 p = body->GetPosition();
            GR_Draw_Line(a.x * k, a.y * k, p.x * k, p.y * k);
            break;
        }
        case e_distanceJoint:
            // A rope is a distance joint here, but draws nothing.
            if (const CPhysicsJoint* record = PhysicsJoint_FindByLibraryJoint(joint))
                if (record->kind == kJointRope) break;
            // Reached by a true distance joint, and also by one that has no record to say it is a
            // rope.
            GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
            break;
        case e_pulleyJoint: {
            const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
            const b2Vec2 ga = pulley->GetGroundAnchorA(), gb = pulley->GetGroundAnchorB();
            // Only this body's side of the rope is drawn, picked by whether it is the joint's body
            // A. The line between the ground anchors is drawn for either body.
            if (joint->GetBodyA() == body)
                GR_Draw_Line(a.x * k, a.y * k, ga.x * k, ga.y * k);
            else
                GR_Draw_Line(b.x * k, b.y * k, gb.x * k, gb.y * k);
            GR_Draw_Line(ga.x * k, ga.y * k, gb.x * k, gb.y * k);
            break;
        }
        default:
            break;
        }
    }
}

// --- Particles.

namespace {

// What FrameOf found for one sprite frame. The pointers are borrowed from the sprite and texture
// tables, and are set only when FrameOf returned true.
struct ParticleFrame {
    TexturePageEntry* entry = nullptr;
    TextureRecord* texture = nullptr;
    const CSprite* sprite = nullptr;
};

bool FrameOf(int32_t spriteIndex, int32_t subimage, ParticleFrame* out)
{
    const CSprite* sprite = Sprite_Data(spriteIndex);
    // A frame count of 0 must be refused before the % below, which would divide by it.
    if (!sprite || sprite->frameCount <= 0 || sprite->frames.empty()) return false;
    // The subimage wraps in both directions. With 4 frames, 5 gives 1, and -1 leaves a remainder
    // of -1, which the next line turns into 3.
    int32_t frame = subimage % sprite->frameCount;
    if (frame < 0) frame += sprite->frameCount;
    // The vector may be shorter than frameCount or hold a null entry, so the wrapped index is
    // checked against the vector itself.
    if (size_t(frame) >= sprite->frames.size() || !sprite->frames[size_t(frame)]) return false;
    TexturePageEntry* entry = sprite->frames[size_t(frame)];
    TextureRecord* texture = GR_Texture_Get(entry->texturePage, false, false, false, true);
    if (!texture) return false;
    *out = {entry, texture, sprite};
    return true;
}

// A frame without a size is drawn 1 pixel wide or high from the first
// draw that has particles to show.
void FixFrameSize(const ParticleFrame& f)
{
    // This writes into the sprite's own page entry, so the size of 1 remains for later draws. It
    // has to run before QuadOf, which reads both sizes.
    if (f.entry->targetWidth == 0) f.entry->targetWidth = 1;
    if (f.entry->targetHeight == 0) f.entry->targetHeight = 1;
}

// The type test passes on any shared bit: flags 4 match a mask of 6 but not 2. A mask of 0
// therefore picks only particles that have no flags. The category is compared with the low 32 bits
// of the user data.
bool Selected(uint32_t flags, int64_t userData, uint32_t typeFlags, int32_t category)
{
    return (flags == 0 || (flags & typeFlags) != 0) && (category == 0 || int32_t(userData) == category);
}

// The callers size their vertex memory from this count, so their writing loops must use the same
// Selected test with the same arguments.
int32_t CountSelected(CPhysicsParticleSystem& particles, uint32_t typeFlags, int32_t category)
{
    int32_t n = 0;
    const uint32_t* flags = particles.Flags();
    const int64_t* user = particles.UserData();
    for (int32_t i = 0; i < particles.Count(); ++i) n += Selected(flags[i], user[i], typeFlags, category);
    return n;
}

// L, T, R and B are pixel offsets from the particle's position, already scaled; the other four are
// texture coordinates as fractions of the page.
struct Quad {
    float L, T, R, B;
    float uL, vT, uR, vB;
};

Quad QuadOf(const ParticleFrame& f, float xscale, float yscale)
{
    const TexturePageEntry& e = *f.entry;
    Quad q;
    // The frame's place inside the sprite less the origin, then scaled. With targetX 2, origin 16,
    // width 32 and scale 2, L is -28 and R is 36. A negative scale mirrors the quad, with R to the
    // left of L.
    q.L = float(e.targetX - f.sprite->xorigin) * xscale;
    q.T = float(e.targetY - f.sprite->yorigin) * yscale;
    q.R = q.L + float(e.targetWidth) * xscale;
    q.B = q.T + float(e.targetHeight) * yscale;
    // Multiplying by the inverse page size turns page pixels into fractions: pixel 64 on a page
    // 256 wide becomes 0.25.
    q.uL = float(e.sourceX) * f.texture->invTexWidth;
    q.vT = float(e.sourceY) * f.texture->invTexHeight;
    q.uR = float(e.sourceX + e.sourceWidth) * f.texture->invTexWidth;
    q.vB = float(e.sourceY + e.sourceHeight) * f.texture->invTexHeight;
    return q;
}

// Six vertices of one particle's quad; corners turned by (c, s) when turn.
void WriteQuad(QuadVertex* v, const Quad& q, float px, float py, uint32_t colour, float z, bool turn, float c,
               float s)
{
    // Corners run top left, top right, bottom right, bottom left. kOrder makes two triangles from
    // them that share the diagonal from corner 0 to corner 2.
    const float ox[4] = {q.L, q.R, q.R, q.L}, oy[4] = {q.T, q.T, q.B, q.B};
    const float u[4] = {q.uL, q.uR, q.uR, q.uL}, w[4] = {q.vT, q.vT, q.vB, q.vB};
    static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        // The signs suit a y axis that points down, so a positive angle turns anticlockwise on
        // screen. With c 0 and s 1, the offset (10, 0) becomes (0, -10).
        const float x = turn ? px + ox[k] * c + oy[k] * s : px + ox[k];
        const float y = turn ? py - ox[k] * s + oy[k] * c : py + oy[k];
        v[i] = QuadVertex{u[k], w[k], colour, x, y, z};
    }
}

}  // namespace

void Physics_DrawParticles(CPhysicsWorld* world, uint32_t typeFlags, int32_t category, int32_t sprite,
                           int32_t subimage)
{
    ParticleFrame frame;
    if (!FrameOf(sprite, subimage, &frame)) return;
    CPhysicsParticleSystem& particles = world->Particles();
    const PhysicsParticleColour* colours = particles.Colours();
    // Counted before anything is reserved or changed: with no match there is no allocation and the
    // frame's size is left alone.
    int32_t left = CountSelected(particles, typeFlags, category);
    if (left == 0) return;
    FixFrameSize(frame);
    const Quad q = QuadOf(frame, 1, 1);
    const float k = 1.0f / world->scale;
    const float z = Graphics_GetDepth();
    const uint32_t* flags = particles.Flags();
    const int64_t* user = particles.UserData();
    const b2Vec2* positions = particles.Positions();
    // Declared outside the slice loop so that each slice goes on from the particle where the last
    // one stopped.
    int32_t i = 0;
    while (left > 0) {
        // 5000 particles need 30000 vertices: a first slice of 16380 takes 2730 particles, and a
        // second of 13620 takes the other 2270.
        const int32_t vertices = std::min(6 * left, kSliceVertices);
        auto* v = static_cast<QuadVertex*>(
            Graphics_AllocVerts(kPrimTriangleList, frame.texture->deviceTexture, 24, vertices));
        // Giving up here keeps the slices already written.
        if (!v) return;
        // i has no bound of its own. The loop ends because at least vertices / 6 matching
        // particles remain, which holds only while the count and this test agree.
        for (int32_t written = 0; written < vertices; ++i) {
            if (!Selected(flags[i], user[i], typeFlags, category)) continue;
            const PhysicsParticleColour& c = colours[i];
            // Red goes in the lowest byte and alpha in the highest, the same layout that
            // Physics_DrawParticlesExt builds for its single colour.
            const uint32_t colour = uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
            WriteQuad(v + written, q, positions[i].x * k, positions[i].y * k, colour, z, false, 1, 0);
            written += 6;
        }
        left -= vertices / 6;
    }
}

void Physics_DrawParticlesExt(CPhysicsWorld* world, uint32_t typeFlags, int32_t category, int32_t sprite,
                              int32_t subimage, float xscale, float yscale, float angle, int32_t colour,
                              float alpha)
{
    ParticleFrame frame;
    if (!FrameOf(sprite, subimage, &frame)) return;
    CPhysicsParticleSystem& particles = world->Particles();
    const int32_t n = CountSelected(particles, typeFlags, category);
    if (n == 0) return;
    const double a = std::trunc(double(alpha) * 255.0);
    // Out of range alphas are pinned before the cast: 2.0 gives 255, and 0.5 gives 127 after
    // truncation. NaN fails both comparisons, so it needs its own test to become 0.
    const uint32_t alphaByte = a > 255 ? 255 : a < 0 || std::isnan(a) ? 0 : uint32_t(a);
    // The mask drops the colour's own top byte, which would otherwise mix with the alpha.
    const uint32_t word = (uint32_t(colour) & 0xFFFFFF) | alphaByte << 24;
    FixFrameSize(frame);
    // All quads go into one allocation here, not slices, so 6 * n must fit an int32. The product
    // is taken in 64 bits to test that without overflowing.
    if (int64_t(n) * 6 > INT32_MAX) return;
    auto* v =
        static_cast<QuadVertex*>(Graphics_AllocVerts(kPrimTriangleList, frame.texture->deviceTexture, 24, 6 * n));
    if (!v) return;
    const Quad q = QuadOf(frame, xscale, yscale);
    // Below 0.001 radians, about 0.06 degrees, the corners are written unturned.
    const bool turn = std::fabs(angle) >= 0.001f;
    const float c = std::cos(angle), s = std::sin(angle);
    const float k = 1.0f / world->scale;
    const float z = Graphics_GetDepth();
    const uint32_t* flags = particles.Flags();
    const int64_t* user = particles.UserData();
    const b2Vec2* positions = particles.Positions();
    for (int32_t i = 0, written = 0; i < particles.Count(); ++i) {
        if (!Selected(flags[i], user[i], typeFlags, category)) continue;
        WriteQuad(v + written, q, positions[i].x * k, positions[i].y * k, word, z, turn, c, s);
        written += 6;
    }
}

// --- Builtins.

namespace {

// A fixed set of N arguments. Those the script left out become undefined, so the builtins can read
// every index up to N - 1 without checking argc; extra ones are dropped.
template <int N>
struct Arguments {
    Arguments(int argc, RValue* args)
    {
        for (int i = 0; i < N; ++i) v[i] = i < argc ? args[i] : RValue_Undefined();
    }
    RValue v[N];
};

}  // namespace

void F_PhysicsDrawDebug(RValue&, VXObjectBase* self, VXObjectBase*, int, RValue*)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) {
        Error_Raise("The current room does not have a physics world representation");
        return;
    }
    CInstance* instance = Instance_Cast(self);
    const CPhysicsObject* object = instance ? instance->physicsObject : nullptr;
    // An instance without a body draws nothing and raises no error, unlike a room without a
    // physics world.
    if (!object || !object->body) return;
    Physics_DebugDrawBody(object->body, 1.0f / world->scale);
}

void F_PhysicsParticleDraw(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) {
        Error_Raise("physics_particles_draw() The current room does not have a physics world representation");
        return;
    }
    Arguments<4> a(argc, args);
    // The sprite is read and checked first; if it doesn't exist, the other arguments are never
    // converted.
    const int32_t sprite = VXGI32(a.v, 2);
    if (!Sprite_Data(sprite)) return;
    const int32_t subimage = VXGI32(a.v, 3);
    const int32_t category = VXGI32(a.v, 1);
    const uint32_t typeFlags = VXGU32(a.v, 0);
    Physics_DrawParticles(world, typeFlags, category, sprite, subimage);
}

void F_PhysicsParticleDrawExt(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) {
        Error_Raise("physics_particles_draw() The current room does not have a physics world representation");
        return;
    }
    Arguments<9> a(argc, args);
    const int32_t sprite = VXGI32(a.v, 2);
    if (!Sprite_Data(sprite)) return;
    const float alpha = VXGF(a.v, 8);
    const int32_t colour = VXGI32(a.v, 7);
    // Scripts give degrees, and the drawing takes radians: 90 becomes about 1.571.
    const float angle = VXGF(a.v, 6) * kPhysicsPi / 180.0f;
    const float yscale = VXGF(a.v, 5);
    const float xscale = VXGF(a.v, 4);
    const int32_t subimage = VXGI32(a.v, 3);
    const int32_t category = VXGI32(a.v, 1);
    const uint32_t typeFlags = VXGU32(a.v, 0);
    Physics_DrawParticlesExt(world, typeFlags, category, sprite, subimage, xscale, yscale, angle, colour, alpha);
}
