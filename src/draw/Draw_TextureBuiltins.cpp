// Sprite and texture queries (Draw_TextureBuiltins.h). A texture handle is
// a number scripts got from us: a texture id, or an entry handle of the
// texture-page entry table. Every handle is resolved through the texture
// table or the entry table; one that names neither gives the "none" result
// (width 1, the default UVs) and is never taken for an address.
#include "draw/Draw_TextureBuiltins.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/Error.h"
#include "instance/CInstance.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/RValue.h"
#include "script/Script_Struct.h"
#include "script/VXObjectBase.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Keys.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Tracks.h"
#include "sprite/GR_Texture.h"
#include "sprite/Image_Decode.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_NineSlice.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"
#include "sprite/Texture_UVs.h"

namespace {

// Gives each builtin below the one signature that Function_Add takes, so the bodies can use
// result, self, argc and args by name. It is undefined again after the last of them.
#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

// Replaces whatever result held with an array of n reals. The old references go first, as
// overwriting the value would lose them; a caller passing a local must therefore have initialised
// it. With n of 0 the values pointer is not read and may be null.
void ArrayResult(RValue& result, const double* values, int32_t n)
{
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!array || !RefArray_SetLength(array, n)) return;
    for (int32_t i = 0; i < n; ++i) array->ElementAt(i)->InitReal(values[i]);
}

// Negative sub-images take floor(image_index) of the calling instance.
int32_t Subimage(VXObjectBase* self, int32_t sub)
{
    if (sub >= 0) return sub;
    const CInstance* i = Instance_Cast(self);
    // An image index of 2.7 gives frame 2 and -0.5 gives -1, so the answer can still be negative
    // and callers wrap it. A caller that is no instance gets frame 0.
    return i ? Real_ToInt32(std::floor(i->GetImageIndex()), 0) : 0;
}

// Shared lookup of argument 0 for the two frame queries. It can come back null after raising the
// error, so callers test the pointer and leave without setting a result.
const CSprite* TextureSprite(RValue* args)
{
    const CSprite* s = Sprite_Data(VXGI32(args, 0));
    if (!s) Error_Raise("Trying to get texture from non-existing sprite.");
    return s;
}

BUILTIN(F_SpriteGetTexture)
{
    if (argc < 2) return;
    const CSprite* s = TextureSprite(args);
    if (!s) return;
    if (s->kind != SPRITE_KIND_BITMAP) {
        // The result is written before the raise, so the script has -1 even when the raise returns
        // here. Kinds other than bitmap and vector get the skeleton message.
        result.AssignReal(-1);
        Error_Raise(s->kind == SPRITE_KIND_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                                  : "sprite_get_texture: not supported for skeleton based sprites");
        return;
    }
    result.AssignReal(double(s->GetFrameTexture(Subimage(self, VXGI32(args, 1)))));
}

BUILTIN(F_SpriteGetUVs)
{
    if (argc < 2) return;
    const CSprite* s = TextureSprite(args);
    if (!s) return;
    if (s->kind != SPRITE_KIND_BITMAP) {
        Error_Raise("sprite_get_uvs: not supported for vector sprites");
        return;
    }
    double uvs[8];
    // The defaults go in first and are what the script gets when the sprite has no frame list or
    // no frames.
    Texture_DefaultUVs(uvs);
    if (s->HasFrameList() && s->frameCount > 0) {
        // WrapFrame works from the sprite's own frame numbering; the modulo then keeps the index
        // inside the list should the two lengths differ. A wrapped frame 6 with four list entries
        // reads entry 2.
        const size_t n = size_t(s->WrapFrame(Subimage(self, VXGI32(args, 1)))) % s->frames.size();
        Texture_EntryUVs(s->frames[n], uvs);
    }
    ArrayResult(result, uvs, 8);
}

// Adds a value as a member and then gives up the local's reference, so the caller must not use the
// value afterwards. It also takes undefined, which lists the member without content.
void AddArray(VXObjectBase* object, const char* name, RValue* array)
{
    object->AddValue(name, array, 0);
    RValue_ReleaseRefs(array);
}

// The returned value owns a reference to the new struct, which the caller has to release once it
// is stored elsewhere.
RValue PlainStruct()
{
    RValue value = RValue_Undefined();
    Struct_Create(&value);
    JS_MakePlainObject(&value);
    return value;
}

