/*
 * Ties an instance to the animation state of its skeleton sprite. GetSkeleton makes the state on
 * demand, FreeSkeleton drops it once the sprite has no loaded skeleton data, and the other
 * functions go through one of these or test the pointer. Instance_UpdateSkeleton poses the state
 * and passes a listener, through which the pose raises events on the same instance. Those events
 * run game code that can change the sprite or mask, so read instance->skeleton again after an
 * update. GetImageIndex can rescale the stored image index, although it is const.
 */
#include "instance/Instance_Skeleton.h"

#include <cmath>

#include "data/Game_File.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "host/Timing.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "instance/Event_Perform.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/RValue_Operators.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Table.h"

namespace {

// Null both for a sprite without a skeleton and for one not yet loaded, so neither gets a state.
const skel::SkeletonData* SkeletonDataOf(int32_t sprite)
{
    const CSkeletonSprite* k = Sprite_Skeleton(Sprite_Data(sprite));
    return k && k->IsLoaded() ? k->Data() : nullptr;
}

void AnimationUpdate(void* user)
{
    auto* instance = static_cast<CInstance*>(user);
    Perform_Event_Safe(instance, instance, EVENT_OTHER, EVENT_OTHER_ANIMATION_UPDATE);
}

// The map {"name", "track", "integer", "float", "string"} as event_data for
// the length of the event, then destroyed.
void UserEvent(void* user, int32_t track, const skel::Event& event)
{
    auto* instance = static_cast<CInstance*>(user);
    const char* name = event.data ? event.data->name.c_str() : "";
    // The event's own string wins; an empty one falls back to the string in its data.
    const char* text = !event.stringValue.empty() ? event.stringValue.c_str()
                       : event.data                ? event.data->stringValue.c_str()
                                                   : "";
    const char* none = nullptr;
    // Each entry is a key, a number and a string: numeric entries pass a null string, text entries
    // pass 0.0.
    const int32_t map = CreateDsMap(5, "name", 0.0, name, "track", double(track), none, "integer",
                                    double(event.intValue), none, "float", double(event.floatValue), none, "string",
                                    0.0, text);
    // The outer map is put back before this one is destroyed, so an event raised inside another
    // leaves the outer event_data intact.
    const int32_t saved = Event_DataMap();
    Event_SetDataMap(map);
    Perform_Event_Safe(instance, instance, EVENT_OTHER, EVENT_OTHER_ANIMATION_EVENT);
    Event_SetDataMap(saved);
    DsMap_DestroyByIndex(map);
}

}  // namespace

SkeletonInstanceListener Instance_SkeletonListener(CInstance* instance)
{
    SkeletonInstanceListener listener;
    listener.user = instance;
    listener.animationUpdate = AnimationUpdate;
    listener.userEvent = UserEvent;
    return listener;
}

double Instance_SkeletonSecondsPerFrame(const CInstance* instance)
{
    return Sprite_SkeletonSecondsPerFrame(Sprite_Data(instance->spriteIndex));
}

int32_t Instance_SkeletonFrameCount(const CInstance* instance)
{
    if (!instance->skeleton) return 0;
    const float frames = instance->skeleton->GetAnimationFrameCount(Instance_SkeletonSecondsPerFrame(instance), 0);
    // Written as a negation so that NaN also gives 0.
    if (!(frames > 0)) return 0;
    // Converting a float of 2^31 or more to int32_t is undefined, hence the clamp; below it
    // fractions are cut, 12.9 giving 12.
    return frames >= 2147483647.0f ? INT32_MAX : int32_t(frames);
}

double Skeleton_GameRate()
{
    if (Data_IsVersion2()) return FrameTimer::GetFPS();
    const CRoom* room = Room_Current();
    return room ? double(room->speed) : 30.0;
}

bool Instance_UpdateSkeleton(CInstance* instance)
{
    CSkeletonInstance* state = instance->GetSkeleton();
    if (!state) return false;
    const SkeletonInstanceListener listener = Instance_SkeletonListener(instance);
    return state->Update(instance->GetImageIndex(), instance->x, instance->y, instance->imageXScale,
                         instance->imageYScale, instance->imageAngle, Instance_SkeletonSecondsPerFrame(instance),
                         &listener, float(Math_Epsilon));
}

