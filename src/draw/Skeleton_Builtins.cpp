// The skeleton builtins. Most act on the calling instance's skeleton state
// (made on demand for a skeleton sprite) and give their failure value to a
// caller without one; the sprite-data lists read the skeleton sprite's
// data; the draw builtins pose and draw a skeleton.
#include "draw/Skeleton_Builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/Console.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Instance_Skeleton.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Skeleton_Skin.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/RValue.h"
#include "ds/DS_List.h"
#include "draw/Skeleton_Draw.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Table.h"

namespace {

// Exposes skeleton animation to scripts as builtins that share the signature this macro spells
// out, registered by name in Function_Skeleton_Init. Those that act on the caller fetch its
// CSkeletonInstance through StateOf, while setup data such as bones and animations comes from its
// sprite through DataOf and is shared between instances. The bone builtins first pass through
// BoneArgs and then trade values with the script in a ds map. The draw builtins read their
// arguments and hand over to the SkeletonDraw functions. Answers go into result, mostly as a
// number that tells failure from success.
#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

// Declared ahead of their definitions because F_SkinCreate below already calls both.
CSkeletonInstance* StateOf(VXObjectBase* self, CInstance** instance = nullptr);
const skel::SkeletonData* DataOf(const CInstance* i);

// The names are checked even without state: their type errors are the
// builtin's own. Elements that are not strings are skipped.
BUILTIN(F_SkinCreate)
{
    // This return, like the others before the skin is made, leaves result as it came in.
    if (argc < 2) return;
    if (args[1].Kind() != VALUE_ARRAY) {
        Error_Raise("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", RValue_KindName(&args[1]));
        return;
    }
    std::vector<std::string> names;
    // An array value without storage counts as empty, so the skin is then made from no names.
    const int32_t length = args[1].arr ? args[1].arr->length : 0;
    for (int32_t i = 0; i < length; ++i) {
        const RValue* element = args[1].arr->ElementAt(i);
        if (element->Kind() != VALUE_STRING) {
            Error_Raise("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i,
                        RValue_KindName(element));
            continue;
        }
        const char* text = RValue_StringText(element);
        // A string value without text still counts as a name, the empty one.
        names.emplace_back(text ? text : "");
    }
    CInstance* i = nullptr;
    CSkeletonInstance* state = StateOf(self, &i);
    // StateOf has filled in i by now, and a state implies an instance, so DataOf gets a valid
    // pointer.
    const skel::SkeletonData* data = state ? DataOf(i) : nullptr;
    if (!data) return;
    const char* name = VXGS(args, 0);
    auto* skin = new CSkeletonSkin(state->CreateSkin(name ? name : "", names), data->serial);
    // Whatever result held is released before obj is overwritten, since its reference could not be
    // reached afterwards.
    RValue_ReleaseRefs(&result);
    result.obj = skin;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

// The sprite-data lists: a sprite that is not a skeleton sprite raises the
// builtin's message; a skeleton sprite without data appends nothing.
template <const char* const* Message>
void SpriteList(RValue& result, int argc, RValue* args, void (CSkeletonSprite::*list)(CDS_List*) const,
                double answer)
{
    // Early returns keep this -1. The four plain lists also answer -1 on success, so only the slot
    // data list, which answers 1, lets a script tell the two apart.
    result.AssignReal(-1.0);
    if (argc < 2) return;
    const CSprite* sprite = Sprite_Data(VXGI32(args, 0));
    if (!sprite || sprite->kind != SPRITE_KIND_SKELETON) {
        Error_Raise("%s", *Message);
        return;
    }
    CDS_List* target = DsList_GetChecked(VXGI32(args, 1));
    if (!target) return;
    // The member pointer chooses which list is appended. The answer below is given even when the
    // sprite has no skeleton data to list.
    if (const CSkeletonSprite* skeleton = Sprite_Skeleton(sprite)) (skeleton->*list)(target);
    result.AssignReal(answer);
}
// Named pointers, because a string literal cannot be a template argument while the address of a
// namespace-scope object can. SpriteList reads the text through that address.
const char* const kAnimationList = "skeleton_animation_list: Sprite is not a Skeleton";
const char* const kSkinList = "skeleton_skin_list: Sprite is not a Skeleton";
const char* const kBoneList = "skeleton_bone_list: Sprite is not a Skeleton";
const char* const kSlotList = "skeleton_slot_list: Sprite is not a Skeleton";
const char* const kSlotData = "skeleton_slot_map: Sprite is not a Skeleton";
BUILTIN(F_AnimationList) { SpriteList<&kAnimationList>(result, argc, args, &CSkeletonSprite::ListAnimations, -1); }
BUILTIN(F_SkinList) { SpriteList<&kSkinList>(result, argc, args, &CSkeletonSprite::ListSkins, -1); }
BUILTIN(F_BoneList) { SpriteList<&kBoneList>(result, argc, args, &CSkeletonSprite::ListBones, -1); }
BUILTIN(F_SlotList) { SpriteList<&kSlotList>(result, argc, args, &CSkeletonSprite::ListSlots, -1); }
BUILTIN(F_SlotData) { SpriteList<&kSlotData>(result, argc, args, &CSkeletonSprite::ListSlotData, 1); }

// ---- The caller's skeleton state.

CSkeletonInstance* StateOf(VXObjectBase* self, CInstance** instance)
{
    CInstance* i = Instance_Cast(self);
    // The instance is handed out even when it has no skeleton state, or as null when self is no
    // instance. Callers must therefore test the returned state before they use it.
    if (instance) *instance = i;
    return i ? i->GetSkeleton() : nullptr;
}

const skel::SkeletonData* DataOf(const CInstance* i)
{
    // Looked up by the instance's present sprite, so the answer follows a change of spriteIndex.
    // The instance must not be null, and the result is null for a sprite without skeleton data.
    const CSkeletonSprite* k = Sprite_Skeleton(Sprite_Data(i->spriteIndex));
    return k ? k->Data() : nullptr;
}

// A track argument: a number, truncated; a huge or non-finite one is no
// track (-1), which every operation refuses.
int32_t Track(RValue* args, int n)
{
    // The range is tested before the cast, because converting an out-of-range double to int32_t is
    // undefined. So 2.9 gives 2, -0.5 gives 0, while -3, 3e9 and NaN give -1.
    const double t = VXGR(args, n);
    return std::isfinite(t) && t >= -1 && t < 2147483647.0 ? int32_t(t) : -1;
}

// Returns a copy with null turned into an empty string, so callers can hold on to c_str() for as
// long as they keep the copy.
std::string Text(RValue* args, int n)
{
    const char* s = VXGS(args, n);
    return s ? s : "";
}

void SetArray(RValue& result, const std::vector<double>& values)
{
    // The array has to exist and have its full length before ElementAt is used. Only val is
    // written, so the elements keep the kind that RefArray_SetLength gave them.
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    RefArray_SetLength(array, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i) array->ElementAt(int32_t(i))->val = values[i];
}

// skeleton_animation_set and _ext: a failure on track 0 (a zero-length or
// missing animation) sets image_index and the track's frame to 0.
void SetAnimation(CInstance* i, CSkeletonInstance* state, const std::string& name, int32_t track, bool loop)
{
    // An empty name is passed on as null, which sets it apart from the name of an animation.
    const char* n = name.empty() ? nullptr : name.c_str();
    // Track 0 has its own call, and other numbers, including the -1 of a refused track, go to the
    // second one. The instance's image speed goes along in both cases.
    const bool ok = track == 0 ? state->SetAnimation(n, loop, i->imageSpeed)
                               : state->SetAnimationOnTrack(n, track, loop, i->imageSpeed);
    // Only track 0 is tied to image_index here. A failure on another track changes nothing in this
    // function, and both callers answer 1 regardless, so that 1 means a state was found and not
    // that the animation was.
    if (!ok && track == 0) {
        i->SetImageIndex(0);
        state->SetAnimationFrame(0, 0, Skeleton_GameRate());
    }
}

BUILTIN(F_AnimationSet)
{
    CInstance* i = nullptr;
    CSkeletonInstance* state = argc >= 1 ? StateOf(self, &i) : nullptr;
    if (!state) return result.AssignReal(0.0);
    // Looping is the default: with the name alone the animation loops, and a second argument
    // decides otherwise.
    SetAnimation(i, state, Text(args, 0), 0, argc < 2 || VXGB(args, 1));
    result.AssignReal(1.0);
}

BUILTIN(F_AnimationSetExt)
{
    CInstance* i = nullptr;
    CSkeletonInstance* state = argc >= 2 ? StateOf(self, &i) : nullptr;
    if (!state) return result.AssignReal(-1.0);
    // Here the loop flag is the third argument, and it is again true when left out.
    SetAnimation(i, state, Text(args, 0), Track(args, 1), argc < 3 || VXGB(args, 2));
    result.AssignReal(1.0);
}

BUILTIN(F_AnimationGet)
{
    CSkeletonInstance* state = StateOf(self);
    // One function serves two names: with exactly one argument that is the track, as in
    // skeleton_animation_get_ext, and otherwise track 0 is read. A caller without state gets an
    // empty string.
    RValue_SetString(&result, state ? state->GetAnimationName(argc == 1 ? Track(args, 0) : 0).c_str() : "");
}

BUILTIN(F_AnimationClear)
{
    if (CSkeletonInstance* state = argc >= 1 ? StateOf(self) : nullptr) state->ClearTrack(Track(args, 0));
    result.AssignReal(0.0);
}

BUILTIN(F_AnimationMix)
{
    CSkeletonInstance* state = argc >= 3 ? StateOf(self) : nullptr;
    if (!state) return result.AssignReal(-1.0);
    const float seconds = VXGF(args, 2);
    // A mix time that is NaN or infinite is replaced by 0 before it reaches the state.
    state->SetMix(Text(args, 0).c_str(), Text(args, 1).c_str(), std::isfinite(seconds) ? seconds : 0.0f);
    result.AssignReal(1.0);
}

BUILTIN(F_AnimationGetFrame)
{
    CSkeletonInstance* state = argc >= 1 ? StateOf(self) : nullptr;
    // Frames are counted at the game rate, the same rate F_AnimationSetFrame passes, so a frame
    // read here can be handed back there.
    result.AssignReal(state ? double(state->GetAnimationFrame(Track(args, 0), Skeleton_GameRate())) : -1.0);
}

BUILTIN(F_AnimationSetFrame)
{
    if (CSkeletonInstance* state = argc >= 2 ? StateOf(self) : nullptr)
        state->SetAnimationFrame(Track(args, 0), VXGF(args, 1), Skeleton_GameRate());
    result.AssignReal(0.0);
}

// The track's length in whole frames at the game rate.
int32_t TrackFrames(CSkeletonInstance* state, int32_t track)
{
    const double rate = Skeleton_GameRate();
    // Written as a negation so that a NaN rate is caught as well as 0, before the division below.
    if (!(rate > 0)) return 0;
    // The first argument is the length of one frame in seconds, for instance 1/60 at a rate of 60.
    const float frames = state->GetAnimationFrameCount(1.0 / rate, track);
    // A count of 45.9 gives 45 and one of 0.7 gives 0. Both position builtins take 0 to mean there
    // is nothing to measure against.
    return frames > 0 && frames < 2147483647.0f ? int32_t(frames) : 0;
}

BUILTIN(F_AnimationGetPosition)
{
    CSkeletonInstance* state = argc >= 1 ? StateOf(self) : nullptr;
    const int32_t track = argc >= 1 ? Track(args, 0) : -1;
    const int32_t n = state ? TrackFrames(state, track) : 0;
    // A count of 0 covers a missing state as well as a track without a whole frame, and it must
    // not reach the division below.
    if (n == 0) return result.AssignReal(-1.0);
    const double frame = std::trunc(double(state->GetAnimationFrame(track, Skeleton_GameRate())));
    // Whole frames over the length: frame 45.8 of 60 becomes 45 / 60 = 0.75. A frame past the end
    // is held at 1.
    result.AssignReal(std::clamp(frame / double(n), 0.0, 1.0));
}

BUILTIN(F_AnimationSetPosition)
{
    // The answer is 0 whether or not the position is applied.
    result.AssignReal(0.0);
    CSkeletonInstance* state = argc >= 2 ? StateOf(self) : nullptr;
    if (!state) return;
    double position = VXGR(args, 1);
    if (!std::isfinite(position)) return;
    // Wraps the position into one pass of the animation: 1.25 becomes 0.25, -0.25 becomes 0.75,
    // and exactly 1 becomes 0, the first frame.
    position -= std::trunc(position);
    if (position < 0) position += 1;
    const int32_t track = Track(args, 0);
    const int32_t n = TrackFrames(state, track);
    if (n == 0) return;
    // With 60 frames, 0.75 gives frame 45. The upper bound matters for a tiny negative position,
    // where adding 1 rounds to exactly 1 and would otherwise give frame 60 instead of 59.
    const double frame = std::clamp(std::trunc(double(n) * position), 0.0, double(n - 1));
    state->SetAnimationFrame(track, float(frame), Skeleton_GameRate());
}

BUILTIN(F_AnimationIsFinished)
{
    CSkeletonInstance* state = argc >= 1 ? StateOf(self) : nullptr;
    // A caller without state gets false here, not -1 as in the numeric getters.
    result.AssignBool(state && state->IsTrackFinished(Track(args, 0)));
}

BUILTIN(F_AnimationIsLooping)
{
    CSkeletonInstance* state = argc >= 1 ? StateOf(self) : nullptr;
    result.AssignBool(state && state->IsTrackLooping(Track(args, 0)));
}

// The animation's duration in seconds, or -1 with the warning.
double Duration(CInstance* i, const std::string& name)
{
    // The search runs over the sprite's data, so the animation need not be playing on any track.
    // The instance must be valid, which callers ensure by getting a state first.
    const skel::SkeletonData* data = DataOf(i);
    const skel::Animation* animation = data ? data->FindAnimation(name) : nullptr;
    if (!animation) {
        MainConsole.Output("WARNING: Could not find animation \"%s\"\n", name.c_str());
        // Negative so that callers can tell a missing animation from one of zero length.
        return -1;
    }
    return double(animation->duration);
}

BUILTIN(F_AnimationGetDuration)
{
    CInstance* i = nullptr;
    // The && evaluates StateOf first, which fills in i before Duration reads it.
    const double seconds = argc >= 1 && StateOf(self, &i) ? Duration(i, Text(args, 0)) : 0.0;
    // The -1 of a missing animation becomes 0, the same answer as without a state.
    result.AssignReal(seconds < 0 ? 0.0 : seconds);
}

BUILTIN(F_AnimationGetFrames)
{
    CInstance* i = nullptr;
    const double seconds = argc >= 1 && StateOf(self, &i) ? Duration(i, Text(args, 0)) : 0.0;
    // Adding 0.5 before the truncation below rounds to the nearest frame: at a rate of 60, 0.51
    // seconds is 30.6, then 31.1, so 31. TrackFrames truncates without this step.
    const double frames = seconds < 0 ? 0.0 : Skeleton_GameRate() * seconds + 0.5;
    // NaN, infinite and too large counts answer 0.
    result.AssignReal(std::isfinite(frames) && frames < 2147483647.0 ? std::trunc(frames) : 0.0);
}

BUILTIN(F_AnimationGetEventFrames)
{
    std::vector<double> frames;
    CSkeletonInstance* state = argc >= 2 ? StateOf(self) : nullptr;
    // No state, a failed lookup and an empty list all end as an array holding just -1, so the
    // script can index element 0 in every case.
    if (!state || !state->GetEventFrames(Text(args, 0).c_str(), Text(args, 1).c_str(), Skeleton_GameRate(), &frames) ||
        frames.empty())
        frames.assign(1, -1.0);
    SetArray(result, frames);
}

// A name selects one of the data's skins (1); a skin made by
// skeleton_skin_create is shown as it is (-1).
BUILTIN(F_SkinSet)
{
    result.AssignReal(-1.0);
    CSkeletonInstance* state = argc >= 1 ? StateOf(self) : nullptr;
    if (!state) return;
    // The skin object is tried first, as it is a valid argument that the string test below would
    // turn away.
    if (CSkeletonSkin* skin = SkeletonSkin_From(&args[0])) {
        state->SetCustomSkin(skin);
        return;
    }
    if (args[0].Kind() != VALUE_STRING) return;
    const std::string name = Text(args, 0);
    // An empty name goes on as null, as in SetAnimation. The 1 below is given without a check that
    // the skin was found.
    state->SetSkin(name.empty() ? nullptr : name.c_str());
    result.AssignReal(1.0);
}

BUILTIN(F_SkinGet)
{
    CSkeletonInstance* state = StateOf(self);
    RValue_SetString(&result, state ? state->GetSkinName().c_str() : "");
}

// Makes the custom attachment; a duplicate name without `replace` is a
// runtime error. 1 when made, -1 otherwise.
double AddCustom(CSkeletonInstance* state, const SkeletonAttachmentSource& source, bool replace)
{
    switch (state->AddAttachmentFromSprite(source, replace)) {
    case CSkeletonInstance::CustomResult::Added: return 1;
    case CSkeletonInstance::CustomResult::Duplicate:
        Error_Raise("Custom attachment with name '%s' already exists", source.name.c_str());
        return -1;
    // A source the state refuses as not valid gives -1 without a message from here, unlike a
    // duplicate.
    case CSkeletonInstance::CustomResult::NotValid: break;
    }
    return -1;
}

// A sprite index first makes a custom attachment named after the sprite
// (frame 0, its origin as the offset) unless one of that name exists; an
// index that names no sprite clears the slot's attachment.
BUILTIN(F_AttachmentSet)
{
    result.AssignReal(-1.0);
    CSkeletonInstance* state = argc >= 2 ? StateOf(self) : nullptr;
    if (!state) return;
    const std::string slot = Text(args, 0);
    if (args[1].Kind() == VALUE_STRING) {
        const std::string name = Text(args, 1);
        state->SetAttachment(slot.c_str(), name.c_str());
    } else if (const CSprite* sprite = Sprite_Data(VXGI32(args, 1))) {
        SkeletonAttachmentSource source;
        source.name = sprite->name ? sprite->name : "";
        source.sprite = VXGI32(args, 1);
        source.x = float(sprite->xorigin);
        source.y = float(sprite->yorigin);
        // The lookup comes first, so AddCustom runs only for a name it did not find, and repeated
        // calls reuse the attachment. If none can be made, the slot keeps what it was showing.
        if (state->FindAttachment(slot.c_str(), source.name.c_str(), true) || AddCustom(state, source, false) == 1)
            state->SetAttachment(slot.c_str(), source.name.c_str(), true);
    } else {
        state->SetAttachment(slot.c_str(), nullptr);
    }
    // Reached from all three branches, so 1 says the caller had a state, not that the slot or the
    // name was found.
    result.AssignReal(1.0);
}

// skeleton_attachment_create and its kin: name, sprite, frame, x, y,
// xscale, yscale, angle[, colour, alpha].
template <bool Colour, bool Replace>
void AttachmentCreate(RValue& result, VXObjectBase* self, int argc, RValue* args)
{
    result.AssignReal(-1.0);
    // The colour variants need ten arguments and the plain ones eight. The reads just below have
    // their own argc tests because they run before a short call is turned away.
    CSkeletonInstance* state = argc >= (Colour ? 10 : 8) ? StateOf(self) : nullptr;
    const int32_t spriteIndex = argc >= 2 ? VXGI32(args, 1) : -1;
    const CSprite* sprite = Sprite_Data(spriteIndex);
    const double frame = argc >= 3 ? VXGR(args, 2) : -1;
    // The negated comparison turns away NaN along with negative frames, which the cast further
    // down relies on.
    if (!state || !sprite || !(frame >= 0)) return;
    if (sprite->kind != SPRITE_KIND_BITMAP) {
        MainConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                           sprite->name ? sprite->name : "");
        return;
    }
    SkeletonAttachmentSource source;
    source.name = Text(args, 0);
    source.sprite = spriteIndex;
    // Frames beyond the int32_t range, infinity included, are held at INT32_MAX, since casting
    // them would be undefined.
    source.frame = frame < 2147483647.0 ? int32_t(frame) : INT32_MAX;
    source.x = VXGF(args, 3);
    source.y = VXGF(args, 4);
    source.xscale = VXGF(args, 5);
    source.yscale = VXGF(args, 6);
    source.angle = VXGF(args, 7);
    if (Colour) {
        // Keeps the low 24 bits for the colour, while opacity travels separately as alpha.
        source.colour = VXGU32(args, 8) & 0xFFFFFF;
        source.alpha = VXGF(args, 9);
    }
    // Each value is mended on its own: an infinite xscale becomes 0 and leaves the other values as
    // given.
    for (float* v : {&source.x, &source.y, &source.xscale, &source.yscale, &source.angle, &source.alpha})
        if (!std::isfinite(*v)) *v = 0;
    result.AssignReal(AddCustom(state, source, Replace));
}

BUILTIN(F_AttachmentCreate) { AttachmentCreate<false, false>(result, self, argc, args); }
BUILTIN(F_AttachmentCreateColour) { AttachmentCreate<true, false>(result, self, argc, args); }
BUILTIN(F_AttachmentReplace) { AttachmentCreate<false, true>(result, self, argc, args); }
BUILTIN(F_AttachmentReplaceColour) { AttachmentCreate<true, true>(result, self, argc, args); }

BUILTIN(F_AttachmentGet)
{
    CSkeletonInstance* state = argc >= 1 ? StateOf(self) : nullptr;
    RValue_SetString(&result, state ? state->GetAttachmentName(Text(args, 0).c_str()).c_str() : "");
}

// Whether some slot can show an attachment of that name.
BUILTIN(F_AttachmentExists)
{
    CInstance* i = nullptr;
    CSkeletonInstance* state = argc >= 1 ? StateOf(self, &i) : nullptr;
    const skel::SkeletonData* data = state ? DataOf(i) : nullptr;
    // Without skeleton data result stays as it came in and is not set to false.
    if (!data) return;
    const std::string name = Text(args, 0);
    bool found = false;
    // Attachments are looked up per slot, so the slots are tried in turn. Once one matches, the ||
    // skips the remaining lookups.
    for (const skel::SlotData& slot : data->slots)
        found = found || state->FindAttachment(slot.name.c_str(), name.c_str());
    result.AssignBool(found);
}

BUILTIN(F_AttachmentDestroy)
{
    CSkeletonInstance* state = argc >= 1 ? StateOf(self) : nullptr;
    // A missing state and a successful removal both leave quietly. Only a name that could not be
    // destroyed is logged, and result is not written in any of these cases.
    if (!state || state->DestroyCustomAttachment(Text(args, 0))) return;
    MainConsole.Output("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n",
                       Text(args, 0).c_str());
}

BUILTIN(F_SlotColourSet)
{
    CSkeletonInstance* state = argc >= 3 ? StateOf(self) : nullptr;
    // From here on the answer is 1 whenever a state exists. Whether the slot name matches is not
    // reported to the script.
    if (!state) return result.AssignReal(-1.0);
    const std::string slot = Text(args, 0);
    state->SetSlotColour(slot.c_str(), VXGU32(args, 1));
    state->SetSlotAlpha(slot.c_str(), VXGF(args, 2));
    result.AssignReal(1.0);
}

BUILTIN(F_SlotColourGet)
{
    CSkeletonInstance* state = argc >= 1 ? StateOf(self) : nullptr;
    result.AssignReal(state ? double(state->GetSlotColour(Text(args, 0).c_str())) : -1.0);
}

BUILTIN(F_SlotAlphaGet)
{
    CSkeletonInstance* state = argc >= 1 ? StateOf(self) : nullptr;
    result.AssignReal(state ? double(state->GetSlotAlpha(Text(args, 0).c_str())) : -1.0);
}

BUILTIN(F_SlotDataInstance)
{
    result.AssignReal(-1.0);
    CInstance* i = nullptr;
    CSkeletonInstance* state = argc >= 1 ? StateOf(self, &i) : nullptr;
    if (!state) return;
    CDS_List* list = DsList_GetChecked(VXGI32(args, 0));
    if (!list) return;
    const skel::SkeletonData* data = DataOf(i);
    // These are the slots of the caller's live skeleton, so the attachment is the one shown now.
    // The bone name comes from the setup data, through the index kept in the slot's data.
    for (const skel::Slot& slot : state->Skeleton().slots) {
        const std::string& bone = data->bones[size_t(slot.data->bone)].name;
        const char* attachment = slot.attachment ? slot.attachment->name.c_str() : "(none)";
        // Three entries, each a key, a number and a string, with the string as the value and the
        // number left at 0. A new map is made for every slot on every call, and none is destroyed
        // here.
        const int32_t map =
            CreateDsMap(3, "name", 0.0, slot.data->name.c_str(), "bone", 0.0, bone.c_str(), "attachment", 0.0, attachment);
        RValue value = RValue_Undefined();
        value.InitReal(double(map));
        // Appended after what the list already holds. F_FindSlot, by contrast, clears its list
        // first.
        list->Add(&value);
    }
    result.AssignReal(1.0);
}

BUILTIN(F_CollisionDrawSet)
{
    CSkeletonInstance* state = argc >= 1 ? StateOf(self) : nullptr;
    if (!state) return result.AssignReal(-1.0);
    state->drawCollision = VXGB(args, 0);
    result.AssignReal(1.0);
}

// The slots under a room point in the caller's pose, topmost first.
BUILTIN(F_FindSlot)
{
    result.AssignReal(-1.0);
    if (argc < 3) return;
    CInstance* i = nullptr;
    CSkeletonInstance* state = StateOf(self, &i);
    CDS_List* list = DsList_GetChecked(VXGI32(args, 2));
    if (!list) return;
    // Cleared before the state is tested, so a caller without one gets an empty list and not the
    // slots of an earlier call.
    list->Clear();
    if (!state) return;
    // The hit test below works on the pose, so the pose is brought up to date first.
    Instance_UpdateSkeleton(i);
    // The update may have replaced or dropped the skeleton, and the pointer taken before it must
    // then not be used.
    if (i->skeleton != state) return;
    for (const std::string& name : state->FindSlotsAt(VXGF(args, 0), VXGF(args, 1))) {
        RValue value = RValue_Undefined();
        RValue_InitString(&value, name.c_str());
        list->Add(&value);
        // Gives up the reference that RValue_InitString took for this local value, once the list
        // has been given it.
        RValue_ReleaseRefs(&value);
    }
    result.AssignReal(1.0);
}

// ---- Bones: maps of reals.

RValue KeyOf(const char* key)
{
    // The returned key holds a string reference, which the caller must release after the lookup,
    // as MapReal does.
    RValue k = RValue_Undefined();
    RValue_InitString(&k, key);
    return k;
}

// A number under the key (anything else is ignored); null when missing.
const float* MapReal(CDS_Map* map, const char* key, float* storage)
{
    RValue k = KeyOf(key);
    const DsMapEntry* e = map->Find(&k);
    RValue_ReleaseRefs(&k);
    // Null tells the caller to leave its field as it is, which is how a map can change just some
    // of a bone's values.
    if (!e) return nullptr;
    const uint32_t kind = e->value.Kind();
    // Strings are not parsed, so the text "12" counts as no number.
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) return nullptr;
    *storage = float(RValue_ToReal(&e->value));
    // NaN and infinity count as missing too. The storage has been written by then, so callers must
    // go by the returned pointer and not by the stored value.
    return std::isfinite(*storage) ? storage : nullptr;
}

