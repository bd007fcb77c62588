// Instances with skeleton sprites: the state made and dropped with the
// sprite and copied with the instance, the skeleton builtins acting on it,
// and skeletons drawn into a target read back pixel by pixel.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../graphics/Graphics_Fixture.h"
#include "SkelGen.h"
#include "draw/Draw_Builtins.h"
#include "draw/GR_Draw.h"
#include "draw/Skeleton_Draw.h"
#include "ds/DS_Builtins.h"
#include "extension/Extension_Settings.h"
#include "host/Console.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Collision.h"
#include "instance/Collision_Tests.h"
#include "instance/Instance_Skeleton.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/Object_Family.h"
#include "script/RefString.h"
#include "sprite/GR_Texture.h"
#include "sprite/Skeleton_Skin.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"

namespace {

RValue Real(double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    return v;
}

RValue Text(const char* text)
{
    RValue v = RValue_Undefined();
    RValue_InitString(&v, text);
    return v;
}

// An array of the values (taken over).
RValue Array(std::vector<RValue> values)
{
    RValue v = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&v);
    RefArray_SetLength(array, int32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i) *array->ElementAt(int32_t(i)) = values[i];
    return v;
}

RValue CallAs(VXObjectBase* self, const char* name, std::vector<RValue> args)
{
    int id;
    const char* found;
    BuiltinFunction f = nullptr;
    int count;
    if (Function_Find(name, &id)) Function_Get(id, &found, &f, &count);
    EXPECT_NE(f, nullptr) << name;
    RValue result = RValue_Undefined();
    if (f) f(result, self, nullptr, int(args.size()), args.data());
    for (RValue& v : args) RValue_ReleaseRefs(&v);
    return result;
}

// The result as a real, a text or an array of reals.
double AsReal(RValue r)
{
    const double d = r.Kind() == VALUE_BOOL || r.Kind() == VALUE_REAL ? r.val : -999;
    RValue_ReleaseRefs(&r);
    return d;
}
std::string AsText(RValue r)
{
    const char* t = RValue_StringText(&r);
    std::string s = t ? t : "<none>";
    RValue_ReleaseRefs(&r);
    return s;
}
std::vector<std::string> AsList(RValue r)
{
    std::vector<std::string> out;
    if (r.Kind() == VALUE_ARRAY)
        for (int32_t i = 0; i < r.arr->Length(); ++i) {
            const RValue* e = r.arr->ElementAt(i);
            const char* t = RValue_StringText(e);
            out.push_back(t ? std::string(t) : std::to_string(e->val));
        }
    RValue_ReleaseRefs(&r);
    return out;
}

std::vector<std::string> Errors;
// Page images are read beside the game: the save folder stands in.
std::string s_folder;

class SkeletonInstances : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        int id;
        if (!Function_Find("draw_skeleton", &id)) Function_Graphics_Init();
        if (!Function_Find("ds_map_create", &id)) Function_Data_Structures_Init();
        SkeletonDraw_InstallHook();
        Errors.clear();
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { Errors.emplace_back(message); });
        m_folder = std::filesystem::temp_directory_path() /
                   ("skeleton_instances_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                    std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(m_folder);
        s_folder = m_folder.string() + "/";
        m_previous = Extension_Settings().saveFolder;
        Extension_Settings().saveFolder = [] { return s_folder.c_str(); };
        m_arm = Load("arm");
        m_walker = Load("walker");
        auto* plain = new CSprite();
        m_bitmap = Sprite_Add(plain);
        m_self = new CInstance(20, 30, 100001, -1, false);
        m_self->SetSprite(m_arm);
    }
    void TearDown() override
    {
        delete m_self;
        for (int32_t s : {m_arm, m_walker, m_bitmap}) Sprite_Delete(s);
        std::filesystem::remove_all(m_folder);
        Extension_Settings().saveFolder = m_previous;
        Sprite_Hooks().drawSkeleton = nullptr;
        Error_SetScriptHooks(nullptr, nullptr);
        GraphicsTest::TearDown();
    }
    int32_t Load(const std::string& name)
    {
        std::string json, atlas;
        for (const SkelGenFile& f : SkelGen_Make(name)) {
            std::ofstream(m_folder / f.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
            if (f.name == name + ".json") json.assign(f.bytes.begin(), f.bytes.end());
            if (f.name == name + ".atlas") atlas.assign(f.bytes.begin(), f.bytes.end());
        }
        auto* s = new CSprite();
        s->kind = SPRITE_KIND_SKELETON;
        s->isSkeleton = true;
        s->frameCount = kSpriteSkeletonFrames;
        s->playbackSpeed = 30;
        s->collisionKind = SPRITE_COLLISION_SKELETON;
        s->skeleton = CSkeletonSprite::CreateFromTexts(json, atlas, "");
        EXPECT_GE(s->skeleton->GetAtlasPageTexture(0), 0) << name;
        EXPECT_TRUE(s->skeleton->IsLoaded()) << s->skeleton->LastError();
        return Sprite_Add(s);
    }
    double Call(const char* name, std::vector<RValue> args) { return AsReal(CallAs(m_self, name, std::move(args))); }

    std::filesystem::path m_folder;
    const char* (*m_previous)() = nullptr;
    int32_t m_arm = -1, m_walker = -1, m_bitmap = -1;
    CInstance* m_self = nullptr;
};