// An array of one plain struct per entry, filled by `fill`.
template <class Fill>
RValue StructArray(int32_t count, Fill fill)
{
    RValue list = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&list);
    // A count of zero or less returns the array without entries rather than undefined, so a script
    // can still take its length.
    if (!array || count <= 0 || !RefArray_SetLength(array, count)) return list;
    for (int32_t i = 0; i < count; ++i) {
        RValue entry = PlainStruct();
        fill(i, RValue_AsObject(&entry));
        // The element gets its own reference before the local one is released; the other order
        // could free the struct just filled. The object pointer handed to fill is meant for the
        // duration of that call only.
        RValue_CopyInit(array->ElementAt(i), &entry);
        RValue_ReleaseRefs(&entry);
    }
    return list;
}

void AddFrames(VXObjectBase* info, const CSprite* s)
{
    // Run-time sprites whose frames are textures of their own have no page
    // entries: their frames are listed as whole textures of the sprite's
    // size.
    const int32_t count = s->HasFrameList() ? int32_t(s->frames.size()) : s->frameCount;
    RValue list = StructArray(count, [&](int32_t i, VXObjectBase* f) {
        TexturePageEntry whole;
        whole.sourceWidth = whole.targetWidth = whole.originalWidth = int16_t(s->width);
        whole.sourceHeight = whole.targetHeight = whole.originalHeight = int16_t(s->height);
        // A frame beyond the sprite's texture list reports texture -1. For a 64 by 32 sprite the
        // stand-alone entry gives w, crop_width and original_width as 64 and the three heights as
        // 32.
        whole.texturePage = size_t(i) < s->textures.size() ? s->textures[size_t(i)] : -1;
        const TexturePageEntry* e = s->HasFrameList() ? s->frames[size_t(i)] : &whole;
        // A null entry in the frame list falls back on the whole-texture description too, so each
        // listed frame has the full set of members.
        if (!e) e = &whole;
        // The source fields are the area on the texture page, the target fields the trimmed area
        // within the original image. On a page packed at half scale, a crop_width of 100 goes with
        // a w of 50.
        const std::pair<const char*, int32_t> fields[] = {
            {"x", e->sourceX},
            {"y", e->sourceY},
            {"w", e->sourceWidth},
            {"h", e->sourceHeight},
            {"x_offset", e->targetX},
            {"y_offset", e->targetY},
            {"crop_width", e->targetWidth},
            {"crop_height", e->targetHeight},
            {"original_width", e->originalWidth},
            {"original_height", e->originalHeight},
            {"texture", e->texturePage},
        };
        for (const auto& [name, value] : fields) f->AddInt(name, value, 0);
    });
    AddArray(info, "frames", &list);
}

// No names give an array without entries, not undefined.
RValue NameArray(const std::vector<std::string>& names)
{
    RValue list = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&list);
    if (array && !names.empty() && RefArray_SetLength(array, int32_t(names.size())))
        for (size_t i = 0; i < names.size(); ++i) RValue_SetString(array->ElementAt(int32_t(i)), names[i].c_str());
    return list;
}