// What the bone builtins work on, filled in by BoneArgs. The bone is an index into the data's
// bones, and the map belongs to the ds tables and is only borrowed. Unless BoneArgs answers 1,
// some of these may still be null or -1.
struct BoneCall {
    CInstance* instance = nullptr;
    CSkeletonInstance* state = nullptr;
    int32_t bone = -1;
    CDS_Map* map = nullptr;
};

// -1 without state; 0 when the bone or the map is missing.
double BoneArgs(VXObjectBase* self, int argc, RValue* args, BoneCall* call)
{
    call->state = argc >= 2 ? StateOf(self, &call->instance) : nullptr;
    if (!call->state) return -1;
    const skel::SkeletonData* data = DataOf(call->instance);
    call->bone = data ? data->FindBone(Text(args, 0)) : -1;
    call->map = DsMap_GetByIndex(VXGI32(args, 1));
    return call->bone >= 0 && call->map ? 1 : 0;
}

BUILTIN(F_BoneDataGet)
{
    BoneCall c;
    const double answer = BoneArgs(self, argc, args, &c);
    result.AssignReal(answer);
    if (answer != 1) return;
    const skel::BoneData& b = DataOf(c.instance)->bones[size_t(c.bone)];
    // A root bone has a negative parent index and gets an empty "parent" entry. F_BoneStateGet
    // leaves the key out instead.
    const std::string parent = b.parent >= 0 ? DataOf(c.instance)->bones[size_t(b.parent)].name : "";
    // Held until the end of the function, so that code taking the same lock cannot see the map
    // cleared but only half filled.
    DsMutexGuard lock;
    // Keys the script had put in the map itself are lost as well.
    c.map->Clear();
    const struct {
        const char* key;
        float value;
    } values[] = {{"length", b.length}, {"x", b.x},          {"y", b.y},
                  {"angle", b.rotation}, {"xscale", b.scaleX}, {"yscale", b.scaleY}};
    for (const auto& v : values) c.map->AddNamed(v.key, double(v.value), nullptr);
    c.map->AddNamed("parent", 0.0, parent.c_str());
}