TEST_F(SkeletonInstances, StateFollowsTheSpriteAndTheCopy)
{
    ASSERT_NE(m_self->skeleton, nullptr);
    EXPECT_EQ(m_self->skeleton->GetAnimationName(0), "wave");
    // 1 s at 30 frames a second.
    EXPECT_EQ(m_self->GetImageNumber(), 30);
    m_self->SetSprite(m_bitmap);
    EXPECT_EQ(m_self->skeleton, nullptr);
    m_self->SetSprite(m_walker);
    ASSERT_NE(m_self->skeleton, nullptr);
    EXPECT_EQ(m_self->skeleton->GetAnimationName(0), "walk");
    EXPECT_EQ(Call("skeleton_skin_set", {Text("default")}), 1);
    EXPECT_EQ(Call("skeleton_animation_set", {Text("idle")}), 1);
    // A longer animation keeps image_index's place in it.
    m_self->SetImageIndex(15);
    EXPECT_EQ(m_self->GetImageIndex(), 15);
    Call("skeleton_animation_set", {Text("walk")});
    m_self->GetImageIndex();
    m_self->SetImageIndex(15);
    Call("skeleton_animation_set", {Text("idle")});
    EXPECT_EQ(m_self->GetImageIndex(), 30);

    CInstance copy(0, 0, 100002, -1, false);
    copy.CopyFrom(*m_self, false);
    ASSERT_NE(copy.skeleton, nullptr);
    EXPECT_NE(copy.skeleton, m_self->skeleton);
    EXPECT_EQ(copy.skeleton->GetAnimationName(0), "idle");
    EXPECT_EQ(AsText(CallAs(&copy, "skeleton_skin_get", {})), "default");
}

