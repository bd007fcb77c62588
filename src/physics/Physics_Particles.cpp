// The liquid particle system: arrays, groups, the step.
#include "physics/Physics_Particles.h"

#include <algorithm>
#include <cmath>

namespace {

// The arrays start at this size and double from there; see Grow.
constexpr int32_t kInitialCapacity = 256;
// Pressure is measured against the critical pressure, at which Step would move a particle about a
// diameter. A particle of weight 3 gets 0.05 * (3 - 1), a tenth of it.
constexpr float kPressureStrength = 0.05f;
// The cap is reached at a weight of 6, as 0.05 * (6 - 1) is 0.25. It keeps a dense heap from
// bursting apart.
constexpr float kMaxPressure = 0.25f;
// A particle's weight is the sum of its pair weights. At 1 or less it has room enough and gets no
// pressure.
constexpr float kMinWeight = 1.0f;
// Share of the velocity difference that both sides of a touching pair give up, further scaled by
// the pair's weight.
constexpr float kViscousStrength = 0.25f;
// 64 of 256 moves a quarter of the colour difference across per step.
constexpr int32_t kColourMixing = 64;  // of 256
// Springs and triads correct this share of their error each second's
// worth of steps (times the group's strength).
constexpr float kSpringStrength = 0.25f;
constexpr float kElasticStrength = 0.25f;
// A group's strength beyond this makes a spring overshoot its length.
constexpr float kMaxBondStrength = 4.0f;
// Triads join particles whose sides are all shorter than this (diameters):
// a filled group's square of neighbours and its diagonal.
constexpr float kMaxTriadSide = 1.2f;
// Powder pushes apart pairs closer than three quarters of a diameter
// (weight above a quarter), with this share of the critical velocity.
constexpr float kPowderStrength = 0.5f;
constexpr float kPowderMinWeight = 0.25f;
// Surface tension: a pair's pull from its crowding and from the
// difference of its neighbours' directions, each this share of the
// critical velocity, at most kMaxTension of it.
constexpr float kTensionPressure = 0.2f;
constexpr float kTensionNormal = 0.2f;
constexpr float kMaxTension = 0.5f;
// Static pressure: relaxed over this many passes.
constexpr float kStaticPressureStrength = 0.2f;
// Added to the weight in SolveStaticPressure's divisor, so a particle without neighbours does not
// divide by zero.
constexpr float kStaticPressureRelaxation = 0.2f;
constexpr int32_t kStaticPressureIterations = 8;
// Solid groups: particles with less weight than this lie on the group's
// surface (depth 0); depth grows inwards by the distance between
// neighbours over at most kDepthIterations passes. Another group's
// particle inside is pushed out by this share of the depth a second.
constexpr float kSurfaceWeight = 0.8f;
constexpr int32_t kDepthIterations = 8;
constexpr float kEjectionStrength = 0.5f;

// Unsigned arithmetic wraps, which signed products this large must not do. Different cells can
// share a hash, so ForEachInCells compares the cell itself.
uint32_t CellHash(int32_t x, int32_t y) { return uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u; }

// The signed distance from p (world) to the surface of the fixture's child,
// and the outward normal there.
bool Distance(const b2Fixture* fixture, int32_t child, const b2Transform& xf, b2Vec2 p, float* distance,
              b2Vec2* normal)
{
    // A negative distance means p is inside. False means the shape has no usable surface, and the
    // two results are then left unset.
    const b2Shape* shape = fixture->GetShape();
    switch (shape->GetType()) {
    case b2Shape::e_circle: {
        const auto* circle = static_cast<const b2CircleShape*>(shape);
        // A point on the very centre has no direction outwards, so it gets the fixed normal (0,
        // -1).
        const b2Vec2 d = p - b2Mul(xf, circle->m_p);
        const float length = d.Length();
        *normal = length > b2_epsilon ? (1.0f / length) * d : b2Vec2(0, -1);
        *distance = length - circle->m_radius;
        return true;
    }
    case b2Shape::e_polygon: {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        const int32 n = polygon->m_count;
        if (n < 3) return false;
        // Vertices and normals are stored in the body's frame, so the point is brought there and
        // the resulting normal turned back to the world.
        const b2Vec2 local = b2MulT(xf, p);
        // The largest of the face distances decides. In a box reaching 1 m each way, the point
        // (0.9, 0) lies -0.1, -1.9, -1 and -1 from the faces, so the right face wins as the
        // shortest way out.
        float best = -b2_maxFloat;
        int32 face = 0;
        for (int32 i = 0; i < n; ++i) {
            const float s = b2Dot(polygon->m_normals[i], local - polygon->m_vertices[i]);
            if (s > best) {
                best = s;
                face = i;
            }
        }
        // Negative or zero for all faces: the point is inside or on the outline.
        if (best <= 0) {
            *distance = best - polygon->m_radius;
            *normal = b2Mul(xf.q, polygon->m_normals[face]);
            return true;
        }
        // Outside: the nearest point of the outline.
        float nearest = b2_maxFloat;
        // Near a corner the face distance is too short: from the same box, (2, 2) is 1 m off two
        // faces but 1.41 m from the corner. So the nearest point is searched edge by edge.
        b2Vec2 q(0, 0);
        for (int32 i = 0; i < n; ++i) {
            const b2Vec2 v1 = polygon->m_vertices[i], v2 = polygon->m_vertices[(i + 1) % n];
            const b2Vec2 e = v2 - v1;
            const float ee = b2Dot(e, e);
            // The clamp holds the foot of the perpendicular between the edge's ends. An edge
            // without length uses its first vertex.
            const float t = ee > 0 ? b2Clamp(b2Dot(local - v1, e) / ee, 0.0f, 1.0f) : 0.0f;
            const b2Vec2 c = v1 + t * e;
            const float dd = b2DistanceSquared(local, c);
            if (dd < nearest) {
                nearest = dd;
                q = c;
            }
        }
        const b2Vec2 d = local - q;
        // A point almost on the outline gives a direction too short to divide by, so the face
        // found above supplies the normal.
        const float length = d.Length();
        *normal = b2Mul(xf.q, length > b2_epsilon ? (1.0f / length) * d : polygon->m_normals[face]);
        *distance = length - polygon->m_radius;
        return true;
    }
    case b2Shape::e_edge:
    case b2Shape::e_chain: {
        // A chain hands out one segment per child; with that copied here, chains and single edges
        // share the code below.
        b2EdgeShape edge;
        if (shape->GetType() == b2Shape::e_chain)
            static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
        else
            edge = *static_cast<const b2EdgeShape*>(shape);
        const b2Vec2 local = b2MulT(xf, p);
        const b2Vec2 e = edge.m_vertex2 - edge.m_vertex1;
        const float ee = b2Dot(e, e);
        // A line has no inside. The normal points to whichever side p is on, so liquid is pushed
        // off both faces, and the distance goes no lower than minus the radius.
        const float t = ee > 0 ? b2Clamp(b2Dot(local - edge.m_vertex1, e) / ee, 0.0f, 1.0f) : 0.0f;
        const b2Vec2 d = local - (edge.m_vertex1 + t * e);
        const float length = d.Length();
        b2Vec2 n = length > b2_epsilon ? (1.0f / length) * d : b2Vec2(e.y, -e.x);
        // Just the fallback perpendicular needs this; the other direction was already divided by
        // its length.
        if (length <= b2_epsilon) n.Normalize();
        *normal = b2Mul(xf.q, n);
        *distance = length - edge.m_radius;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

// Tests beforehand what Box2D's Set would assert on. On false the polygon is usable all the same,
// as the box, and the caller reports the failure. The polygon's radius is left as the caller set
// it.
bool Physics_SetPolygon(b2PolygonShape* polygon, const b2Vec2* points, int32_t count)
{
    // The bound protects the array of kept points as well as Set, which takes at most 8.
    count = std::min<int32_t>(count, b2_maxPolygonVertices);
    // Points closer than half the slop are welded; three must be left that
    // span an area, or the 2 x 2 m box about the origin stands in.
    b2Vec2 kept[b2_maxPolygonVertices];
    int32_t n = 0;
    bool usable = true;
    for (int32_t i = 0; i < count && usable; ++i) {
        // One coordinate that is no finite number rejects the whole set, not just that point.
        usable = std::isfinite(points[i].x) && std::isfinite(points[i].y);
        bool unique = true;
        for (int32_t j = 0; j < n && unique; ++j)
            unique = b2DistanceSquared(points[i], kept[j]) >= (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
        if (unique) kept[n++] = points[i];
    }
    // The cross product is twice a triangle's area, so this finds the largest triangle among the
    // points. With 8 points there are 56 to try, few enough for the triple loop.
    float widest = 0;
    for (int32_t i = 0; i < n && usable; ++i)
        for (int32_t j = i + 1; j < n; ++j)
            for (int32_t k = j + 1; k < n; ++k)
                widest = std::max(widest, std::fabs(b2Cross(kept[j] - kept[i], kept[k] - kept[i])));
    // Half of the cross product is the area. Points on one line give about 0 and must not reach
    // Set, which could build no hull from them.
    if (!usable || n < 3 || 0.5f * widest <= 4 * b2_epsilon) {
        polygon->SetAsBox(1.0f, 1.0f);
        return false;
    }
    // Set builds the convex hull, so points inside it are dropped and their order does not matter.
    polygon->Set(kept, n);
    return true;
}

CPhysicsParticleSystem::CPhysicsParticleSystem() = default;
CPhysicsParticleSystem::~CPhysicsParticleSystem() = default;

bool CPhysicsParticleSystem::Grow()
{
    // With a limit of 300 the capacity goes 0, 256, 300, and the next call fails.
    int32_t capacity = m_capacity ? 2 * m_capacity : kInitialCapacity;
    if (m_maxCount < 0) capacity = m_capacity;
    if (m_maxCount > 0 && capacity > m_maxCount) capacity = m_maxCount;
    // No gain in room means failure, and nothing has been changed by then.
    if (capacity <= m_count) return false;
    m_capacity = capacity;
    m_flags.resize(size_t(capacity));
    m_positions.resize(size_t(capacity));
    m_velocities.resize(size_t(capacity));
    m_userData.resize(size_t(capacity));
    m_groupOf.resize(size_t(capacity));
    // Colours take no memory until a particle has one; Colours() then makes the array at the full
    // capacity.
    if (m_hasColours) m_colours.resize(size_t(capacity));
    return true;
}

// The first call creates the array with a zero colour for the particles already there. From then
// on Grow, Reorder and RemoveZombies carry it along with the others.
PhysicsParticleColour* CPhysicsParticleSystem::Colours()
{
    if (!m_hasColours) {
        m_hasColours = true;
        m_colours.assign(size_t(m_capacity), PhysicsParticleColour{});
    }
    return m_colours.data();
}

int32_t CPhysicsParticleSystem::CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity,
                                               PhysicsParticleColour colour, int64_t userData)
{
    // Full is reported as -1, which CreateGroup uses to stop filling and the create builtin passes
    // to the script.
    if (m_count >= m_capacity && !Grow()) return -1;
    // New particles go at the end, so those that CreateGroup makes in a row form one unbroken
    // range.
    const int32_t i = m_count++;
    m_flags[size_t(i)] = flags;
    m_positions[size_t(i)] = position;
    m_velocities[size_t(i)] = velocity;
    m_userData[size_t(i)] = userData;
    m_groupOf[size_t(i)] = nullptr;
    // A zero colour alone does not bring the array into being. Once it exists the slot has to be
    // written even with zero, since a removed particle's colour may still be in it.
    if (!colour.IsZero() || m_hasColours) Colours()[i] = colour;
    return i;
}

// Marking instead of removing keeps the other indices steady between steps. RemoveZombies does the
// removal at the start of Step.
void CPhysicsParticleSystem::DestroyParticle(int32_t index)
{
    if (index < 0 || index >= m_count) return;
    m_flags[size_t(index)] |= kParticleZombie;
}

int32_t CPhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf)
{
    // Only particles strictly inside the shape's bounding box are tested,
    // so a shape whose box is empty (a circle of negative radius) holds
    // none.
    b2AABB box;
    // The box test is cheap and spares the exact test for most particles outside; child 0 is the
    // whole of a circle or polygon.
    shape.ComputeAABB(&box, xf, 0);
    int32_t marked = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        const b2Vec2 p = m_positions[size_t(i)];
        if (!(box.lowerBound.x < p.x && p.x < box.upperBound.x && box.lowerBound.y < p.y && p.y < box.upperBound.y))
            continue;
        if (shape.TestPoint(xf, p)) {
            // A particle already marked but not yet removed is counted again in the result.
            m_flags[size_t(i)] |= kParticleZombie;
            ++marked;
        }
    }
    return marked;
}

// --- Groups.

CPhysicsParticleGroup* CPhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& def)
{
    // The shape is filled with a square lattice of particles one stride apart. Without a shape, or
    // with one that holds no lattice point, the group is created empty.
    auto group = std::make_unique<CPhysicsParticleGroup>();
    group->groupFlags = def.groupFlags;
    group->strength = def.strength;
    group->destroyAutomatically = def.destroyAutomatically;
    group->userData = def.userData;
    group->transform.SetIdentity();
    // The range is half open, first up to but not including end, and starts empty behind the last
    // particle.
    group->first = group->end = m_count;
    if (const b2Shape* shape = def.shape) {
        // The lattice is laid in the shape's own frame and then turned and moved, so the pattern
        // turns with the group.
        const b2Transform xf(def.position, b2Rot(def.angle));
        group->transform = xf;
        const float stride = Stride();
        b2Transform identity;
        identity.SetIdentity();
        // A stride of 0 would never advance the two loops below, so nothing is filled then.
        for (int32 child = 0; child < shape->GetChildCount() && stride > 0; ++child) {
            b2AABB box;
            shape->ComputeAABB(&box, identity, child);
            // A shape too large to fill is left empty rather than looped
            // over for ever.
            if (!std::isfinite(box.lowerBound.x) || !std::isfinite(box.upperBound.x) ||
                !std::isfinite(box.lowerBound.y) || !std::isfinite(box.upperBound.y))
                continue;
            bool full = false;
            // Starting on a multiple of the stride keeps the lattice tied to the shape's origin:
            // with a lower bound of -0.35 and a stride of 0.1 the first line is at -0.4.
            for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y && !full; y += stride)
                for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x; x += stride) {
                    const b2Vec2 local(x, y);
                    if (!shape->TestPoint(identity, local)) continue;
                    const b2Vec2 p = b2Mul(xf, local);
                    // The spin adds a velocity at right angles to the arm from the group's
                    // position, growing with distance, so the group starts out turning as one
                    // piece.
                    const b2Vec2 v = def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
                    const int32_t i = CreateParticle(def.flags, p, v, def.colour, def.userData);
                    // No room is left: the particles made so far stay, and the group is simply
                    // smaller.
                    if (i < 0) {
                        full = true;
                        break;
                    }
                    // The plain pointer stays good after the group is moved into m_groups, because
                    // just the owning pointer moves and not the group.
                    m_groupOf[size_t(i)] = group.get();
                }
        }
        group->end = m_count;
        // Bonds are made once the range is complete, since each needs the indices and positions of
        // both its ends.
        MakeBonds(group->first, group->end, def.strength, nullptr);
    }
    m_groups.push_back(std::move(group));
    return m_groups.back().get();
}

