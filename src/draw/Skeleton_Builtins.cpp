// The skeleton builtins. The sprite-data lists read the skeleton sprite's
// data and draw_skeleton draws a pose of it. Instances have no skeleton
// state yet, so each instance builtin reads what it must (so that argument
// type errors are still raised) and gives the value the builtin gives
// without state.
#include "draw/Skeleton_Builtins.h"

#include <cstdint>
#include <string>

#include "host/Console.h"
#include "host/Error.h"
#include "instance/CInstance.h"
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

#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

BUILTIN(F_Zero) { result.AssignReal(0.0); }
BUILTIN(F_MinusOne) { result.AssignReal(-1.0); }
BUILTIN(F_False) { result.AssignBool(false); }
BUILTIN(F_EmptyText) { RValue_SetString(&result, ""); }
BUILTIN(F_Undefined) {}

BUILTIN(F_EventFrames)
{
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    RefArray_SetLength(array, 1);
    array->ElementAt(0)->val = -1.0;
}

BUILTIN(F_GetMinMax)
{
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    RefArray_SetLength(array, 4);
}

BUILTIN(F_GetBounds)
{
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    RefArray_SetLength(array, 2);
    RValue_SetString(array->ElementAt(1), "");
}

// The names are checked even without state: their type errors are the
// builtin's own.
BUILTIN(F_SkinCreate)
{
    if (argc < 2) return;
    if (args[1].Kind() != VALUE_ARRAY) {
        Error_Raise("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", RValue_KindName(&args[1]));
        return;
    }
    const int32_t length = args[1].arr ? args[1].arr->length : 0;
    for (int32_t i = 0; i < length; ++i) {
        const RValue* element = args[1].arr->ElementAt(i);
        if (element->Kind() != VALUE_STRING)
            Error_Raise("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i,
                        RValue_KindName(element));
    }
}

// The sprite-data lists: a sprite that is not a skeleton sprite raises the
// builtin's message; a skeleton sprite without data appends nothing.
template <const char* const* Message>
void SpriteList(RValue& result, int argc, RValue* args, void (CSkeletonSprite::*list)(CDS_List*) const,
                double answer)
{
    result.AssignReal(-1.0);
    if (argc < 2) return;
    const CSprite* sprite = Sprite_Data(VXGI32(args, 0));
    if (!sprite || sprite->kind != SPRITE_KIND_SKELETON) {
        Error_Raise("%s", *Message);
        return;
    }
    CDS_List* target = DsList_GetChecked(VXGI32(args, 1));
    if (!target) return;
    if (const CSkeletonSprite* skeleton = Sprite_Skeleton(sprite)) (skeleton->*list)(target);
    result.AssignReal(answer);
}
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

// draw_skeleton: instances hold no skeleton state yet, so every call poses
// a state of its own (the animation by name, the first for ""; the skin by
// name, the default for "").
BUILTIN(F_DrawSkeleton)
{
    result.AssignReal(-1.0);
    if (argc < 11) return;
    const std::string animation = VXGS(args, 1), skin = VXGS(args, 2);
    SkeletonDraw_Animation(VXGI32(args, 0), animation.c_str(), skin.c_str(), VXGF(args, 3), VXGF(args, 4),
                           VXGF(args, 5), VXGF(args, 6), VXGF(args, 7), VXGF(args, 8), uint32_t(VXGI32(args, 9)),
                           VXGF(args, 10));
}

BUILTIN(F_DrawInstance)
{
    result.AssignReal(-1.0);
    if (argc < 1) return;
    const int32_t id = VXGI32(args, 0);
    if (!CInstance_Find(id)) MainConsole.Output("skeleton_draw_instance: could not find specified instance %d\n", id);
    else MainConsole.Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
}

#undef BUILTIN

}  // namespace

void Function_Skeleton_Init()
{
    static const struct {
        const char* name;
        BuiltinFunction function;
        int args;
    } table[] = {
        {"skeleton_animation_set", F_Zero, 1},
        {"skeleton_animation_set_ext", F_MinusOne, 2},
        {"skeleton_animation_get", F_EmptyText, 0},
        {"skeleton_animation_get_ext", F_EmptyText, 1},
        {"skeleton_animation_clear", F_Zero, 1},
        {"skeleton_animation_mix", F_MinusOne, 3},
        {"skeleton_animation_get_frame", F_MinusOne, 1},
        {"skeleton_animation_set_frame", F_Zero, 2},
        {"skeleton_animation_get_position", F_MinusOne, 1},
        {"skeleton_animation_set_position", F_Zero, 2},
        {"skeleton_animation_is_finished", F_False, 1},
        {"skeleton_animation_is_looping", F_False, 1},
        {"skeleton_animation_get_duration", F_Zero, 1},
        {"skeleton_animation_get_frames", F_Zero, 1},
        {"skeleton_animation_get_event_frames", F_EventFrames, 2},
        {"skeleton_skin_set", F_MinusOne, 1},
        {"skeleton_skin_get", F_EmptyText, 0},
        {"skeleton_skin_create", F_SkinCreate, 2},
        {"skeleton_attachment_set", F_MinusOne, 2},
        {"skeleton_attachment_get", F_EmptyText, 1},
        {"skeleton_attachment_exists", F_Undefined, 1},
        {"skeleton_attachment_create", F_MinusOne, 8},
        {"skeleton_attachment_create_colour", F_MinusOne, 10},
        {"skeleton_attachment_create_color", F_MinusOne, 10},
        {"skeleton_attachment_replace", F_MinusOne, 8},
        {"skeleton_attachment_replace_colour", F_MinusOne, 10},
        {"skeleton_attachment_replace_color", F_MinusOne, 10},
        {"skeleton_attachment_destroy", F_Undefined, 1},
        {"skeleton_slot_colour_set", F_MinusOne, 3},
        {"skeleton_slot_color_set", F_MinusOne, 3},
        {"skeleton_slot_colour_get", F_MinusOne, 1},
        {"skeleton_slot_color_get", F_MinusOne, 1},
        {"skeleton_slot_alpha_get", F_MinusOne, 1},
        {"skeleton_slot_data_instance", F_MinusOne, 1},
        {"skeleton_collision_draw_set", F_MinusOne, 1},
        {"skeleton_find_slot", F_MinusOne, 3},
        {"skeleton_bone_data_get", F_MinusOne, 2},
        {"skeleton_bone_data_set", F_MinusOne, 2},
        {"skeleton_bone_state_get", F_MinusOne, 2},
        {"skeleton_bone_state_set", F_MinusOne, 2},
        {"skeleton_get_num_bounds", F_Zero, 0},
        {"skeleton_get_minmax", F_GetMinMax, 0},
        {"skeleton_get_bounds", F_GetBounds, 1},
        {"skeleton_animation_list", F_AnimationList, 2},
        {"skeleton_skin_list", F_SkinList, 2},
        {"skeleton_bone_list", F_BoneList, 2},
        {"skeleton_slot_list", F_SlotList, 2},
        {"skeleton_slot_data", F_SlotData, 2},
        {"draw_skeleton", F_DrawSkeleton, 11},
        {"draw_skeleton_time", F_MinusOne, 11},
        {"draw_skeleton_collision", F_MinusOne, 9},
        {"draw_skeleton_instance", F_DrawInstance, 4},
    };
    static_assert(sizeof table / sizeof table[0] == 52);
    for (const auto& b : table) Function_Add(b.name, b.function, b.args, 0);
}