// The skeleton members: atlas pages, names, bones and slots of the data.
void AddSkeleton(VXObjectBase* info, const CSkeletonSprite& skeleton)
{
    // Data() is dereferenced unchecked: the caller must have tested it, as F_SpriteGetInfo does.
    const skel::SkeletonData& data = *skeleton.Data();
    const int32_t pages = skeleton.GetAtlasPageCount();
    info->AddInt("num_atlas", pages, 0);
    std::vector<double> textures;
    // The ids are gathered as doubles because ArrayResult takes reals; the atlas textures thus
    // reach the script as reals while num_atlas is an integer.
    for (int32_t i = 0; i < pages; ++i) textures.push_back(skeleton.GetAtlasPageTexture(i));
    RValue atlas = RValue_Undefined();
    ArrayResult(atlas, textures.data(), int32_t(textures.size()));
    AddArray(info, "atlas_textures", &atlas);
    info->AddBool("premultiplied", skeleton.IsPremultiplied(), 0);
    std::vector<std::string> names;
    for (const skel::Animation& a : data.animations) names.push_back(a.name);
    RValue animations = NameArray(names);
    AddArray(info, "animation_names", &animations);
    // The vector is reused, so without this the skin list would begin with the animation names.
    names.clear();
    for (const auto& s : data.skins) names.push_back(s->name);
    RValue skins = NameArray(names);
    AddArray(info, "skin_names", &skins);

    RValue bones = StructArray(int32_t(data.bones.size()), [&](int32_t i, VXObjectBase* o) {
        const skel::BoneData& b = data.bones[size_t(i)];
        if (b.parent >= 0) o->AddString("parent", data.bones[size_t(b.parent)].name.c_str(), 0);
        else {
            // A negative parent index marks a bone without a parent. The member is still added, as
            // undefined, so scripts can read it on each bone.
            RValue none = RValue_Undefined();
            o->AddValue("parent", &none, 0);
        }
        o->AddString("name", b.name.c_str(), 0);
        o->AddInt("index", b.index, 0);
        const std::pair<const char*, float> reals[] = {
            {"length", b.length}, {"x", b.x},           {"y", b.y},
            {"rotation", b.rotation}, {"scale_x", b.scaleX}, {"scale_y", b.scaleY},
            {"shear_x", b.shearX}, {"shear_y", b.shearY}};
        for (const auto& [name, value] : reals) o->AddReal(name, double(value), 0);
        o->AddInt("transform_mode", int32_t(b.transformMode), 0);
    });
    AddArray(info, "bones", &bones);

    RValue slots = StructArray(int32_t(data.slots.size()), [&](int32_t i, VXObjectBase* o) {
        const skel::SlotData& s = data.slots[size_t(i)];
        o->AddString("name", s.name.c_str(), 0);
        o->AddInt("index", s.index, 0);
        // Bones are given by name, as with a bone's parent. The index is used directly, so a slot
        // must refer to a bone of the same data.
        o->AddString("bone", data.bones[size_t(s.bone)].name.c_str(), 0);
        o->AddString("attachment", s.attachment.c_str(), 0);
        o->AddReal("red", s.color.r, 0);
        o->AddReal("green", s.color.g, 0);
        o->AddReal("blue", s.color.b, 0);
        o->AddReal("alpha", s.color.a, 0);
        o->AddInt("blend_mode", int32_t(s.blend), 0);
        // The dark members exist only on slots with a dark colour; scripts have to test for them
        // before reading.
        if (s.hasDark) {
            o->AddReal("dark_red", s.dark.r, 0);
            o->AddReal("dark_green", s.dark.g, 0);
            o->AddReal("dark_blue", s.dark.b, 0);
            o->AddReal("dark_alpha", s.dark.a, 0);
        }
        // This lists the names found under the slot's name, while the attachment member above
        // holds the single one set in the slot's own data.
        RValue attachments = NameArray(skeleton.GetSlotAttachmentNames(s.name));
        AddArray(o, "attachments", &attachments);
    });
    AddArray(info, "slots", &slots);
}

// The keys of a keyframe store in keyframe order, each keyframe's by
// ascending channel.
std::vector<std::pair<const CKeyframe*, const CTrackKeyBase*>> StoreKeys(const IKeyframeStore* store, int32_t keyType)
{
    // The pairs borrow pointers from the store, so they must be used up before its keyframes
    // change. A keyframe with two matching keys appears twice, and a null store gives an empty
    // list.
    std::vector<std::pair<const CKeyframe*, const CTrackKeyBase*>> keys;
    for (int32_t k = 0; store && k < store->GetNumKeys(); ++k) {
        const CKeyframe* keyframe = store->At(k);
        const int32_t n = keyframe ? keyframe->KeyCount() : 0;
        if (n <= 0) continue;
        std::vector<CTrackKeyBase*> sorted(size_t(n), nullptr);
        // SortedKeys returns how many pointers it wrote; shrinking to that number drops the unused
        // null tail.
        sorted.resize(size_t(keyframe->SortedKeys(sorted.data(), n)));
        for (const CTrackKeyBase* key : sorted)
            if (key && key->keyType == keyType) keys.emplace_back(keyframe, key);
    }
    return keys;
}