// order[k] is the old index of the particle that goes to place k: {2, 0, 1} brings old particle 2
// to the front. An index left out or used twice would lose or double a particle.
void CPhysicsParticleSystem::Reorder(const std::vector<int32_t>& order)
{
    auto apply = [&](auto& array) {
        // Reading from a copy is needed because the places being written still hold particles to
        // be moved.
        auto copy = array;
        for (size_t k = 0; k < order.size(); ++k) array[k] = copy[size_t(order[k])];
    };
    apply(m_flags);
    apply(m_positions);
    apply(m_velocities);
    apply(m_userData);
    apply(m_groupOf);
    if (m_hasColours) apply(m_colours);
    if (!m_bonds.empty() || !m_triads.empty()) {
        std::vector<int32_t> newIndex(order.size());
        // Bonds need the opposite direction, from old index to new: for {2, 0, 1} particle 2 maps
        // to 0, 0 to 1 and 1 to 2.
        for (size_t k = 0; k < order.size(); ++k) newIndex[size_t(order[k])] = int32_t(k);
        RemapBonds(newIndex);
    }
}

// Takes the new index for each old one, with -1 for a particle that is gone. A bond or triad that
// loses an end is dropped. Reorder loses none; RemoveZombies does.
void CPhysicsParticleSystem::RemapBonds(const std::vector<int32_t>& newIndex)
{
    auto moved = [&](int32_t& i) {
        i = newIndex[size_t(i)];
        return i >= 0;
    };
    // Every index moves, even after one of the bond's has gone.
    std::erase_if(m_bonds, [&](Bond& bond) {
        const bool a = moved(bond.a), b = moved(bond.b);
        return !(a && b);
    });
    std::erase_if(m_triads, [&](Triad& t) {
        const bool a = moved(t.a), b = moved(t.b), c = moved(t.c);
        return !(a && b && c);
    });
}

