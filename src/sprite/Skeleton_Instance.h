// The animation state one instance holds for a skeleton sprite: its posed
// skeleton, the tracks that animate it, its bounds and their box.
//
// Update advances the tracks to an image index. Events crossed while the
// tracks advance are gathered and delivered after the advance, before the
// pose is applied, so the scripts they run see the pose of the last frame
// and never run while the kit iterates. A script may take the state from
// its instance (a new sprite, the instance destroyed) while an Update is
// delivering: the owner then calls CSkeletonInstance_Release, which only
// marks the state; the outermost Update stops delivering and frees it as
// it returns. An Update nested inside a delivery delivers nothing.
//
// Lifetime: the sprite's skeleton data must outlive the state.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sprite/skeleton/Skeleton_Bounds.h"
#include "sprite/skeleton/Skeleton_State.h"

struct CSprite;
struct TexturePageEntry;
class CSkeletonSkin;
struct SkeletonSkinShared;

// Where a custom attachment comes from: a sprite's frame placed in the
// slot's bone space, tinted.
struct SkeletonAttachmentSource {
    std::string name;
    int32_t sprite = -1;
    int32_t frame = 0;
    float x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
    uint32_t colour = 0xFFFFFF;  // red in the low byte
    float alpha = 1;
};

// What Update tells its instance; any member may be none.
struct SkeletonInstanceListener {
    void* user = nullptr;
    // Other event 58 (the animation was updated).
    void (*animationUpdate)(void* user) = nullptr;
    // Other event 59 for a user event of the given track.
    void (*userEvent)(void* user, int32_t track, const skel::Event& event) = nullptr;
};

class CSkeletonInstance {
public:
    explicit CSkeletonInstance(const skel::SkeletonData& data);
    // A copy for a copied instance: track 0's animation, the skin, every
    // slot's attachment, the mix table and the collision flag, then an
    // update to the other's frame, position, scales and angle (at
    // `secondsPerFrame`); no direction, not dirty.
    CSkeletonInstance(const CSkeletonInstance& other, double secondsPerFrame);
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;
    ~CSkeletonInstance();

    // Track 0 (none: the first animation). With a mix of 0 from what track
    // 0 plays, the track is cleared first and, when the instance's image
    // speed is 0, the state advances by 0.001 s. A zero-length animation
    // sets last frame 0 and dirty and answers false; so does a name that
    // is not found.
    bool SetAnimation(const char* name, bool loop, float imageSpeed);
    // As SetAnimation on track 0; other tracks (0..63) answer false after
    // setting the animation.
    bool SetAnimationOnTrack(const char* name, int32_t track, bool loop, float imageSpeed);
    void ClearTrack(int32_t track);
    std::string GetAnimationName(int32_t track) const;
    void SetMix(const char* from, const char* to, float seconds);
    // Frame queries at a frames-per-second rate (the game rate).
    float GetAnimationFrame(int32_t track, double rate) const;
    void SetAnimationFrame(int32_t track, float frame, double rate);
    // The duration of the track's animation in frames of `secondsPerFrame`.
    float GetAnimationFrameCount(double secondsPerFrame, int32_t track) const;
    bool IsTrackFinished(int32_t track) const;
    bool IsTrackLooping(int32_t track) const;

    // Advances to `frame`; false when nothing changed (the epsilon skip) or
    // there is no skeleton. With a listener, Other event 58 fires either
    // way and the bounds are updated.
    bool Update(float frame, float x, float y, float xscale, float yscale, float angle, double secondsPerFrame,
                const SkeletonInstanceListener* listener, float epsilon = 0.00001f);
    // Whether Update would step: dirty, or the frame (beyond epsilon),
    // position, scales or angle changed.
    bool WouldChange(float frame, float x, float y, float xscale, float yscale, float angle, float epsilon) const;
    // World transforms, the bounding boxes turned by -angle about (x, y),
    // and their box.
    void UpdateBounds();