// The members the sprite's own sequence gives: its messages, one entry per
// text of each message key, and its sprite-frames keys; each undefined
// when the sequence (or the sprite) has no such track.
void AddSequenceMembers(VXObjectBase* info, const CSprite* s)
{
    const CSequence* own = s->hasSequence ? Sequence_ForSprite(s->index) : nullptr;
    RValue messages = RValue_Undefined();
    const IKeyframeStore* store = own ? own->messageEventKeyframes : nullptr;
    // A store without keyframes leaves messages undefined, while one whose keyframes hold no
    // message key gives an empty array.
    if (store && store->GetNumKeys() > 0) {
        // The text pointers refer to strings inside the keys, which stay in place until the
        // structs are built just below. A key at frame 12 with two texts gives two entries, both
        // with frame 12; an unset text becomes an empty string.
        std::vector<std::pair<float, const char*>> texts;
        for (const auto& [keyframe, key] : StoreKeys(store, kSeqKeyMessageEvent))
            for (const std::optional<std::string>& text : static_cast<const CMessageEventKey*>(key)->events)
                texts.emplace_back(keyframe->frame, text ? text->c_str() : "");
        messages = StructArray(int32_t(texts.size()), [&](int32_t i, VXObjectBase* o) {
            o->AddReal("frame", double(texts[size_t(i)].first), 0);
            o->AddString("message", texts[size_t(i)].second, 0);
        });
    }
    AddArray(info, "messages", &messages);
    RValue frames = RValue_Undefined();
    if (CSequenceBaseTrack* track = own ? own->SpriteFramesTrack() : nullptr) {
        const auto keys = StoreKeys(track->GetKeyframeStore(), kSeqTrackSpriteFrames);
        frames = StructArray(int32_t(keys.size()), [&](int32_t i, VXObjectBase* o) {
            const auto& [keyframe, key] = keys[size_t(i)];
            o->AddReal("frame", double(keyframe->frame), 0);
            o->AddReal("duration", double(keyframe->length), 0);
            o->AddInt("image_index", static_cast<const CSpriteFramesTrackKey*>(key)->imageIndex, 0);
        });
    }
    AddArray(info, "frame_info", &frames);
}

BUILTIN(F_SpriteGetInfo)
{
    if (argc < 1) return;
    const CSprite* s = Sprite_Data(VXGI32(args, 0));
    // An unknown sprite raises nothing here, unlike the texture queries, and leaves the result as
    // it came in.
    if (!s) return;
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    Struct_Create(&result);
    JS_MakePlainObject(&result);
    // A borrowed pointer: the struct lives through the reference in result, so result must not be
    // reassigned while members are being added.
    VXObjectBase* info = RValue_AsObject(&result);
    info->AddInt("width", s->width, 0);
    info->AddInt("height", s->height, 0);
    info->AddInt("xoffset", s->xorigin, 0);
    info->AddInt("yoffset", s->yorigin, 0);
    info->AddBool("transparent", s->transparent, 0);
    info->AddBool("smooth", s->smooth, 0);
    info->AddBool("preload", s->preload, 0);
    info->AddInt("type", s->kind, 0);
    info->AddReal("bbox_left", s->bboxLeft, 0);
    info->AddReal("bbox_top", s->bboxTop, 0);
    info->AddReal("bbox_right", s->bboxRight, 0);
    info->AddReal("bbox_bottom", s->bboxBottom, 0);
    info->AddString("name", s->name ? s->name : "", 0);
    info->AddInt("num_subimages", s->frameCount, 0);
    // Without a sequence there is no playback speed to report, so the pair reads speed 1 and type
    // -1.
    info->AddReal("frame_speed", s->hasSequence ? double(s->playbackSpeed) : 1.0, 0);
    info->AddInt("frame_type", s->hasSequence ? s->playbackSpeedType : -1, 0);
    // Precise masks and rotated boxes are collision kinds 1 and 2.
    info->AddBool("use_mask", s->collisionKind == SPRITE_COLLISION_PRECISE, 0);
    info->AddBool("rotated_bounds", s->collisionKind == SPRITE_COLLISION_ROTATED, 0);
    // While the mask list is empty the count comes from fileMaskCount, so num_masks need not equal
    // the number of masks held in memory.
    info->AddInt("num_masks", s->masks.empty() ? s->fileMaskCount : int32_t(s->masks.size()), 0);
    // Only bitmap sprites get a frames member, and only sprites with skeleton data get the
    // skeleton ones, so a script should look at type first.
    if (s->kind == SPRITE_KIND_BITMAP) AddFrames(info, s);
    if (const CSkeletonSprite* skeleton = Sprite_Skeleton(s); skeleton && skeleton->Data())
        AddSkeleton(info, *skeleton);
    // Undefined for a sprite without nine-slice settings, but listed.
    RValue slice = RValue_Undefined();
    if (s->nineSlice) NineSlice_ToValue(slice, s->nineSlice);
    AddArray(info, "nineslice", &slice);
    AddSequenceMembers(info, s);
}