TEST_F(SkeletonInstances, BuiltinsActOnTheCallersState)
{
    // Without state: the failure values.
    CInstance plain(0, 0, 100003, -1, false);
    plain.SetSprite(m_bitmap);
    EXPECT_EQ(AsReal(CallAs(&plain, "skeleton_animation_set", {Text("wave")})), 0);
    EXPECT_EQ(AsReal(CallAs(&plain, "skeleton_animation_set_ext", {Text("wave"), Real(1)})), -1);
    EXPECT_EQ(AsReal(CallAs(&plain, "skeleton_bone_state_get", {Text("upper"), Real(0)})), -1);

    EXPECT_EQ(AsText(CallAs(m_self, "skeleton_animation_get", {})), "wave");
    EXPECT_EQ(Call("skeleton_animation_set", {Text("rest")}), 1);
    EXPECT_EQ(AsText(CallAs(m_self, "skeleton_animation_get", {})), "rest");
    // Track 1 answers 1 from the builtin though the operation's answer is false.
    EXPECT_EQ(Call("skeleton_animation_set_ext", {Text("wave"), Real(1)}), 1);
    EXPECT_EQ(AsText(CallAs(m_self, "skeleton_animation_get_ext", {Real(1)})), "wave");
    // Tracks outside 0..63 do nothing.
    for (double track : {-1.0, 64.0, 1e12}) {
        EXPECT_EQ(Call("skeleton_animation_set_ext", {Text("wave"), Real(track)}), 1);
        EXPECT_EQ(AsText(CallAs(m_self, "skeleton_animation_get_ext", {Real(track)})), "");
    }
    // A missing animation resets image_index.
    m_self->SetImageIndex(7);
    Call("skeleton_animation_set", {Text("missing")});
    EXPECT_EQ(m_self->imageIndex, 0);
    EXPECT_EQ(Call("skeleton_animation_clear", {Real(1)}), 0);
    EXPECT_EQ(AsText(CallAs(m_self, "skeleton_animation_get_ext", {Real(1)})), "");

    const double rate = Skeleton_GameRate();
    EXPECT_EQ(Call("skeleton_animation_get_duration", {Text("reach")}), 2);
    EXPECT_EQ(Call("skeleton_animation_get_duration", {Text("missing")}), 0);
    EXPECT_EQ(Call("skeleton_animation_get_frames", {Text("reach")}), std::trunc(rate * 2 + 0.5));
    // Positions: the fraction of the track's frames (2 s of "reach").
    Call("skeleton_animation_set", {Text("reach")});
    const double frames = std::trunc(rate * 2);
    const struct {
        double position, frame;
    } positions[] = {{1.25, std::trunc(frames * 0.25)}, {-0.25, std::trunc(frames * 0.75)}, {1.0, 0}};
    for (const auto& p : positions) {
        EXPECT_EQ(Call("skeleton_animation_set_position", {Real(0), Real(p.position)}), 0);
        EXPECT_NEAR(Call("skeleton_animation_get_frame", {Real(0)}), p.frame, 1e-3) << p.position;
        EXPECT_NEAR(Call("skeleton_animation_get_position", {Real(0)}), p.frame / frames, 1e-6) << p.position;
    }
    EXPECT_EQ(Call("skeleton_animation_mix", {Text("reach"), Text("wave"), Real(std::nan(""))}), 1);
    EXPECT_EQ(Call("skeleton_animation_is_looping", {Real(0)}), 1);
    EXPECT_EQ(Call("skeleton_animation_is_finished", {Real(0)}), 0);
    EXPECT_EQ(AsList(CallAs(m_self, "skeleton_animation_get_event_frames", {Text("wave"), Text("footstep")})),
              std::vector<std::string>{std::to_string(-1.0)});

    // Skins, attachments and slot colours.
    EXPECT_EQ(AsText(CallAs(m_self, "skeleton_skin_get", {})), "default");
    EXPECT_EQ(Call("skeleton_skin_set", {Text("blue")}), 1);
    EXPECT_EQ(AsText(CallAs(m_self, "skeleton_skin_get", {})), "blue");
    EXPECT_EQ(AsText(CallAs(m_self, "skeleton_attachment_get", {Text("upper")})), "upper");
    EXPECT_EQ(Call("skeleton_attachment_exists", {Text("hitbox")}), 1);
    EXPECT_EQ(Call("skeleton_attachment_exists", {Text("nothing")}), 0);
    EXPECT_EQ(Call("skeleton_attachment_set", {Text("upper"), Real(-5)}), 1);
    EXPECT_EQ(AsText(CallAs(m_self, "skeleton_attachment_get", {Text("upper")})), "");
    EXPECT_EQ(Call("skeleton_attachment_set", {Text("upper"), Text("upper")}), 1);
    EXPECT_EQ(AsText(CallAs(m_self, "skeleton_attachment_get", {Text("upper")})), "upper");
    EXPECT_EQ(Call("skeleton_slot_colour_get", {Text("upper")}), 4294967295.0);
    EXPECT_EQ(Call("skeleton_slot_colour_get", {Text("nothing")}), 4294967295.0);
    EXPECT_EQ(Call("skeleton_slot_alpha_get", {Text("nothing")}), 1);
    EXPECT_EQ(Call("skeleton_slot_colour_set", {Text("upper"), Real(0x0000FF), Real(0.5)}), 1);
    EXPECT_EQ(Call("skeleton_slot_color_get", {Text("upper")}), double(0xFF0000FFu));
    EXPECT_EQ(Call("skeleton_slot_alpha_get", {Text("upper")}), 0.5);
    EXPECT_EQ(Call("skeleton_collision_draw_set", {Real(1)}), 1);
    EXPECT_TRUE(m_self->skeleton->drawCollision);

    // Bones.
    const double map = AsReal(CallAs(nullptr, "ds_map_create", {}));
    EXPECT_EQ(Call("skeleton_bone_data_get", {Text("lower"), Real(map)}), 1);
    EXPECT_EQ(AsReal(CallAs(nullptr, "ds_map_find_value", {Real(map), Text("length")})), 40);
    EXPECT_EQ(AsText(CallAs(nullptr, "ds_map_find_value", {Real(map), Text("parent")})), "upper");
    EXPECT_EQ(Call("skeleton_bone_data_get", {Text("nothing"), Real(map)}), 0);
    EXPECT_EQ(Call("skeleton_bone_data_get", {Text("lower"), Real(9999)}), 0);
    EXPECT_EQ(Call("skeleton_bone_state_get", {Text("upper"), Real(map)}), 1);
    EXPECT_EQ(AsText(CallAs(nullptr, "ds_map_find_value", {Real(map), Text("parent")})), "root");
    // A non-number in the map is passed over.
    CallAs(nullptr, "ds_map_clear", {Real(map)});
    CallAs(nullptr, "ds_map_add", {Real(map), Text("angle"), Real(30)});
    CallAs(nullptr, "ds_map_add", {Real(map), Text("xscale"), Text("big")});
    EXPECT_EQ(Call("skeleton_bone_state_set", {Text("upper"), Real(map)}), 1);
    EXPECT_EQ(Call("skeleton_bone_state_get", {Text("upper"), Real(map)}), 1);
    EXPECT_EQ(AsReal(CallAs(nullptr, "ds_map_find_value", {Real(map), Text("angle")})), 30);
    EXPECT_EQ(AsReal(CallAs(nullptr, "ds_map_find_value", {Real(map), Text("xscale")})), 1);

    // Bounds: the hit box of the upper arm.
    EXPECT_EQ(Call("skeleton_get_num_bounds", {}), 1);
    const std::vector<std::string> bounds = AsList(CallAs(m_self, "skeleton_get_bounds", {Real(0)}));
    ASSERT_EQ(bounds.size(), 10u);
    EXPECT_EQ(bounds[0], std::to_string(4.0));
    EXPECT_EQ(bounds[1], "hitbox");
    EXPECT_EQ(AsList(CallAs(m_self, "skeleton_get_bounds", {Real(1)})).size(), 2u);
    EXPECT_EQ(AsList(CallAs(m_self, "skeleton_get_minmax", {})).size(), 4u);

    // Slot data of the pose and slots under a point.
    const double list = AsReal(CallAs(nullptr, "ds_list_create", {}));
    EXPECT_EQ(Call("skeleton_slot_data_instance", {Real(list)}), 1);
    EXPECT_EQ(AsReal(CallAs(nullptr, "ds_list_size", {Real(list)})), 4);
    CallAs(nullptr, "ds_list_clear", {Real(list)});
    EXPECT_EQ(Call("skeleton_find_slot", {Real(10000), Real(10000), Real(list)}), 1);
    EXPECT_EQ(AsReal(CallAs(nullptr, "ds_list_size", {Real(list)})), 0);
    Errors.clear();
    Call("skeleton_find_slot", {Real(0), Real(0), Real(9999)});
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "Data structure with index does not exist.");
}