// The setup data is the sprite's: every instance of the sprite sees the
// change from its next pose.
BUILTIN(F_BoneDataSet)
{
    BoneCall c;
    const double answer = BoneArgs(self, argc, args, &c);
    result.AssignReal(answer);
    if (answer != 1) return;
    // DataOf hands the data out as const, and the cast lifts that for this one bone.
    auto& b = const_cast<skel::BoneData&>(DataOf(c.instance)->bones[size_t(c.bone)]);
    DsMutexGuard lock;
    // One variable can serve all the keys because each value is copied into the bone before the
    // next lookup. A key that is missing or holds no usable number leaves its field alone.
    float v = 0;
    if (MapReal(c.map, "length", &v)) b.length = v;
    if (MapReal(c.map, "x", &v)) b.x = v;
    if (MapReal(c.map, "y", &v)) b.y = v;
    if (MapReal(c.map, "angle", &v)) b.rotation = v;
    if (MapReal(c.map, "xscale", &v)) b.scaleX = v;
    if (MapReal(c.map, "yscale", &v)) b.scaleY = v;
    // Flags only the caller's own state, although the bone just changed is shared.
    c.state->dirty = true;
}

BUILTIN(F_BoneStateGet)
{
    BoneCall c;
    const double answer = BoneArgs(self, argc, args, &c);
    result.AssignReal(answer);
    if (answer != 1) return;
    CSkeletonInstance::BoneState b;
    // The state is read before the map is cleared, so a failed read leaves the map's contents
    // untouched.
    if (!c.state->GetBoneState(DataOf(c.instance)->bones[size_t(c.bone)].name.c_str(), &b)) return;
    DsMutexGuard lock;
    c.map->Clear();
    const struct {
        const char* key;
        float value;
    } values[] = {{"x", b.x},
                  {"y", b.y},
                  {"angle", b.angle},
                  {"xscale", b.xscale},
                  {"yscale", b.yscale},
                  {"worldX", b.worldX},
                  {"worldY", b.worldY},
                  {"worldAngleX", b.worldAngleX},
                  {"worldAngleY", b.worldAngleY},
                  {"worldScaleX", b.worldScaleX},
                  {"worldScaleY", b.worldScaleY},
                  {"appliedAngle", b.appliedAngle}};
    for (const auto& v : values) c.map->AddNamed(v.key, double(v.value), nullptr);
    // The map was cleared above, so a bone without a parent has no "parent" key at all.
    if (!b.parent.empty()) c.map->AddNamed("parent", 0.0, b.parent.c_str());
}