void Instance_CopySkeleton(CInstance* instance, const CInstance& other)
{
    // The old state goes even when the other has none. The sprite tested is the instance's own, so
    // spriteIndex must be set before this call.
    instance->ReleaseSkeleton();
    if (!other.skeleton || !SkeletonDataOf(instance->spriteIndex)) return;
    instance->skeleton = new CSkeletonInstance(*other.skeleton, Instance_SkeletonSecondsPerFrame(&other));
    instance->NoteMotion();
}

bool Instance_UsesSkeletonCollision(CInstance* instance)
{
    // FreeSkeleton drops a stale state but makes none, so an instance whose state was never made
    // answers false here.
    if (instance->maskIndex >= 0 || !instance->FreeSkeleton()) return false;
    const CSprite* sprite = Sprite_Data(instance->spriteIndex);
    return sprite && sprite->collisionKind == SPRITE_COLLISION_SKELETON;
}

bool Instance_SkeletonMoved(CInstance* instance)
{
    if (!Instance_UsesSkeletonCollision(instance)) return false;
    // The pointer is not null here, since the check above passed only with a live state.
    return instance->skeleton->WouldChange(instance->GetImageIndex(), instance->x, instance->y, instance->imageXScale,
                                           instance->imageYScale, instance->imageAngle, float(Math_Epsilon));
}

CSkeletonInstance* Instance_SkeletonForCollision(CInstance* instance)
{
    if (instance->maskIndex >= 0) return nullptr;
    CSkeletonInstance* state = instance->GetSkeleton();
    if (!state) return nullptr;
    // Posed as a box refresh poses it (its events raised, once), so a test
    // never advances the animation past events nobody hears.
    if (state->WouldChange(instance->GetImageIndex(), instance->x, instance->y, instance->imageXScale,
                           instance->imageYScale, instance->imageAngle, float(Math_Epsilon)))
        Instance_UpdateSkeleton(instance);
    // The events may have taken the state away.
    return instance->maskIndex < 0 ? instance->skeleton : nullptr;
}

// --- The CInstance operations.

CSkeletonInstance* CInstance::GetSkeleton()
{
    FreeSkeleton();
    if (!skeleton) {
        const skel::SkeletonData* data = SkeletonDataOf(spriteIndex);
        if (!data) return nullptr;
        skeleton = new CSkeletonInstance(*data);
        skeleton->Skeleton().yDown = true;  // room coordinates grow downwards
        NoteMotion();
    }
    return skeleton;
}

bool CInstance::FreeSkeleton()
{
    // Asks only whether the current sprite has loaded data, not whether the state was built from
    // that data.
    if (!skeleton) return false;
    if (SkeletonDataOf(spriteIndex)) return true;
    ReleaseSkeleton();
    return false;
}

void CInstance::ReleaseSkeleton()
{
    if (!skeleton) return;
    CSkeletonInstance* state = skeleton;
    skeleton = nullptr;
    // With -1 the next state's first frame count is recorded without rescaling the image index.
    frameCountSeen = -1;
    CSkeletonInstance_Release(state);
}

float CInstance::GetImageIndex() const
{
    if (!skeleton) return imageIndex;
    auto* self = const_cast<CInstance*>(this);
    if (!self->FreeSkeleton()) return imageIndex;
    const int32_t count = Instance_SkeletonFrameCount(this);
    // When the frame count changes, the index keeps its relative place: at index 5 of 20 frames, a
    // count of 40 gives factor 2 and index 10. The last frame is scaled alike, so the two stay
    // comparable. A count of 0 changes nothing.
    if (count > 0 && float(count) != frameCountSeen) {
        if (frameCountSeen > 0) {
            const float factor = float(count) / frameCountSeen;
            self->imageIndex *= factor;
            skeleton->SetLastFrame(skeleton->LastFrame() * factor);
        }
        self->frameCountSeen = float(count);
    }
    return imageIndex;
}