TEST_F(SkeletonInstances, EventFramesAtTheGameRate)
{
    m_self->SetSprite(m_walker);
    const double rate = Skeleton_GameRate();
    EXPECT_EQ(AsList(CallAs(m_self, "skeleton_animation_get_event_frames", {Text("walk"), Text("footstep")})),
              (std::vector<std::string>{std::to_string(0.25 * rate), std::to_string(0.75 * rate)}));
}

// The arm turned by 45 degrees points up and to the right from (20, 30):
// its hit box is a slanted strip, the instance's box the strip's bounds.
TEST_F(SkeletonInstances, CollisionsFollowTheBoundsNotTheBox)
{
    m_self->SetImageAngle(45);
    const float c = std::sqrt(0.5f);
    const struct {
        float x, y;
        bool precise, hit;
    } points[] = {
        {20 + 44 * c, 30 - 44 * c, true, true},  // on the strip
        {80, 30, false, true},                   // in the box
        {80, 30, true, true},                    // and precise: the box decides for a skeleton sprite
        {200, 30, false, false},                 // outside both
    };
    for (const auto& p : points)
        EXPECT_EQ(Instance_CollisionPoint(m_self, p.x, p.y, p.precise), p.hit) << p.x << " " << p.y << " " << p.precise;
    EXPECT_NEAR(m_self->bboxLeft, 20 - 8 * c, 0.01);
    EXPECT_NEAR(m_self->bboxTop, 30 - 96 * c, 0.01);
    // A rectangle and a line across the strip, and one in the box's empty
    // corner.
    EXPECT_TRUE(Instance_CollisionRectangle(m_self, 40, 0, 60, 10, true));
    EXPECT_FALSE(Instance_CollisionRectangle(m_self, 70, 20, 85, 34, true));
    EXPECT_TRUE(Instance_CollisionLine(m_self, 20, -30, 80, 30, true));
    EXPECT_FALSE(Instance_CollisionLine(m_self, 70, 34, 86, 20, true));
    // Two skeletons: apart, then overlapping.
    CInstance other(300, 300, 100004, -1, false);
    other.SetSprite(m_arm);
    EXPECT_FALSE(Collision_Instance(m_self, &other, true));
    other.SetPosition(40, 10);
    EXPECT_TRUE(Collision_Instance(m_self, &other, true));
    // Ellipses: one on the strip, one in the box's empty corner.
    EXPECT_TRUE(Instance_CollisionEllipse(m_self, 47, -5, 55, 3, true));
    EXPECT_FALSE(Instance_CollisionEllipse(m_self, 76, 26, 84, 34, true));
    EXPECT_TRUE(Instance_CollisionEllipse(m_self, 76, 26, 84, 34, false));
    // A precise mask whose box reaches across the strip: only its one set
    // pixel counts, off the strip at (40, -10), on it at (51, -1).
    const int32_t dot = Sprite_AddBox(16, 16, 0, 0, 1, SPRITE_COLLISION_PRECISE);
    Sprite_Data(dot)->AllocateMasks(1);
    Sprite_Data(dot)->SetMaskPixel(0, 0, 0, true);
    CInstance blob(40, -10, 100007, -1, false);
    blob.SetSprite(dot);
    EXPECT_FALSE(Collision_Instance(m_self, &blob, true));
    EXPECT_FALSE(Collision_Instance(&blob, m_self, true));
    Sprite_Data(dot)->SetMaskPixel(0, 11, 9, true);
    EXPECT_TRUE(Collision_Instance(&blob, m_self, true));
    Sprite_Delete(dot);
}