// Joins pairs closer than a diameter with bonds and compact triangles with triads. side is null
// for a new group; for a join it tells which group each particle came from, and then just links
// between the two are made, so the bonds they already have are not doubled.
void CPhysicsParticleSystem::MakeBonds(int32_t first, int32_t end, float strength, const std::vector<uint8_t>* side)
{
    // The combined flags allow an early return for plain liquid, before the cost of a grid. The
    // diameter must be above 0 as BuildGrid divides by it.
    uint32_t any = 0;
    for (int32_t i = first; i < end; ++i) any |= m_flags[size_t(i)];
    if (end - first < 2 || !(any & (kParticleSpring | kParticleElastic | kParticleBarrier)) || !(m_diameter > 0))
        return;
    // A strength that is no finite number counts as 1; others are held between 0 and the maximum.
    strength = std::isfinite(strength) ? b2Clamp(strength, 0.0f, kMaxBondStrength) : 1.0f;
    // The grid left by the last Step may not know these particles or their present order, so it is
    // built anew.
    BuildGrid();
    const float d2 = m_diameter * m_diameter;
    const float t2 = (kMaxTriadSide * m_diameter) * (kMaxTriadSide * m_diameter);
    auto across = [&](int32_t i, int32_t j) { return !side || (*side)[size_t(i - first)] != (*side)[size_t(j - first)]; };
    std::vector<int32_t> near;
    for (int32_t i = first; i < end; ++i) {
        const b2Vec2 p = m_positions[size_t(i)];
        const uint32_t fi = m_flags[size_t(i)];
        near.clear();
        const int32_t cx = m_cellX[size_t(i)], cy = m_cellY[size_t(i)];
        // Triad sides reach 1.2 diameters, more than one cell, so two cells each way are searched:
        // at 0.95 and 2.1 diameters two particles are 1.15 apart but in cells 0 and 2.
        ForEachInCells(cx - 2, cy - 2, cx + 2, cy + 2, [&](int32_t j) {
            // Taking just higher indices finds each pair once and keeps to the group's range.
            if (j <= i || j >= end) return;
            const float dd = b2DistanceSquared(p, m_positions[size_t(j)]);
            // Written as a negated comparison so that a distance that is no number is turned away
            // too.
            if (!(dd < t2)) return;
            near.push_back(j);
            const uint32_t fj = m_flags[size_t(j)];
            uint32_t kind = 0;
            // One spring particle is enough to make a spring, while a barrier line needs both ends
            // to be barrier particles.
            if ((fi | fj) & kParticleSpring) kind |= kParticleSpring;
            if (fi & fj & kParticleBarrier) kind |= kParticleBarrier;
            // The distance at this moment becomes the rest length that SolveBonds pulls back to.
            if (kind && dd < d2 && across(i, j)) m_bonds.push_back({i, j, kind, std::sqrt(dd), strength});
        });
        if (!(any & kParticleElastic)) continue;
        // Every triangle of neighbours once, from its lowest index.
        std::sort(near.begin(), near.end());
        // near holds indices above i in rising order, so i < j < k and no triangle comes up twice.
        for (size_t x = 0; x < near.size(); ++x)
            for (size_t y = x + 1; y < near.size(); ++y) {
                const int32_t j = near[x], k = near[y];
                if (!((fi | m_flags[size_t(j)] | m_flags[size_t(k)]) & kParticleElastic)) continue;
                // With two sides, a triangle spans both exactly when j or k lies on the other side
                // from i.
                if (side && !across(i, j) && !across(i, k)) continue;
                const b2Vec2 pj = m_positions[size_t(j)], pk = m_positions[size_t(k)];
                // The two sides from i were tested when near was filled; this is the third.
                if (!(b2DistanceSquared(pj, pk) < t2)) continue;
                // Three in a line keep no shape.
                if (!(std::fabs(b2Cross(pj - p, pk - p)) > 0.01f * d2)) continue;
                // The corners are stored relative to their middle, so SolveBonds can compare
                // shapes wherever the triangle has moved.
                const b2Vec2 middle = (1.0f / 3.0f) * (p + pj + pk);
                m_triads.push_back({i, j, k, p - middle, pj - middle, pk - middle, strength});
            }
    }
}

