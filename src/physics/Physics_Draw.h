// Drawing the physics world into the frame's vertex batch: the library's
// debug drawing turned into the engine's primitives in room pixels, one
// body's outlines and joints, and liquid particles as sprite quads.
#pragma once
#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsParticleSystem;
class CPhysicsWorld;
struct PhysicsParticleColour;

// The world's debug renderer: each library callback becomes lines,
// triangles or ellipses, positions times 1 / scale. Callbacks with a
// colour make it the draw colour (the draw alpha kept) and leave it so.
class CPhysicsDebugRender final : public b2Draw {
public:
    explicit CPhysicsDebugRender(CPhysicsWorld* world) : m_world(world) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}
    // Each particle an outline of the particle radius in its colour (red,
    // green, blue; white when the system keeps no colours).
    void DrawParticles(const b2Vec2* centres, float radius, const PhysicsParticleColour* colours, int32_t count);
    // The world through these callbacks, by the bits of
    // physics_world_draw_debug (1 shapes and particles, 2 joints, 4 centres
    // of mass, 8 bounding boxes), in that order: every fixture in its
    // body's state colour, then every particle, every joint's lines, the
    // boxes and the frames.
    void DrawWorld(b2World* world, CPhysicsParticleSystem& particles, uint32_t bits);

private:
    float Scale() const;
    CPhysicsWorld* m_world;
};

// The engine colour of a library colour: each channel times 256, truncated,
// its low 8 bits.
uint32_t Physics_DebugColour(const b2Color& colour);

// One body's fixture outlines and joints, in the current draw colour.
void Physics_DebugDrawBody(const b2Body* body, float k);

// Particles selected by type flags (flags 0 always) and category (0: all),
// as quads of the sprite's frame: in their own colours, or (the _ext form)
// scaled, turned by angle radians, in one colour and alpha.
void Physics_DrawParticles(CPhysicsWorld* world, uint32_t typeFlags, int32_t category, int32_t sprite,
                           int32_t subimage);
void Physics_DrawParticlesExt(CPhysicsWorld* world, uint32_t typeFlags, int32_t category, int32_t sprite,
                              int32_t subimage, float xscale, float yscale, float angle, int32_t colour,
                              float alpha);