// An instance with a skeleton and no mask meets others through its
// skeleton whatever its sprite's collision kind: the other's far edges
// reach one further, the boxes decide unless a sprite is precise, and a
// precise one is tested against the skeleton's bounds. The arm turned by
// 45 degrees at (20, 30) as above.
TEST_F(SkeletonInstances, InstancesMeetSkeletonsThroughTheirBounds)
{
    m_self->SetImageAngle(45);
    const float c = std::sqrt(0.5f);
    const int32_t box = Sprite_AddBox(16, 16, 0, 0, 1, SPRITE_COLLISION_RECTANGLE);
    CInstance block(0, 0, 100010, -1, false);
    block.SetSprite(box);
    // Half a pixel short of the skeleton's box meets it, one and a half
    // does not; either way round.
    const float left = 20 - 8 * c;
    for (float gap : {0.5f, 1.5f}) {
        block.SetPosition(left - 16 - gap, 0);
        EXPECT_EQ(Collision_Instance(m_self, &block, true), gap < 1) << gap;
        EXPECT_EQ(Collision_Instance(&block, m_self, false), gap < 1) << gap;
    }
    // Two skeletons whose boxes overlap and whose strips run side by side:
    // neither sprite is precise, the boxes decide.
    CInstance beside(80, 30, 100011, -1, false);
    beside.SetSprite(m_arm);
    beside.SetImageAngle(45);
    EXPECT_TRUE(Collision_Instance(m_self, &beside, true));

    // A precise skeleton sprite takes its box from the sprite (0..88 by
    // -8..8 about the root) and its tests from the bounds.
    const int32_t arm = Load("arm");
    beside.SetSprite(arm);  // still the skeleton kind
    CSprite* precise = Sprite_Data(m_arm);
    precise->collisionKind = SPRITE_COLLISION_PRECISE;
    precise->bboxLeft = 0;
    precise->bboxTop = -8;
    precise->bboxRight = 88;
    precise->bboxBottom = 8;
    Compute_BoundingBox(m_self, true);
    EXPECT_NEAR(m_self->bboxLeft, 20 - 8 * c, 0.01);
    EXPECT_TRUE(Instance_CollisionPoint(m_self, 20 + 44 * c, 30 - 44 * c, true));
    EXPECT_FALSE(Instance_CollisionPoint(m_self, 80, 30, true));
    EXPECT_TRUE(Instance_CollisionPoint(m_self, 80, 30, false));
    // A box in the skeleton box's empty corner, then one across the strip.
    block.SetPosition(72, 22);
    EXPECT_FALSE(Collision_Instance(m_self, &block, true));
    EXPECT_FALSE(Collision_Instance(&block, m_self, true));
    block.SetPosition(44, -2);
    EXPECT_TRUE(Collision_Instance(&block, m_self, true));
    // Against a skeleton of the skeleton kind: the bounds of both.
    EXPECT_FALSE(Collision_Instance(m_self, &beside, true));
    beside.SetPosition(40, 10);
    EXPECT_TRUE(Collision_Instance(m_self, &beside, true));
    precise->collisionKind = SPRITE_COLLISION_SKELETON;
    beside.SetSprite(-1);
    Sprite_Delete(arm);
    Sprite_Delete(box);
}