void CPhysicsParticleSystem::JoinGroups(CPhysicsParticleGroup* target, CPhysicsParticleGroup* source)
{
    // An id that no longer finds a group arrives here as null. A group joined to itself would
    // otherwise be released with its particles.
    if (!target || !source || target == source) return;
    const int32_t tn = target->Count(), sn = source->Count();
    // The flags are gathered now, while both ranges are where the groups say they are.
    uint32_t any = 0;
    for (const CPhysicsParticleGroup* g : {target, source})
        for (int32_t i = g->first; i < g->end; ++i) any |= m_flags[size_t(i)];
    if (tn > 0 && sn > 0) {
        // The two ranges side by side where the earlier one began; every
        // index before it holds neither group.
        const int32_t start = std::min(target->first, source->first);
        // For example, with 8 particles, the source at 2 and 3, an ungrouped particle at 4 and the
        // target at 5 and 6, start is 2, the order becomes 0, 1, 5, 6, 2, 3, 4, 7 and the target's
        // range runs from 2 up to 6.
        std::vector<int32_t> order;
        order.reserve(size_t(m_capacity));
        for (int32_t i = 0; i < m_count; ++i) {
            if (i == start) {
                for (int32_t k = target->first; k < target->end; ++k) order.push_back(k);
                for (int32_t k = source->first; k < source->end; ++k) order.push_back(k);
            }
            const CPhysicsParticleGroup* g = m_groupOf[size_t(i)];
            if (g != target && g != source) order.push_back(i);
        }
        // Unused places beyond the last particle map to themselves, which makes the order cover
        // the whole capacity.
        for (int32_t k = m_count; k < m_capacity; ++k) order.push_back(k);
        Reorder(order);
        target->first = start;
        target->end = start + tn + sn;
    } else if (sn > 0) {
        // An empty target simply takes over the source's range and nothing has to move.
        target->first = source->first;
        target->end = source->end;
    }
    // The target's particles come first in the joined range.
    if (tn > 0 && sn > 0 && (any & (kParticleSpring | kParticleElastic | kParticleBarrier))) {
        std::vector<uint8_t> side(size_t(tn + sn), 0);
        // 0 marks the target's particles and 1 the source's, so that MakeBonds links across the
        // seam; Reorder has already carried over the bonds inside each group.
        std::fill(side.begin() + tn, side.end(), uint8_t(1));
        MakeBonds(target->first, target->end, target->strength, &side);
    }
    // The particles must point to the target before the source is released, or they would be left
    // with a pointer to a freed group.
    for (int32_t i = target->first; i < target->end; ++i) m_groupOf[size_t(i)] = target;
    target->groupFlags |= source->groupFlags;
    ReleaseGroup(source);
}

// The range is kept until RemoveZombies rebuilds it; until then the group still counts these
// particles.
void CPhysicsParticleSystem::DestroyParticlesInGroup(CPhysicsParticleGroup* group)
{
    for (int32_t i = group->first; i < group->end; ++i) m_flags[size_t(i)] |= kParticleZombie;
}

void CPhysicsParticleSystem::ReleaseGroup(CPhysicsParticleGroup* group)
{
    // The table holds a plain pointer, so the slot is emptied before the erase below frees the
    // group. The caller's pointer is dead afterwards.
    if (group->slot >= 0) ClearSlot(group->slot);
    for (size_t k = 0; k < m_groups.size(); ++k)
        if (m_groups[k].get() == group) {
            m_groups.erase(m_groups.begin() + std::ptrdiff_t(k));
            return;
        }
}

float CPhysicsParticleSystem::GroupMass(const CPhysicsParticleGroup* group) const
{
    return ParticleMass() * float(group->Count());
}

// Particles have equal mass, so the plain average is the centre of mass. An empty group answers
// (0, 0) rather than dividing by 0.
b2Vec2 CPhysicsParticleSystem::GroupCentre(const CPhysicsParticleGroup* group) const
{
    b2Vec2 c(0, 0);
    const int32_t n = group->Count();
    if (n <= 0) return c;
    for (int32_t i = group->first; i < group->end; ++i) c += m_positions[size_t(i)];
    return (1.0f / float(n)) * c;
}

b2Vec2 CPhysicsParticleSystem::GroupLinearVelocity(const CPhysicsParticleGroup* group) const
{
    b2Vec2 v(0, 0);
    const int32_t n = group->Count();
    if (n <= 0) return v;
    for (int32_t i = group->first; i < group->end; ++i) v += m_velocities[size_t(i)];
    return (1.0f / float(n)) * v;
}

float CPhysicsParticleSystem::GroupInertia(const CPhysicsParticleGroup* group) const
{
    // Particles count as points: two of them 2 m apart lie 1 m from their centre and give twice
    // the particle mass.
    const b2Vec2 c = GroupCentre(group);
    float inertia = 0;
    for (int32_t i = group->first; i < group->end; ++i) {
        const b2Vec2 d = m_positions[size_t(i)] - c;
        inertia += b2Dot(d, d);
    }
    return ParticleMass() * inertia;
}

float CPhysicsParticleSystem::GroupAngularVelocity(const CPhysicsParticleGroup* group) const
{
    const b2Vec2 c = GroupCentre(group), v = GroupLinearVelocity(group);
    // The particle mass would stand in both sums and cancels out. Two particles at (1, 0) and (-1,
    // 0) moving at (0, 2) and (0, -2) give a momentum of 4 over an inertia of 2, so 2 radians a
    // second.
    float inertia = 0, momentum = 0;
    for (int32_t i = group->first; i < group->end; ++i) {
        const b2Vec2 d = m_positions[size_t(i)] - c;
        inertia += b2Dot(d, d);
        momentum += b2Cross(d, m_velocities[size_t(i)] - v);
    }
    // A single particle, or several on one spot, has no arm to turn on and reports no spin.
    return inertia > 0 ? momentum / inertia : 0;
}

// --- The table.

int32_t CPhysicsParticleSystem::AddToTable(CPhysicsParticleGroup* group)
{
    // The lowest free slot is taken, so the id of a released group can come back for a new one.
    int32_t slot = -1;
    for (size_t k = 0; k < m_table.size(); ++k)
        if (!m_table[k]) {
            slot = int32_t(k);
            break;
        }
    if (slot < 0) {
        slot = int32_t(m_table.size());
        // The table grows 0, 1, 3, 6, 10: more than the old size each time, so the new slot
        // exists.
        m_table.resize(size_t((3 * (m_table.size() + 1)) / 2), nullptr);
    }
    m_table[size_t(slot)] = group;
    group->slot = slot;
    return slot;
}

CPhysicsParticleGroup* CPhysicsParticleSystem::GroupOfId(int32_t id) const
{
    // Negative ids, ids past the table and empty slots all give null, which callers must expect.
    return id >= 0 && size_t(id) < m_table.size() ? m_table[size_t(id)] : nullptr;
}

void CPhysicsParticleSystem::ClearSlot(int32_t id)
{
    if (CPhysicsParticleGroup* group = GroupOfId(id)) {
        // Slot and table entry are cleared together, so a group with a slot of 0 or more is one
        // the table still points to.
        group->slot = -1;
        m_table[size_t(id)] = nullptr;
    }
}

// --- The step.

void CPhysicsParticleSystem::BuildGrid()
{
    // Cells are one diameter wide, so particles that touch are in the same cell or adjoining ones.
    // The caller has made sure the diameter is above 0.
    const float inverse = 1.0f / m_diameter;
    m_cellX.resize(size_t(m_count));
    m_cellY.resize(size_t(m_count));
    // A power of two lets the mask stand in for a division, and at least two buckets per particle
    // keep collisions few: 100 particles get 256.
    uint32_t buckets = 16;
    while (buckets < 2 * uint32_t(m_count)) buckets *= 2;
    m_bucketMask = buckets - 1;
    // The extra entry closes the last bucket: bucket b holds the items from m_bucketStart[b] up to
    // m_bucketStart[b + 1].
    m_bucketStart.assign(size_t(buckets) + 1, 0);
    m_bucketItems.resize(size_t(m_count));
    for (int32_t i = 0; i < m_count; ++i) {
        const b2Vec2 p = m_positions[size_t(i)];
        // Rounding down and not toward zero keeps -0.5 in cell -1, apart from 0.5 in cell 0. The
        // clamp keeps the result within int32_t.
        m_cellX[size_t(i)] = int32_t(std::floor(b2Clamp(p.x * inverse, -1e9f, 1e9f)));
        m_cellY[size_t(i)] = int32_t(std::floor(b2Clamp(p.y * inverse, -1e9f, 1e9f)));
        // Counting one place further on makes the running sum below give starts: counts of 2, 0
        // and 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
        ++m_bucketStart[(CellHash(m_cellX[size_t(i)], m_cellY[size_t(i)]) & m_bucketMask) + 1];
    }
    for (size_t k = 1; k < m_bucketStart.size(); ++k) m_bucketStart[k] += m_bucketStart[k - 1];
    // A copy serves as the moving write position, so that the starts themselves survive for the
    // lookups.
    m_bucketFill.assign(m_bucketStart.begin(), m_bucketStart.end() - 1);
    for (int32_t i = 0; i < m_count; ++i) {
        const uint32_t bucket = CellHash(m_cellX[size_t(i)], m_cellY[size_t(i)]) & m_bucketMask;
        m_bucketItems[size_t(m_bucketFill[bucket]++)] = i;
    }
}