// -1 and whatever names no texture give 1 (see the file comment).
double UVExtent(int64_t handle, bool width)
{
    // The range is tested before narrowing: 4294967301 cut to 32 bits would be 5 and would answer
    // for texture 5.
    if (handle < INT32_MIN || handle > INT32_MAX) return 1.0;
    return width ? GR_Texture_GetUVWidth(int32_t(handle)) : GR_Texture_GetUVHeight(int32_t(handle));
}

BUILTIN(F_TextureGetWidth) { result.AssignReal(argc >= 1 ? UVExtent(VXGPtrOrInt(args, 0), true) : 1.0); }
BUILTIN(F_TextureGetHeight) { result.AssignReal(argc >= 1 ? UVExtent(VXGPtrOrInt(args, 0), false) : 1.0); }

BUILTIN(F_TextureGetUVs)
{
    double uvs[8];
    Texture_DefaultUVs(uvs);
    // The defaults are already in place, so a handle that names no page entry returns them.
    if (argc >= 1) Texture_EntryUVs(TPE_FromHandle(VXGPtrOrInt(args, 0)), uvs);
    ArrayResult(result, uvs, 8);
}

BUILTIN(F_TexturePreload)
{
    if (argc >= 1) GR_Texture_Prefetch(VXGI32(args, 0));
}

BUILTIN(F_TextureSetPriority)
{
    if (argc < 1) return;
    const int64_t handle = VXGPtrOrInt(args, 0);
    int32_t id = -1;
    // An entry handle is tried first and stands for the page it lies on; otherwise a number within
    // the texture id range is taken as the id itself. Anything else leaves -1 and nothing happens.
    if (const TexturePageEntry* e = TPE_FromHandle(handle)) id = e->texturePage;
    else if (handle >= 0 && handle < kTextureIdLimit) id = int32_t(handle);
    // The id must be found in the texture table before GR_Texture_Get is called, so a stale or
    // made-up number is ignored without an error.
    if (id >= 0 && GR_Texture_Find(id)) GR_Texture_Get(id, false, false, false, true);
}

BUILTIN(F_TextureGlobalScale)
{
    if (argc < 1) return;
    const int32_t scale = VXGI32(args, 0);
    // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4 and is
    // refused. Zero would pass that test, hence the sign check, which also keeps the subtraction
    // from overflowing on the lowest integer.
    if (scale <= 0 || (scale & (scale - 1)) != 0) {
        Error_Raise("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    Image_SetTextureScale(scale);
}

#undef BUILTIN

}  // namespace

// The functions above are local to this source, so scripts reach them only through the names bound
// here. The bodies still check argc before reading an argument.
void Draw_RegisterTextureBuiltins()
{
    Function_Add("sprite_get_texture", F_SpriteGetTexture, 2, 0);
    Function_Add("sprite_get_uvs", F_SpriteGetUVs, 2, 0);
    Function_Add("sprite_get_info", F_SpriteGetInfo, 1, 0);
    Function_Add("texture_get_width", F_TextureGetWidth, 1, 0);
    Function_Add("texture_get_height", F_TextureGetHeight, 1, 0);
    Function_Add("texture_get_uvs", F_TextureGetUVs, 1, 0);
    Function_Add("texture_preload", F_TexturePreload, 1, 0);
    Function_Add("texture_set_priority", F_TextureSetPriority, 2, 0);
    Function_Add("texture_global_scale", F_TextureGlobalScale, 1, 0);
}