// A skin made from named skins of the caller's data: shown as a struct,
// shared by copies, kept in the keep-alive container while shown, refused
// by a skeleton of other data.
TEST_F(SkeletonInstances, CustomSkinsGatherSkinsAndLiveWhileShown)
{
    GCObjectContainer* container = GCContainer_Create();
    auto held = [&](VXObjectBase* object) { return container->objects.Find(object) != nullptr; };
    std::string said;
    static std::string* s_said;
    s_said = &said;
    Console_Settings().overlayLogHook = [](const char* text) { *s_said += text; };

    RValue none = CallAs(m_self, "skeleton_skin_create", {Text("x"), Real(3)});
    EXPECT_EQ(none.Kind(), VALUE_UNDEFINED);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].rfind("skeleton_skin_create argument 2 incorrect type (", 0), 0u) << Errors[0];
    RValue skin = CallAs(m_self, "skeleton_skin_create", {Text("mine"), Array({Text("blue"), Real(1), Text("gone")})});
    ASSERT_EQ(Errors.size(), 2u);
    EXPECT_EQ(Errors[1].rfind("skeleton_skin_create argument 2 [array element 1] incorrect type (", 0), 0u);
    EXPECT_NE(said.find("Skin gone not found in skeleton\n"), std::string::npos);
    CSkeletonSkin* made = SkeletonSkin_From(&skin);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->shared->users, 0);

    EXPECT_EQ(AsReal(CallAs(m_self, "skeleton_skin_set", {skin})), -1);
    EXPECT_EQ(AsText(CallAs(m_self, "skeleton_skin_get", {})), "mine");
    EXPECT_EQ(m_self->skeleton->Skeleton().slots[1].attachment->region->name, "upper_blue");
    EXPECT_EQ(made->shared->users, 1);
    EXPECT_TRUE(held(made));
    {
        CInstance copy(0, 0, 100005, -1, false);
        copy.CopyFrom(*m_self, false);
        EXPECT_EQ(AsText(CallAs(&copy, "skeleton_skin_get", {})), "mine");
        EXPECT_EQ(made->shared->users, 2);
    }
    EXPECT_EQ(made->shared->users, 1);

    CInstance walker(0, 0, 100006, -1, false);
    walker.SetSprite(m_walker);
    RValue theirs = CallAs(&walker, "skeleton_skin_create", {Text("theirs"), Array({Text("default")})});
    ASSERT_NE(SkeletonSkin_From(&theirs), nullptr);
    said.clear();
    CallAs(m_self, "skeleton_skin_set", {theirs});
    EXPECT_EQ(AsText(CallAs(m_self, "skeleton_skin_get", {})), "mine");
    EXPECT_FALSE(said.empty());

    // A named skin drops it, and so does a new sprite.
    EXPECT_EQ(Call("skeleton_skin_set", {Text("blue")}), 1);
    EXPECT_EQ(made->shared->users, 0);
    EXPECT_FALSE(held(made));
    CallAs(m_self, "skeleton_skin_set", {skin});
    EXPECT_TRUE(held(made));
    m_self->SetSprite(m_bitmap);
    EXPECT_EQ(made->shared->users, 0);
    EXPECT_FALSE(held(made));

    Console_Settings().overlayLogHook = nullptr;
    made->FreeObject(false);
    SkeletonSkin_From(&theirs)->FreeObject(false);
    GCContainer_Forget();
    container->FreeObject(false);
}

}  // namespace