template <typename Visit>
void CPhysicsParticleSystem::ForEachInCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Visit visit) const
{
    // The 64-bit counters can pass the largest int32_t, so the loops end even there.
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x) {
            const uint32_t bucket = CellHash(int32_t(x), int32_t(y)) & m_bucketMask;
            for (int32_t k = m_bucketStart[bucket]; k < m_bucketStart[bucket + 1]; ++k) {
                const int32_t j = m_bucketItems[size_t(k)];
                // Other cells can fall into the same bucket; without this test their particles
                // would be visited too, and twice if both cells are asked for. The visitor may
                // change positions, as collide does, because the walk reads just the grid's
                // arrays.
                if (m_cellX[size_t(j)] == x && m_cellY[size_t(j)] == y) visit(j);
            }
        }
}

// Needs the grid of the present positions. The normal points from the lower index to the higher,
// and the later passes rely on that for their signs.
void CPhysicsParticleSystem::FindPairs()
{
    m_pairs.clear();
    const float d2 = m_diameter * m_diameter;
    const float inverse = 1.0f / m_diameter;
    for (int32_t i = 0; i < m_count; ++i) {
        const int32_t cx = m_cellX[size_t(i)], cy = m_cellY[size_t(i)];
        const b2Vec2 p = m_positions[size_t(i)];
        // One cell each way is enough because pairs lie less than a diameter apart.
        ForEachInCells(cx - 1, cy - 1, cx + 1, cy + 1, [&](int32_t j) {
            if (j <= i) return;
            const b2Vec2 d = m_positions[size_t(j)] - p;
            const float dd = b2Dot(d, d);
            if (!(dd < d2)) return;  // a particle at no number meets none
            const float distance = std::sqrt(dd);
            // Two particles on one spot part sideways.
            const b2Vec2 n = distance > b2_epsilon ? (1.0f / distance) * d : b2Vec2(1, 0);
            // The weight falls from 1 on the same spot to 0 at a full diameter: a quarter of a
            // diameter apart gives 0.75.
            m_pairs.push_back({i, j, 1.0f - distance * inverse, n});
        });
    }
}

void CPhysicsParticleSystem::SolveRigid(float dt)
{
    for (const auto& owned : m_groups) {
        CPhysicsParticleGroup* group = owned.get();
        if (!(group->groupFlags & kParticleGroupRigid) || group->Count() <= 0) continue;
        // Motion is measured for the whole group before the loop overwrites it. What pressure,
        // bonds and gravity did to single particles thereby turns into a common drift and spin.
        const b2Vec2 c = GroupCentre(group), v = GroupLinearVelocity(group);
        const float w = GroupAngularVelocity(group);
        for (int32_t i = group->first; i < group->end; ++i)
            m_velocities[size_t(i)] = v + b2Cross(w, m_positions[size_t(i)] - c);
        // The group's frame moves with it: turned about the centre, moved
        // by the velocity.
        const b2Rot turn(w * dt);
        const b2Vec2 p = c + dt * v + b2Mul(turn, group->transform.p - c);
        group->transform.Set(p, group->transform.q.GetAngle() + w * dt);
    }
}

// Runs after the move: a particle closer to a surface than its radius is set back on it, loses or
// reverses its speed towards it, and passes the impulse on to a dynamic body.
void CPhysicsParticleSystem::SolveBodies(b2World* world)
{
    const float radius = Radius();
    const float mass = ParticleMass();
    const float inverse = 1.0f / m_diameter;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        const b2Transform& xf = body->GetTransform();
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
            // Sensors report overlaps in Box2D but do not push, so liquid passes through them.
            if (fixture->IsSensor()) continue;
            // Held to 0 to 1, friction can at most stop the sliding and restitution cannot add
            // speed.
            const float friction = b2Clamp(fixture->GetFriction(), 0.0f, 1.0f);
            const float restitution = b2Clamp(fixture->GetRestitution(), 0.0f, 1.0f);
            for (int32 child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                b2AABB box;
                fixture->GetShape()->ComputeAABB(&box, xf, child);
                // The cells hold the positions before the move, which is at
                // most one diameter.
                const float margin = radius + m_diameter;
                // The clamp keeps the cell numbers within int32_t for very large shapes.
                const float x0 = b2Clamp((box.lowerBound.x - margin) * inverse, -1e9f, 1e9f);
                const float y0 = b2Clamp((box.lowerBound.y - margin) * inverse, -1e9f, 1e9f);
                const float x1 = b2Clamp((box.upperBound.x + margin) * inverse, -1e9f, 1e9f);
                const float y1 = b2Clamp((box.upperBound.y + margin) * inverse, -1e9f, 1e9f);
                // A fixture wider than the liquid visits the particles
                // rather than its cells.
                const double cells = (double(std::floor(x1)) - std::floor(x0) + 1) *
                                     (double(std::floor(y1)) - std::floor(y0) + 1);
                auto collide = [&](int32_t i) {
                    // Wall particles stay put, even inside a body.
                    if (m_flags[size_t(i)] & kParticleWall) return;
                    b2Vec2& p = m_positions[size_t(i)];
                    // A particle made at no number never reaches a body.
                    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
                    float distance;
                    b2Vec2 n;
                    // Distance runs first, and on false the unset distance is not read.
                    if (!Distance(fixture, child, xf, p, &distance, &n) || distance >= radius) return;
                    // Moves the particle straight out until its centre is one radius from the
                    // surface.
                    p += (radius - distance) * n;
                    b2Vec2& v = m_velocities[size_t(i)];
                    // The surface's own speed at that point, spin included, so a moving body
                    // sweeps the liquid along.
                    const b2Vec2 surface = body->GetLinearVelocityFromWorldPoint(p);
                    const b2Vec2 relative = v - surface;
                    const float vn = b2Dot(relative, n);
                    // A particle already leaving the surface keeps its velocity; it has just been
                    // set back.
                    if (vn >= 0) return;
                    const b2Vec2 tangent = relative - vn * n;
                    // With the normal (0, 1), a relative velocity of (3, -4), friction 0.5 and
                    // restitution 0.25, vn is -4 and the result (1.5, 1): half the sliding is
                    // left, and a quarter of the impact comes back.
                    const b2Vec2 after = (1.0f - friction) * tangent - restitution * vn * n;
                    const b2Vec2 dv = after - relative;
                    v += dv;
                    // The body gets the opposite of what the particle gained, so momentum is kept.
                    // Static and kinematic bodies take no impulse.
                    if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(-mass * dv, p, true);
                };
                // The count is a double because the product of two sides of up to 2e9 cells does
                // not fit an int32_t.
                if (cells > double(m_count)) {
                    for (int32_t i = 0; i < m_count; ++i) {
                        const b2Vec2 p = m_positions[size_t(i)];
                        // The same margin as for the cells, but tested on the positions after the
                        // move.
                        if (p.x < box.lowerBound.x - margin || p.x > box.upperBound.x + margin ||
                            p.y < box.lowerBound.y - margin || p.y > box.upperBound.y + margin)
                            continue;
                        collide(i);
                    }
                } else {
                    ForEachInCells(int32_t(std::floor(x0)), int32_t(std::floor(y0)), int32_t(std::floor(x1)),
                                   int32_t(std::floor(y1)), collide);
                }
            }
        }
    }
}