BUILTIN(F_BoneStateSet)
{
    BoneCall c;
    const double answer = BoneArgs(self, argc, args, &c);
    result.AssignReal(answer);
    if (answer != 1) return;
    // One variable per key, unlike in F_BoneDataSet, because the change keeps pointers to them.
    // They must stay in scope until SetBoneState has run, and a shared one would give every field
    // the last value read.
    float angle, xscale, yscale, x, y, worldX, worldY;
    CSkeletonInstance::BoneChange change;
    {
        // The inner scope drops the lock once the values are read, so SetBoneState runs without
        // it.
        DsMutexGuard lock;
        change.angle = MapReal(c.map, "angle", &angle);
        change.xscale = MapReal(c.map, "xscale", &xscale);
        change.yscale = MapReal(c.map, "yscale", &yscale);
        change.x = MapReal(c.map, "x", &x);
        change.y = MapReal(c.map, "y", &y);
        change.worldX = MapReal(c.map, "worldX", &worldX);
        change.worldY = MapReal(c.map, "worldY", &worldY);
    }
    c.state->SetBoneState(DataOf(c.instance)->bones[size_t(c.bone)].name.c_str(), change);
}

// ---- Bounds.

BUILTIN(F_GetNumBounds)
{
    CSkeletonInstance* state = StateOf(self);
    if (!state) return result.AssignReal(0.0);
    // Brings the bounds up to date with the skeleton before they are counted.
    state->UpdateBounds();
    result.AssignReal(double(state->Bounds().Count()));
}