namespace {

class SkeletonPixels : public SkeletonInstances {
protected:
    void SetUp() override
    {
        SkeletonInstances::SetUp();
        m_target = MakeTarget(96, 64);
    }
    Pixel At(int x, int y)
    {
        Graphics_Flush();
        return Read(m_target, x, y);
    }
    void Clear()
    {
        GR_Draw_Clear(0);
        Graphics_Flush();
    }
    D3DTexture* m_target = nullptr;
};

// The upper arm's region lies 0..48 along the bone from the root at
// (20, 30): (44, 30) is inside it, away from its rim.
TEST_F(SkeletonPixels, SkinsChooseTheRegionsDrawn)
{
    const struct {
        const char* skin;
        Pixel want;
    } cases[] = {{"red", {0xD0, 0x30, 0x30, 255}}, {"blue", {0x30, 0x40, 0xD0, 255}}};
    for (const auto& c : cases) {
        Clear();
        EXPECT_EQ(AsReal(CallAs(nullptr, "draw_skeleton",
                                {Real(m_arm), Text("wave"), Text(c.skin), Real(0), Real(20), Real(30), Real(1),
                                 Real(1), Real(0), Real(0xFFFFFF), Real(1)})),
                  -1);
        ExpectNear(At(44, 30), c.want, 2);
        ExpectNear(At(44, 50), Pixel{0, 0, 0, 0}, 0);
    }
    // The instance's own state: its skin, drawn through draw_self.
    Clear();
    Call("skeleton_skin_set", {Text("blue")});
    CallAs(m_self, "draw_self", {});
    ExpectNear(At(44, 30), Pixel{0x30, 0x40, 0xD0, 255}, 2);
    // Turned by 90 degrees about (20, 30): the arm points up the screen.
    Clear();
    CallAs(nullptr, "draw_skeleton", {Real(m_arm), Text("wave"), Text("red"), Real(0), Real(20), Real(30), Real(1),
                                      Real(1), Real(90), Real(0xFFFFFF), Real(1)});
    ExpectNear(At(20, 6), Pixel{0xD0, 0x30, 0x30, 255}, 2);
    ExpectNear(At(44, 30), Pixel{0, 0, 0, 0}, 0);
}

// The hit box of the upper arm spans 0..88 by -8..8 about the root: its
// bounds are lines on that rectangle and nothing inside it.
TEST_F(SkeletonPixels, CollisionBoundsAreLines)
{
    Clear();
    CallAs(nullptr, "draw_skeleton_collision",
           {Real(m_arm), Text("wave"), Real(0), Real(4), Real(30), Real(1), Real(1), Real(0), Real(0x00FF00)});
    bool edge = false;
    for (int y = 20; y <= 24; ++y) edge = edge || At(40, y)[1] == 255;
    EXPECT_TRUE(edge);
    ExpectNear(At(40, 30), Pixel{0, 0, 0, 0}, 0);
}

// Attachments made from a sprite's frame: tinted, replaced in the slots
// showing them, named after the sprite when set by index, warned about
// when cropped, drawing nothing once the sprite is gone, destroyed.
TEST_F(SkeletonPixels, CustomAttachmentsShowASpritesFrame)
{
    std::string said;
    static std::string* s_said;
    s_said = &said;
    Console_Settings().overlayLogHook = [](const char* text) { *s_said += text; };
    const std::vector<uint32_t> white(16 * 16, 0xFFFFFFFFu);
    const int32_t page = GR_Texture_CreateFromRGBA(16, 16, reinterpret_cast<const uint8_t*>(white.data()));
    const int32_t gem = Sprite_AddBox(16, 16, 8, 8, 2, 0);
    CSprite* sprite = Sprite_Data(gem);
    TexturePageEntry whole;
    whole.sourceWidth = whole.sourceHeight = whole.targetWidth = whole.targetHeight = 16;
    whole.originalWidth = whole.originalHeight = 16;
    whole.texturePage = page;
    TexturePageEntry cropped = whole;
    cropped.sourceWidth = cropped.targetWidth = 8;
    sprite->frames = {TPE_Get(TPE_Add(whole)), TPE_Get(TPE_Add(cropped))};

    Call("skeleton_skin_set", {Text("red")});
    // Green, 20 along the upper arm: (40, 30), where the red region was.
    auto create = [&](const char* builtin, double frame, uint32_t colour) {
        return Call(builtin, {Text("gem"), Real(gem), Real(frame), Real(20), Real(0), Real(1), Real(1), Real(0),
                              Real(colour), Real(1)});
    };
    EXPECT_EQ(create("skeleton_attachment_create_colour", 0, 0x00FF00), 1);
    EXPECT_EQ(create("skeleton_attachment_create", 0, 0), -1);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "Custom attachment with name 'gem' already exists");
    EXPECT_EQ(Call("skeleton_attachment_exists", {Text("gem")}), 1);
    EXPECT_EQ(Call("skeleton_attachment_set", {Text("upper"), Text("gem")}), 1);
    Clear();
    CallAs(m_self, "draw_self", {});
    ExpectNear(At(40, 30), Pixel{0, 255, 0, 255}, 2);
    ExpectNear(At(60, 30), Pixel{0, 0, 0, 0}, 0);
    // Replaced: the slot shows the new one, blue.
    EXPECT_EQ(create("skeleton_attachment_replace_colour", 0, 0xFF0000), 1);
    Clear();
    CallAs(m_self, "draw_self", {});
    ExpectNear(At(40, 30), Pixel{0, 0, 255, 255}, 2);
    // A copy drawn in another skin keeps the custom attachment shown.
    Clear();
    EXPECT_TRUE(SkeletonDraw_InstanceCopy(m_self, "wave", "blue", 0, 20, 30, 1, 1, 0, 0xFFFFFF, 1));
    ExpectNear(At(40, 30), Pixel{0, 0, 255, 255}, 2);
    EXPECT_TRUE(said.empty()) << said;
    // The cropped frame warns and goes on.
    EXPECT_EQ(create("skeleton_attachment_replace", 1, 0), 1);
    EXPECT_EQ(said, "WARNING: Sprite '" + std::string(Sprite_Name(gem)) +
                        "' is cropped, sprites used by Spine must be uncropped\n");
    // By index: a custom attachment named after the sprite.
    EXPECT_EQ(Call("skeleton_attachment_set", {Text("lower"), Real(gem)}), 1);
    EXPECT_EQ(AsText(CallAs(m_self, "skeleton_attachment_get", {Text("lower")})), Sprite_Name(gem));
    EXPECT_EQ(m_self->skeleton->CustomAttachmentCount(), 2u);
    // A skeleton sprite is no attachment.
    said.clear();
    EXPECT_EQ(Call("skeleton_attachment_create", {Text("arm"), Real(m_arm), Real(0), Real(0), Real(0), Real(1),
                                                  Real(1), Real(0)}),
              -1);
    EXPECT_NE(said.find("is not valid for use as an attachment (must be a bitmap)"), std::string::npos) << said;

    // The sprite gone: nothing drawn, though the slot still names it.
    Sprite_Delete(gem);
    Clear();
    CallAs(m_self, "draw_self", {});
    ExpectNear(At(40, 30), Pixel{0, 0, 0, 0}, 0);
    EXPECT_EQ(AsText(CallAs(m_self, "skeleton_attachment_get", {Text("upper")})), "gem");
    said.clear();
    CallAs(m_self, "skeleton_attachment_destroy", {Text("gem")});
    EXPECT_EQ(AsText(CallAs(m_self, "skeleton_attachment_get", {Text("upper")})), "");
    EXPECT_TRUE(said.empty());
    CallAs(m_self, "skeleton_attachment_destroy", {Text("gem")});
    EXPECT_EQ(said, "skeleton_attachment_destroy: Attempted to destroy non-existant attachment 'gem'\n");
    Console_Settings().overlayLogHook = nullptr;
    GR_Texture_Free(page);
}

}  // namespace
