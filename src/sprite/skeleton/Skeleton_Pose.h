// A posed skeleton: per-bone local values and world matrices, per-slot
// colour and attachment, the draw order and the skin, over one
// SkeletonData (which must outlive it). The world transforms follow each
// bone's transform mode; y-down and the skeleton's scale are the pose's own
// settings, so two poses of one data never disturb each other.
#pragma once
#include <cstdint>
#include <vector>

#include "sprite/skeleton/Skeleton_Data.h"

namespace skel {

struct Bone {
    const BoneData* data = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // The local values the world matrix was made from: the pose's own, or
    // what a constraint turned them into (the pose's stay for the next frame).
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
    // World matrix [a b; c d] and position.
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};

struct Slot {
    const SlotData* data = nullptr;
    Color color;
    Color dark;
    const Attachment* attachment = nullptr;
};

struct Bounds {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    void Add(float x, float y);
};

class Skeleton {
public:
    explicit Skeleton(const SkeletonData& data);

    const SkeletonData& data;
    std::vector<Bone> bones;
    std::vector<Slot> slots;
    std::vector<int32_t> drawOrder;  // slot indices, back to front
    const Skin* skin = nullptr;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;
    // World y grows downwards (the room's screen space): world y of a bone
    // is negated against the data's y-up space.
    bool yDown = false;

    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    // World transforms of every bone, then the constraints (IK, then
    // transform, each in data order).
    void UpdateWorldTransform();
    // Switches skin; slots showing an attachment of the old skin (or, the
    // first time, the setup attachment) take the new skin's of that name.
    void SetSkin(const Skin* newSkin);
    // The skin's attachment, else the default skin's; none when neither.
    const Attachment* GetAttachment(int32_t slot, const std::string& name) const;
    // Corners of every region and world vertices of every mesh shown.
    Bounds AttachmentBounds() const;
};

// The four world corners (x, y each) of a region attachment on its bone.
void Region_WorldVertices(const Attachment& region, const Bone& bone, float* out8);
// The world vertices (worldVerticesLength floats) of a mesh, bounding box
// or clipping attachment on its slot's bone (or, weighted, its bones).
void Vertex_WorldVertices(const Attachment& attachment, const Skeleton& skeleton, const Slot& slot, float* out);

// The timeline's values at `time` and the key they start from; false
// before its first key.
bool Timeline_Sample(const Timeline& t, float time, float* values, size_t* key);
// Moves the timeline's target toward its value at `time` by alpha (1:
// replace); attachment and draw-order keys switch whatever alpha.
void Timeline_Apply(const Timeline& t, Skeleton& skeleton, float time, float alpha);
// Moves the timeline's target toward its setup value by alpha.
void Timeline_MixToSetup(const Timeline& t, Skeleton& skeleton, float alpha);

// Events with lastTime < t <= time (a lastTime below 0 takes in time 0);
// looping, each loop crossed fires its events once, a loop's start
// inclusive. Times are the track's (not wrapped).
void Animation_Events(const Animation& animation, float lastTime, float time, bool loop,
                      std::vector<const Event*>* events);

// Poses the skeleton at `time` of the animation (wrapped when looping),
// every timeline fully applied; the events of Animation_Events from
// lastTime to time are appended to `events` when given.
void Animation_Apply(const Animation& animation, Skeleton& skeleton, float lastTime, float time, bool loop,
                     std::vector<const Event*>* events);

}  // namespace skel