// Solves for pressures that balance each particle against its neighbours, by repeated passes. It
// needs the pairs and weights of this step, and Step adds the result to the ordinary pressure.
void CPhysicsParticleSystem::SolveStaticPressure(float criticalPressure)
{
    const float perWeight = kStaticPressureStrength * criticalPressure;
    const float maxPressure = kMaxPressure * criticalPressure;
    // Each step starts again from 0, so no pressure is carried over under changed indices.
    m_staticPressures.assign(size_t(m_count), 0.0f);
    m_accumulation.resize(size_t(m_count));
    for (int32_t pass = 0; pass < kStaticPressureIterations; ++pass) {
        // Each pass sums the neighbours' pressures from the pass before and then updates, so the
        // order of the pairs has no effect beyond rounding.
        std::fill(m_accumulation.begin(), m_accumulation.end(), 0.0f);
        for (const Pair& pair : m_pairs) {
            if (!((m_flags[size_t(pair.a)] | m_flags[size_t(pair.b)]) & kParticleStaticPressure)) continue;
            m_accumulation[size_t(pair.a)] += pair.weight * m_staticPressures[size_t(pair.b)];
            m_accumulation[size_t(pair.b)] += pair.weight * m_staticPressures[size_t(pair.a)];
        }
        for (int32_t i = 0; i < m_count; ++i) {
            float& pressure = m_staticPressures[size_t(i)];
            // Other particles stay at 0 and so give no pressure to static neighbours.
            if (!(m_flags[size_t(i)] & kParticleStaticPressure)) {
                pressure = 0;
                continue;
            }
            const float w = m_weights[size_t(i)];
            // In the first pass the neighbours' sum is 0, so a weight of 3 gives perWeight * 2 /
            // 3.2, which is an eighth of the critical pressure.
            const float h = (m_accumulation[size_t(i)] + perWeight * (w - kMinWeight)) / (w + kStaticPressureRelaxation);
            // A weight below 1 would give a negative pressure, which would pull; the clamp makes
            // it 0.
            pressure = b2Clamp(h, 0.0f, maxPressure);
        }
    }
}

// Works out how deep each particle of a solid group lies below the group's surface, as the
// shortest way along touching pairs. Step uses it to push intruders out harder the deeper they
// are.
void CPhysicsParticleSystem::SolveDepth()
{
    m_depths.assign(size_t(m_count), 0.0f);
    auto solid = [&](int32_t i) {
        const CPhysicsParticleGroup* g = m_groupOf[size_t(i)];
        return g && (g->groupFlags & kParticleGroupSolid);
    };
    // Inner particles start at this large depth and are lowered from the surface inwards; surface
    // particles start at 0.
    const float far = kDepthIterations * m_diameter;
    for (int32_t i = 0; i < m_count; ++i)
        if (solid(i) && m_weights[size_t(i)] >= kSurfaceWeight) m_depths[size_t(i)] = far;
    for (int32_t pass = 0; pass < kDepthIterations; ++pass) {
        bool changed = false;
        for (const Pair& pair : m_pairs) {
            // The pair shares one group, so testing one end for solid is enough.
            if (m_groupOf[size_t(pair.a)] != m_groupOf[size_t(pair.b)] || !solid(pair.a)) continue;
            // Turns the weight back into the distance: a weight of 0.25 means 0.75 of a diameter.
            const float r = (1.0f - pair.weight) * m_diameter;
            float& da = m_depths[size_t(pair.a)];
            float& db = m_depths[size_t(pair.b)];
            // A particle cannot be deeper than its neighbour plus the way between them. When a
            // pass lowers nothing, the depths are final and the loop stops.
            if (da > db + r) {
                da = db + r;
                changed = true;
            } else if (db > da + r) {
                db = da + r;
                changed = true;
            }
        }
        if (!changed) break;
    }
}

void CPhysicsParticleSystem::SolveBonds(float dt)
{
    const float inverse = 1.0f / dt;
    for (const Bond& bond : m_bonds) {
        // Bonds that are just barriers exert no pull; SolveBarriers handles them.
        if (!(bond.flags & kParticleSpring)) continue;
        const b2Vec2 d = m_positions[size_t(bond.b)] - m_positions[size_t(bond.a)];
        const float length = d.Length();
        // Two particles on one spot give no direction to push in, and a length that is no finite
        // number would spread through the velocities.
        if (!(length > b2_epsilon) || !std::isfinite(length)) continue;
        // At strength 1, with a rest length of 1, a length of 1.2 and a dt of 0.1, both ends gain
        // 10 * 0.25 * 0.2 = 0.5 towards each other. Over the step that closes 0.1, half of the
        // error.
        const b2Vec2 f = (inverse * kSpringStrength * bond.strength * (bond.length - length) / length) * d;
        m_velocities[size_t(bond.a)] -= f;
        m_velocities[size_t(bond.b)] += f;
    }
    for (const Triad& t : m_triads) {
        // Where the step would take them, about their middle.
        b2Vec2 pa = m_positions[size_t(t.a)] + dt * m_velocities[size_t(t.a)];
        b2Vec2 pb = m_positions[size_t(t.b)] + dt * m_velocities[size_t(t.b)];
        b2Vec2 pc = m_positions[size_t(t.c)] + dt * m_velocities[size_t(t.c)];
        const b2Vec2 middle = (1.0f / 3.0f) * (pa + pb + pc);
        pa -= middle;
        pb -= middle;
        pc -= middle;
        // The turn that best lays the rest shape over them.
        b2Rot r;
        // Summed cross and dot products of rest and present corners give the sine and cosine of
        // the best common turn, up to a factor removed below. If the triangle has turned by a
        // quarter, the dots cancel and the sine is 1.
        r.s = b2Cross(t.pa, pa) + b2Cross(t.pb, pb) + b2Cross(t.pc, pc);
        r.c = b2Dot(t.pa, pa) + b2Dot(t.pb, pb) + b2Dot(t.pc, pc);
        const float rr = r.s * r.s + r.c * r.c;
        // Corners fallen together give no turn to find, and such a triad is left out for this
        // step.
        if (!(rr > 0) || !std::isfinite(rr)) continue;
        const float invLength = 1.0f / std::sqrt(rr);
        r.s *= invLength;
        r.c *= invLength;
        const float strength = inverse * kElasticStrength * t.strength;
        // Each corner is steered towards its turned rest place. Both shapes are centred on the
        // middle, so the three changes add up to zero and the triad gains no drift.
        m_velocities[size_t(t.a)] += strength * (b2Mul(r, t.pa) - pa);
        m_velocities[size_t(t.b)] += strength * (b2Mul(r, t.pb) - pb);
        m_velocities[size_t(t.c)] += strength * (b2Mul(r, t.pc) - pc);
    }
}