BUILTIN(F_GetMinMaxState)
{
    float box[4] = {0, 0, 0, 0};
    if (CSkeletonInstance* state = StateOf(self)) {
        state->UpdateBounds();
        // Zeroed again on failure, so that nothing half written reaches the script. A caller
        // without state also gets four zeros.
        if (!state->GetMinMax(&box[0], &box[1], &box[2], &box[3])) box[0] = box[1] = box[2] = box[3] = 0;
    }
    SetArray(result, {box[0], box[1], box[2], box[3]});
}

BUILTIN(F_GetBoundsState)
{
    CSkeletonInstance* state = argc >= 1 ? StateOf(self) : nullptr;
    if (state) state->UpdateBounds();
    const double n = argc >= 1 ? VXGR(args, 0) : -1;
    // The index is checked as a double, which keeps the later cast to size_t in range. NaN fails
    // the negated test, and 1.7 with two polygons passes and selects polygon 1.
    if (!state || !(n >= 0) || n >= double(state->Bounds().Count())) {
        RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
        // Keeps the two leading elements even on failure, so a script can still read an empty name
        // from element 1.
        RefArray_SetLength(array, 2);
        RValue_SetString(array->ElementAt(1), "");
        return;
    }
    const skel::BoundsPolygon& polygon = state->Bounds().Polygon(size_t(n));
    // Vertices lie flat as x, y pairs. Four points are 8 floats and give an array of 10: the count
    // 4, the attachment's name, then the 8 coordinates.
    const int32_t points = int32_t(polygon.vertices.size() / 2);
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    RefArray_SetLength(array, 2 + 2 * points);
    array->ElementAt(0)->val = double(points);
    RValue_SetString(array->ElementAt(1), polygon.attachment ? polygon.attachment->name.c_str() : "");
    for (int32_t i = 0; i < 2 * points; ++i) array->ElementAt(2 + i)->val = double(polygon.vertices[size_t(i)]);
}