    // Skins by name (none: the default skin, nothing when there is none);
    // a custom skin is dropped; otherwise a skin of the current one's name
    // changes nothing, another resets the slots to the setup pose. False
    // for a name that is not found.
    bool SetSkin(const char* name);
    std::string GetSkinName() const;
    // A skin holding the attachments of the data's skins of those names
    // (each missing one noted on the debug console), named `name`.
    std::unique_ptr<skel::Skin> CreateSkin(const std::string& name, const std::vector<std::string>& skins) const;
    // Shows a skin made by CreateSkin (from this skeleton's data only: one
    // made from other data is refused with a console line, false); the
    // slots go back to the setup pose unless it is already shown.
    bool SetCustomSkin(CSkeletonSkin* skin);
    bool HasCustomSkin() const { return m_customSkin != nullptr; }
    // The slot's attachment by name (none: cleared): unless `customOnly`,
    // the current skin's, else the first other skin's that holds it; then
    // the custom attachment of that name. False when the slot or the
    // attachment is missing (the texts go to the debug console).
    bool SetAttachment(const char* slot, const char* attachment, bool customOnly = false);
    // Whether some skin holds the attachment for the slot (unless
    // `customOnly`) or a custom attachment has the name.
    bool FindAttachment(const char* slot, const char* attachment, bool customOnly = false) const;
    // A custom attachment from a sprite's frame (the frame wraps). A name
    // in use is a duplicate unless `replace`: the new one then takes the
    // old one's place in every slot showing it.
    enum class CustomResult { Added, NotValid, Duplicate };
    CustomResult AddAttachmentFromSprite(const SkeletonAttachmentSource& source, bool replace);
    // Takes the custom attachment off every slot showing it and frees it;
    // false when none has the name.
    bool DestroyCustomAttachment(const std::string& name);
    // Every slot that shows a custom attachment in `other` shows this
    // state's custom attachment of that name again (after a copy's skin or
    // pose changed them).
    void ShowCustomAttachmentsOf(const CSkeletonInstance& other);
    size_t CustomAttachmentCount() const { return m_custom.size(); }
    // The atlas an attachment's region lies in: the sprite's, or a custom
    // attachment's own. None for a custom attachment whose sprite or frame
    // is gone (it then draws nothing).
    const skel::Atlas* AtlasFor(const skel::Attachment& attachment, const skel::Atlas* spriteAtlas) const;
    std::string GetAttachmentName(const char* slot) const;
    // 0xFF000000 + blue << 16 + green << 8 + red of the slot's colour,
    // channels clamped to 0..1; 0xFFFFFFFF for a missing slot.
    uint32_t GetSlotColour(const char* slot) const;
    float GetSlotAlpha(const char* slot) const;  // 1 for a missing slot
    // Red in the low byte; alpha kept.
    void SetSlotColour(const char* slot, uint32_t colour);
    void SetSlotAlpha(const char* slot, float alpha);
    // The frames (at `rate`) of each firing of the event in the animation;
    // false, with one of the warnings, when there are none.
    bool GetEventFrames(const char* animation, const char* event, double rate, std::vector<double>* frames) const;
    // The box of the bounds; false without polygons.
    bool GetMinMax(float* minX, float* minY, float* maxX, float* maxY);

    // The names of the slots whose attachment holds the point, topmost
    // first: regions and mesh triangles when the point lies on the same
    // side of all their edges (either winding, so mirrored skeletons hit
    // too), bounding boxes by the even-odd rule. The point is turned into
    // the unrotated pose about the skeleton's (x, y).
    std::vector<std::string> FindSlotsAt(float x, float y);

    // A bone's values: local, world (angles of the world matrix's columns
    // in degrees, scales their lengths) and the applied rotation.
    struct BoneState {
        float x = 0, y = 0, angle = 0, xscale = 1, yscale = 1;
        float worldX = 0, worldY = 0, worldAngleX = 0, worldAngleY = 0, worldScaleX = 0, worldScaleY = 0;
        float appliedAngle = 0;
        std::string parent;  // "" for a root
    };
    bool GetBoneState(const char* bone, BoneState* out) const;
    // Sets what is given; a world position that differs from the current
    // one (by more than 0.01) moves the bone there through its parent's
    // space (a root's through the skeleton's), else x and y set the local
    // position.
    struct BoneChange {
        const float* angle = nullptr;
        const float* xscale = nullptr;
        const float* yscale = nullptr;
        const float* x = nullptr;
        const float* y = nullptr;
        const float* worldX = nullptr;
        const float* worldY = nullptr;
    };
    bool SetBoneState(const char* bone, const BoneChange& change);

    // Hit tests against the bounds as the last update left them. A shape
    // wholly inside the other hits too (not only crossing edges).
    bool BoundsHitPoint(float x, float y) const;
    bool BoundsHitLine(float x1, float y1, float x2, float y2) const;
    bool BoundsHitRectangle(float left, float top, float right, float bottom) const;
    // Whether the ellipse in the box (x1 <= x2, y1 <= y2) meets a polygon
    // of the bounds.
    bool BoundsHitEllipse(float x1, float y1, float x2, float y2) const;
    bool BoundsHitSkeleton(const CSkeletonInstance& other) const;

    skel::Skeleton& Skeleton() { return m_skeleton; }
    const skel::SkeletonBounds& Bounds() const { return m_bounds; }
    skel::AnimationState& State() { return m_state; }
    const skel::Animation* CurrentAnimation() const { return m_current; }
    float LastFrame() const { return m_lastFrame; }
    void SetLastFrame(float frame) { m_lastFrame = frame; }
    int32_t LastDirection() const { return m_lastDirection; }
    bool dirty = false;
    bool drawCollision = false;

private:
    friend void CSkeletonInstance_Release(CSkeletonInstance* instance);
    void StepBackward(float seconds);
    void ShowCustomSkin(const std::shared_ptr<SkeletonSkinShared>& skin);
    void DropCustomSkin();

    struct CustomAttachment {
        SkeletonAttachmentSource source;
        std::unique_ptr<skel::Atlas> atlas;  // one page: the frame
        std::unique_ptr<skel::Attachment> attachment;
        // What the frame was made from, checked before each draw.
        const CSprite* sprite = nullptr;
        const TexturePageEntry* entry = nullptr;
        bool Live() const;
    };

    const skel::SkeletonData& m_data;
    skel::Skeleton m_skeleton;
    skel::AnimationStateData m_mixes;
    skel::AnimationState m_state;
    skel::SkeletonBounds m_bounds;
    const skel::Animation* m_current = nullptr;
    float m_lastFrame = 0;
    int32_t m_lastDirection = 0;
    float m_angle = 0;
    std::shared_ptr<SkeletonSkinShared> m_customSkin;
    std::vector<CustomAttachment> m_custom;
    int32_t m_updating = 0;   // depth of Update calls under way
    bool m_released = false;  // released while updating: freed on return
};

// Frees the state, or, while one of its Updates is delivering events, marks
// it to be freed when that Update returns.
void CSkeletonInstance_Release(CSkeletonInstance* instance);