// Keeps particles from passing through the line between two bonded barrier particles during the
// coming move. Step calls it after the speed limit and just before the move, when the velocities
// are nearly final.
void CPhysicsParticleSystem::SolveBarriers(float dt)
{
    // How far any particle moves this step bounds where a crossing one
    // can be.
    float reach = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        const float move = dt * m_velocities[size_t(i)].Length();
        if (move > reach) reach = move;
    }
    // One velocity that is no finite number must not stretch the search over everything, so one
    // diameter stands in.
    if (!std::isfinite(reach)) reach = m_diameter;
    const float inverse = 1.0f / m_diameter;
    for (const Bond& bond : m_bonds) {
        if (!(bond.flags & kParticleBarrier)) continue;
        const b2Vec2 pa = m_positions[size_t(bond.a)], pb = m_positions[size_t(bond.b)];
        const b2Vec2 va = m_velocities[size_t(bond.a)], vb = m_velocities[size_t(bond.b)];
        const b2Vec2 pa1 = pa + dt * va, pb1 = pb + dt * vb;
        // The box covers the line at both the start and the end of the step, widened below by how
        // far another particle could come.
        b2Vec2 lower = b2Min(b2Min(pa, pb), b2Min(pa1, pb1)), upper = b2Max(b2Max(pa, pb), b2Max(pa1, pb1));
        lower -= b2Vec2(reach, reach);
        upper += b2Vec2(reach, reach);
        if (!lower.IsValid() || !upper.IsValid()) continue;
        const b2Vec2 e0 = pb - pa, e1 = pb1 - pa1;
        auto cell = [&](float x) { return int32_t(std::floor(b2Clamp(x * inverse, -1e9f, 1e9f))); };
        ForEachInCells(cell(lower.x), cell(lower.y), cell(upper.x), cell(upper.y), [&](int32_t c) {
            // The line's own ends cannot cross it, and wall particles do not move.
            if (c == bond.a || c == bond.b || (m_flags[size_t(c)] & kParticleWall)) return;
            const b2Vec2 pc = m_positions[size_t(c)];
            if (pc.x < lower.x || pc.x > upper.x || pc.y < lower.y || pc.y > upper.y) return;
            const b2Vec2 pc1 = pc + dt * m_velocities[size_t(c)];
            // The sign tells on which side of the line the particle lies, before and after the
            // move.
            const float side0 = b2Cross(e0, pc - pa), side1 = b2Cross(e1, pc1 - pa1);
            // The same sign means no crossing, and a particle starting on the line is let go. Past
            // this test the two values differ, so the division below is sound: 3 and -1 put the
            // crossing at 3 / 4 of the step.
            if (side0 == 0 || side0 * side1 > 0) return;
            // When it meets the line and where along it.
            const float t = side0 / (side0 - side1);
            const b2Vec2 a = pa + (t * dt) * va, b = pb + (t * dt) * vb;
            const b2Vec2 q = pc + (t * dt) * m_velocities[size_t(c)];
            const b2Vec2 e = b - a;
            const float ee = b2Dot(e, e);
            if (!(ee > 0)) return;
            const float along = b2Dot(q - a, e) / ee;
            // The crossing must fall between the two ends; beyond them the particle goes round the
            // line.
            if (!(along >= 0 && along <= 1)) return;
            // It goes with the line instead of through it.
            m_velocities[size_t(c)] = va + along * (vb - va);
        });
    }
}