// ---- Drawing.

// draw_skeleton: the caller's own state when the sprite is its sprite.
BUILTIN(F_DrawSkeleton)
{
    // The four draw builtins answer -1 whether or not they draw anything.
    result.AssignReal(-1.0);
    if (argc < 11) return;
    const int32_t sprite = VXGI32(args, 0);
    // Held in locals so that the c_str() pointers passed below stay valid for the whole draw call.
    const std::string animation = Text(args, 1), skin = Text(args, 2);
    CInstance* i = Instance_Cast(self);
    // With another sprite the caller's state does not fit the skeleton being drawn, so null is
    // passed on instead.
    if (i && i->spriteIndex != sprite) i = nullptr;
    SkeletonDraw_Animation(sprite, animation.c_str(), skin.c_str(), VXGF(args, 3), VXGF(args, 4), VXGF(args, 5),
                           VXGF(args, 6), VXGF(args, 7), VXGF(args, 8), VXGU32(args, 9), VXGF(args, 10), i);
}

BUILTIN(F_DrawTime)
{
    result.AssignReal(-1.0);
    if (argc < 11) return;
    const std::string animation = Text(args, 1), skin = Text(args, 2);
    SkeletonDraw_AtTime(VXGI32(args, 0), animation.c_str(), skin.c_str(), VXGF(args, 3), VXGF(args, 4),
                        VXGF(args, 5), VXGF(args, 6), VXGF(args, 7), VXGF(args, 8), VXGU32(args, 9), VXGF(args, 10));
}

BUILTIN(F_DrawCollision)
{
    result.AssignReal(-1.0);
    if (argc < 9) return;
    const std::string animation = Text(args, 1);
    SkeletonDraw_Collision(VXGI32(args, 0), animation.c_str(), VXGF(args, 2), VXGF(args, 3), VXGF(args, 4),
                           VXGF(args, 5), VXGF(args, 6), VXGF(args, 7), VXGU32(args, 8));
}

BUILTIN(F_DrawInstance)
{
    result.AssignReal(-1.0);
    if (argc < 1) return;
    const int32_t id = VXGI32(args, 0);
    CInstance* i = CInstance_Find(id);
    if (!i) {
        MainConsole.Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    // GetSkeleton may make the state on demand here. A call with fewer than eleven arguments ends
    // in the same message as an instance without a skeleton.
    if (!i->GetSkeleton() || argc < 11) {
        MainConsole.Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    const std::string animation = Text(args, 1), skin = Text(args, 2);
    SkeletonDraw_InstanceCopy(i, animation.c_str(), skin.c_str(), VXGF(args, 3), VXGF(args, 4), VXGF(args, 5),
                              VXGF(args, 6), VXGF(args, 7), VXGF(args, 8), VXGU32(args, 9), VXGF(args, 10));
}

#undef BUILTIN

}  // namespace

// Registers the builtins from one table and installs the skeleton drawing hook. Both spellings of
// colour share a function, as do the two animation getters. The argument count of a row goes to
// Function_Add and can be lower than what the function reads, as with the optional loop flag of
// skeleton_animation_set, so the functions test argc themselves.
void Function_Skeleton_Init()
{
    static const struct {
        const char* name;
        BuiltinFunction function;
        int args;
    } table[] = {
        {"skeleton_animation_set", F_AnimationSet, 1},
        {"skeleton_animation_set_ext", F_AnimationSetExt, 2},
        {"skeleton_animation_get", F_AnimationGet, 0},
        {"skeleton_animation_get_ext", F_AnimationGet, 1},
        {"skeleton_animation_clear", F_AnimationClear, 1},
        {"skeleton_animation_mix", F_AnimationMix, 3},
        {"skeleton_animation_get_frame", F_AnimationGetFrame, 1},
        {"skeleton_animation_set_frame", F_AnimationSetFrame, 2},
        {"skeleton_animation_get_position", F_AnimationGetPosition, 1},
        {"skeleton_animation_set_position", F_AnimationSetPosition, 2},
        {"skeleton_animation_is_finished", F_AnimationIsFinished, 1},
        {"skeleton_animation_is_looping", F_AnimationIsLooping, 1},
        {"skeleton_animation_get_duration", F_AnimationGetDuration, 1},
        {"skeleton_animation_get_frames", F_AnimationGetFrames, 1},
        {"skeleton_animation_get_event_frames", F_AnimationGetEventFrames, 2},
        {"skeleton_skin_set", F_SkinSet, 1},
        {"skeleton_skin_get", F_SkinGet, 0},
        {"skeleton_skin_create", F_SkinCreate, 2},
        {"skeleton_attachment_set", F_AttachmentSet, 2},
        {"skeleton_attachment_get", F_AttachmentGet, 1},
        {"skeleton_attachment_exists", F_AttachmentExists, 1},
        {"skeleton_attachment_create", F_AttachmentCreate, 8},
        {"skeleton_attachment_create_colour", F_AttachmentCreateColour, 10},
        {"skeleton_attachment_create_color", F_AttachmentCreateColour, 10},
        {"skeleton_attachment_replace", F_AttachmentReplace, 8},
        {"skeleton_attachment_replace_colour", F_AttachmentReplaceColour, 10},
        {"skeleton_attachment_replace_color", F_AttachmentReplaceColour, 10},
        {"skeleton_attachment_destroy", F_AttachmentDestroy, 1},
        {"skeleton_slot_colour_set", F_SlotColourSet, 3},
        {"skeleton_slot_color_set", F_SlotColourSet, 3},
        {"skeleton_slot_colour_get", F_SlotColourGet, 1},
        {"skeleton_slot_color_get", F_SlotColourGet, 1},
        {"skeleton_slot_alpha_get", F_SlotAlphaGet, 1},
        {"skeleton_slot_data_instance", F_SlotDataInstance, 1},
        {"skeleton_collision_draw_set", F_CollisionDrawSet, 1},
        {"skeleton_find_slot", F_FindSlot, 3},
        {"skeleton_bone_data_get", F_BoneDataGet, 2},
        {"skeleton_bone_data_set", F_BoneDataSet, 2},
        {"skeleton_bone_state_get", F_BoneStateGet, 2},
        {"skeleton_bone_state_set", F_BoneStateSet, 2},
        {"skeleton_get_num_bounds", F_GetNumBounds, 0},
        {"skeleton_get_minmax", F_GetMinMaxState, 0},
        {"skeleton_get_bounds", F_GetBoundsState, 1},
        {"skeleton_animation_list", F_AnimationList, 2},
        {"skeleton_skin_list", F_SkinList, 2},
        {"skeleton_bone_list", F_BoneList, 2},
        {"skeleton_slot_list", F_SlotList, 2},
        {"skeleton_slot_data", F_SlotData, 2},
        {"draw_skeleton", F_DrawSkeleton, 11},
        {"draw_skeleton_time", F_DrawTime, 11},
        {"draw_skeleton_collision", F_DrawCollision, 9},
        {"draw_skeleton_instance", F_DrawInstance, 4},
    };
    // The table's size over the size of one row is the number of rows. Adding or removing a
    // builtin stops the build until this number is changed to match.
    static_assert(sizeof table / sizeof table[0] == 52);
    for (const auto& b : table) Function_Add(b.name, b.function, b.args, 0);
    SkeletonDraw_InstallHook();
}