void CPhysicsParticleSystem::Step(b2World* world, float dt)
{
    // Without time passing nothing happens, so particles marked for deletion stay in place as
    // well.
    if (m_count == 0 || dt <= 0) return;
    // Particles marked for removal go first, whatever the settings, and
    // take no part in the step.
    RemoveZombies();
    // The removal may have emptied the system, and the grid and the pair weights divide by the
    // diameter.
    if (m_count == 0 || !(m_diameter > 0)) return;
    // The combined flags show which kinds of particle exist, so passes without any can be skipped.
    m_allFlags = 0;
    for (int32_t i = 0; i < m_count; ++i) m_allFlags |= m_flags[size_t(i)];
    m_allGroupFlags = 0;
    for (const auto& group : m_groups) m_allGroupFlags |= group->groupFlags;

    const b2Vec2 gravity = dt * m_gravityScale * world->GetGravity();
    for (int32_t i = 0; i < m_count; ++i) m_velocities[size_t(i)] += gravity;

    // Positions do not change again until the move near the end, so one grid and one list of pairs
    // serve all the passes in between.
    BuildGrid();
    FindPairs();

    // Pressure from how crowded each particle is.
    m_weights.assign(size_t(m_count), 0.0f);
    for (const Pair& pair : m_pairs) {
        m_weights[size_t(pair.a)] += pair.weight;
        m_weights[size_t(pair.b)] += pair.weight;
    }
    // The speed that covers one diameter in a step: 0.1 m in a sixtieth of a second is 6 m/s. Most
    // strengths below are shares of it, so the liquid behaves alike at other step sizes.
    const float criticalVelocity = m_diameter / dt;
    const float criticalPressure = m_density * criticalVelocity * criticalVelocity;
    const float perWeight = kPressureStrength * criticalPressure;
    const float maxPressure = kMaxPressure * criticalPressure;
    m_pressures.resize(size_t(m_count));
    for (int32_t i = 0; i < m_count; ++i)
        m_pressures[size_t(i)] = std::min(perWeight * std::max(0.0f, m_weights[size_t(i)] - kMinWeight), maxPressure);
    // Powder and tensile particles push with forces of their own.
    if (m_allFlags & (kParticlePowder | kParticleTensile))
        for (int32_t i = 0; i < m_count; ++i)
            if (m_flags[size_t(i)] & (kParticlePowder | kParticleTensile)) m_pressures[size_t(i)] = 0;
    if (m_allFlags & kParticleStaticPressure) {
        SolveStaticPressure(criticalPressure);
        for (int32_t i = 0; i < m_count; ++i) m_pressures[size_t(i)] += m_staticPressures[size_t(i)];
    }
    // Turns pressure into a change of velocity. A density of 0 would divide by zero and simply
    // gives no push.
    const float perPressure = m_density > 0 ? dt / (m_density * m_diameter) : 0;
    const float quadratic = 1.0f / criticalVelocity;
    const bool mixing = m_hasColours;
    for (const Pair& pair : m_pairs) {
        const float h = m_pressures[size_t(pair.a)] + m_pressures[size_t(pair.b)];
        const b2Vec2 f = (perPressure * pair.weight * h) * pair.normal;
        // The normal points from a to b, so this drives the two apart by equal amounts and keeps
        // the total momentum.
        m_velocities[size_t(pair.a)] -= f;
        m_velocities[size_t(pair.b)] += f;
    }
    const bool tensile = m_allFlags & kParticleTensile;
    if (tensile) {
        // Each sum points away from the particle's neighbours, so it is long at the liquid's edge
        // and nearly cancels out in the middle.
        m_normalSums.assign(size_t(m_count), b2Vec2(0, 0));
        for (const Pair& pair : m_pairs) {
            if (!((m_flags[size_t(pair.a)] | m_flags[size_t(pair.b)]) & kParticleTensile)) continue;
            m_normalSums[size_t(pair.a)] -= pair.weight * pair.normal;
            m_normalSums[size_t(pair.b)] += pair.weight * pair.normal;
        }
    }
    const bool solid = m_allGroupFlags & kParticleGroupSolid;
    // Depths are computed and read just when a solid group exists; the loop below tests the same
    // flag before it uses them.
    if (solid) SolveDepth();
    const float powderStrength = kPowderStrength * criticalVelocity;
    const float tensionPressure = kTensionPressure * criticalVelocity;
    const float tensionNormal = kTensionNormal * criticalVelocity;
    const float maxTension = kMaxTension * criticalVelocity;
    const float ejection = kEjectionStrength / dt;
    // The pairs are worked one after another, and a pair sees the velocities its predecessors
    // left, so their order has a slight effect.
    for (const Pair& pair : m_pairs) {
        b2Vec2& va = m_velocities[size_t(pair.a)];
        b2Vec2& vb = m_velocities[size_t(pair.b)];
        // Damping of pairs coming together.
        const float vn = b2Dot(vb - va, pair.normal);
        if (vn < 0) {
            // The stronger of two dampings: the set one, scaled by weight, and one that grows with
            // the closing speed. Both sides give way, so at a quarter of the critical speed the
            // closing speed halves, and the cap of 0.5 on the second stops it without a rebound.
            const float damping = std::max(m_damping * pair.weight, std::min(-quadratic * vn, 0.5f));
            const b2Vec2 g = (damping * vn) * pair.normal;
            va += g;
            vb -= g;
        }
        const uint32_t fa = m_flags[size_t(pair.a)], fb = m_flags[size_t(pair.b)];
        // Both particles must be viscous. The difference is read after the damping above has
        // changed the velocities.
        if (fa & fb & kParticleViscous) {
            const b2Vec2 g = (kViscousStrength * pair.weight) * (vb - va);
            va += g;
            vb -= g;
        }
        // One powder particle is enough. At the minimum weight the push starts from 0, so there is
        // no jump.
        if (((fa | fb) & kParticlePowder) && pair.weight > kPowderMinWeight) {
            const b2Vec2 g = (powderStrength * (pair.weight - kPowderMinWeight)) * pair.normal;
            va -= g;
            vb += g;
        }
        if (tensile && ((fa | fb) & kParticleTensile)) {
            // Below a combined weight of 2 the force is negative and pulls the pair together;
            // above, it pushes. Two particles of weight 0.5 give -0.2 of the critical velocity,
            // before the normals' part and the pair's weight.
            const float h = m_weights[size_t(pair.a)] + m_weights[size_t(pair.b)];
            const b2Vec2 d = m_normalSums[size_t(pair.b)] - m_normalSums[size_t(pair.a)];
            const float fn =
                std::min(tensionPressure * (h - 2) + tensionNormal * b2Dot(d, pair.normal), maxTension) * pair.weight;
            const b2Vec2 g = fn * pair.normal;
            va -= g;
            vb += g;
        }
        // Particles without a group count as another group too. Depth is 0 outside solid groups,
        // so two that are not solid are not pushed.
        if (solid && m_groupOf[size_t(pair.a)] != m_groupOf[size_t(pair.b)]) {
            const float h = m_depths[size_t(pair.a)] + m_depths[size_t(pair.b)];
            if (h > 0) {
                const b2Vec2 g = (ejection * h * pair.weight) * pair.normal;
                va -= g;
                vb += g;
            }
        }
        if (mixing && (fa & fb & kParticleColourMixing)) {
            PhysicsParticleColour& ca = m_colours[size_t(pair.a)];
            PhysicsParticleColour& cb = m_colours[size_t(pair.b)];
            auto mix = [](uint8_t& x, uint8_t& y) {
                // What one side gains the other loses, so the sum is kept and no byte overflows: 0
                // and 200 become 50 and 150. A difference below 4 gives 0 in whole numbers and
                // stays.
                const int32_t d = (kColourMixing * (int32_t(y) - int32_t(x))) / 256;
                x = uint8_t(int32_t(x) + d);
                y = uint8_t(int32_t(y) - d);
            };
            mix(ca.r, cb.r);
            mix(ca.g, cb.g);
            mix(ca.b, cb.b);
            mix(ca.a, cb.a);
        }
    }
    // Bonds act on the velocities the pairs have left, and rigid groups come after them, so that
    // nothing but the wall and speed rules below pulls a rigid group apart before the move.
    if (!m_bonds.empty() || !m_triads.empty()) SolveBonds(dt);
    SolveRigid(dt);
    const float limit = criticalVelocity * criticalVelocity;
    for (int32_t i = 0; i < m_count; ++i) {
        b2Vec2& v = m_velocities[size_t(i)];
        // Wall particles collect pushes like the others but lose them here, before the move. Their
        // neighbours still feel them through the pairs.
        if (m_flags[size_t(i)] & kParticleWall) {
            v.SetZero();
            continue;
        }
        const float vv = b2Dot(v, v);
        // Cuts the speed to one diameter a step and keeps its direction. SolveBodies counts on
        // this bound when it searches cells from before the move.
        if (vv > limit) v *= std::sqrt(limit / vv);
    }
    if (m_allFlags & kParticleBarrier) SolveBarriers(dt);
    // The bodies come last because they are tested against the new positions.
    for (int32_t i = 0; i < m_count; ++i) m_positions[size_t(i)] += dt * m_velocities[size_t(i)];
    SolveBodies(world);
}

// Closes the gaps left by marked particles and keeps the others in order, so a group's particles
// stay next to each other.
void CPhysicsParticleSystem::RemoveZombies()
{
    int32_t kept = 0;
    const bool bonded = !m_bonds.empty() || !m_triads.empty();
    std::vector<int32_t> newIndex;
    // -1 stands for gone until a particle proves to be kept: with the second of four marked, the
    // result is 0, -1, 1, 2.
    if (bonded) newIndex.assign(size_t(m_count), -1);
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_flags[size_t(i)] & kParticleZombie) continue;
        if (bonded) newIndex[size_t(i)] = kept;
        // kept is never above i, so the copy goes to a place that has already been read.
        if (kept != i) {
            m_flags[size_t(kept)] = m_flags[size_t(i)];
            m_positions[size_t(kept)] = m_positions[size_t(i)];
            m_velocities[size_t(kept)] = m_velocities[size_t(i)];
            m_userData[size_t(kept)] = m_userData[size_t(i)];
            m_groupOf[size_t(kept)] = m_groupOf[size_t(i)];
            if (m_hasColours) m_colours[size_t(kept)] = m_colours[size_t(i)];
        }
        ++kept;
    }
    // Nothing was removed, so indices, bonds and ranges still hold.
    if (kept == m_count) return;
    m_count = kept;
    if (bonded) RemapBonds(newIndex);
    // The groups' ranges anew; a group left empty goes, and the table
    // forgets it.
    for (const auto& group : m_groups) group->first = group->end = -1;
    // The first and last particle pointing to a group give its range, which is right because its
    // particles lie together.
    for (int32_t i = 0; i < m_count; ++i)
        if (CPhysicsParticleGroup* g = m_groupOf[size_t(i)]) {
            if (g->first < 0) g->first = i;
            g->end = i + 1;
        }
    // The index moves on just when the group stays, since an erase brings the next group to the
    // same place.
    for (size_t k = 0; k < m_groups.size();) {
        CPhysicsParticleGroup* group = m_groups[k].get();
        if (group->first >= 0) {
            ++k;
            continue;
        }
        // A group that is kept though empty gets a valid range of no particles in place of the -1
        // marks.
        group->first = group->end = 0;
        if (!group->destroyAutomatically) {
            ++k;
            continue;
        }
        // The slot is emptied before the erase frees the group, or a script's id would lead to
        // freed memory.
        if (group->slot >= 0) ClearSlot(group->slot);
        m_groups.erase(m_groups.begin() + std::ptrdiff_t(k));
    }
}
