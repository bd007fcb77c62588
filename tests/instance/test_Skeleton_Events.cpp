// A game's walker (the generated skeleton) raising Other event 59 through
// its object's event handler: once per "footstep" crossed, with the event's
// map in event_data only while the handler runs; none when its frames go
// backwards; a handler that takes the skeleton away (a new sprite) while
// its update delivers; and point queries whose refresh of the walker's box
// runs the handler.
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "RoomGame_Fixture.h"
#include "GameData_Textures.h"
#include "SkelGen.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/Event_Perform.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_Queries.h"
#include "instance/Instance_Skeleton.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/RValue.h"
#include "script/RefString.h"
#include "sprite/Skeleton_Errors.h"
#include "sprite/Sprite_Table.h"

namespace {

// The generated walker as a data-file sprite.
GameDataSprite WalkerSprite(GameDataTextures& textures)
{
    std::string json, atlas;
    GameDataImage page;
    for (const SkelGenFile& f : SkelGen_Make("walker")) {
        const std::string text(f.bytes.begin(), f.bytes.end());
        if (f.name == "walker.json") json = text;
        if (f.name == "walker.atlas") atlas = text;
        if (f.name == "walker.png") {
            const std::string path = ::testing::TempDir() + "skeleton_events_walker.png";
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
            std::string error;
            EXPECT_TRUE(GameData_ReadPNGFile(path, &page, &error)) << error;
            page.name = f.name;
        }
    }
    return GameData_MakeSkeletonSprite(textures, "spr_walker", json, atlas, {page}, 3);
}

std::string MapText(CDS_Map* map, const char* key)
{
    RValue k = RValue_Undefined();
    RValue_InitString(&k, key);
    const DsMapEntry* e = map->Find(&k);
    RValue_ReleaseRefs(&k);
    if (!e) return "<none>";
    if (const char* t = RValue_StringText(&e->value)) return t;
    return std::to_string(RValue_ToReal(&e->value));
}

class SkeletonEventsTest : public RoomGameTest {
protected:
    // Starts a game whose one walker runs `onEvent` in its Other event 59
    // (after noting the event's map in the log); with skeletonCollision its
    // skeleton decides its collisions; with noteAnimationEnd its Animation
    // End event logs "end". Object 1, a child of the walker's object, is a
    // 16 x 16 block that runs no code.
    void StartWalker(std::function<void(CInstance*)> onEvent, bool skeletonCollision = false,
                     bool noteAnimationEnd = false)
    {
        GameDataBuilder game;
        game.sprites.push_back(WalkerSprite(game.textures));
        if (skeletonCollision) game.sprites.back().collisionKind = SPRITE_COLLISION_SKELETON;
        GameDataSprite block;
        block.name = "spr_block";
        block.width = block.height = 16;
        block.bboxRight = block.bboxBottom = 15;
        block.collisionKind = SPRITE_COLLISION_RECTANGLE;
        block.frames = {-1};
        game.sprites.push_back(block);
        GameDataObject o;
        o.name = "obj_walker";
        o.sprite = 0;
        o.events = {{EVENT_OTHER, EVENT_OTHER_ANIMATION_EVENT, EventName("obj_walker", EVENT_OTHER, 59)}};
        const std::string end = EventName("obj_walker", EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
        if (noteAnimationEnd) o.events.push_back({EVENT_OTHER, EVENT_OTHER_ANIMATION_END, end});
        game.objects.push_back(o);
        game.objects.push_back({.name = "obj_block", .sprite = 1, .parent = "obj_walker"});
        GameDataRoom& room = game.rooms.emplace_back();
        room.name = "room_a";
        room.speed = 60;
        GameDataInstance& i = room.instances.emplace_back();
        i.object = "obj_walker";
        i.imageSpeed = 0;
        std::map<std::string, EventHandler> handlers = {
            {EventName("obj_walker", EVENT_OTHER, 59), [this, onEvent](VXObjectBase* self) {
                 CDS_Map* map = DsMap_GetByIndex(Event_DataMap());
                 ASSERT_NE(map, nullptr);
                 log.push_back(MapText(map, "name") + "/" + MapText(map, "track") + "/" + MapText(map, "integer") +
                               "/" + MapText(map, "float") + "/" + MapText(map, "string"));
                 if (onEvent) onEvent(Instance_Cast(self));
             }}};
        if (noteAnimationEnd) handlers[end] = Note(&log, "end");
        ASSERT_TRUE(Start(game, handlers));
        ASSERT_EQ(Skeleton_GetErrorCount(), 0) << Skeleton_GetLastError();
        walker = Room_Current()->activeHead;
        ASSERT_TRUE(walker && walker->GetSkeleton());
        framesPerSecond = 1.0 / Instance_SkeletonSecondsPerFrame(walker);
    }
    // Poses the walker at a time of its one-second walk.
    void PoseAt(double seconds)
    {
        walker->SetImageIndex(float(seconds * framesPerSecond));
        Instance_UpdateSkeleton(walker);
    }

    CInstance* walker = nullptr;
    double framesPerSecond = 0;
};

TEST_F(SkeletonEventsTest, FootstepsRaiseEvent59OnceEachWithTheirMap)
{
    StartWalker(nullptr);
    if (HasFatalFailure()) return;
    PoseAt(0.2);
    EXPECT_EQ(Joined(), "");
    PoseAt(0.3);
    PoseAt(0.3);  // not crossed again
    EXPECT_EQ(Joined(), "footstep/0.000000/1.000000/0.500000/left");
    EXPECT_EQ(Event_DataMap(), -1);
    // A jump of over half the walk plays forwards (no direction kept).
    PoseAt(0.9);
    // Backwards over both steps: nothing.
    PoseAt(0.5);
    PoseAt(0.2);
    EXPECT_EQ(Joined(), "footstep/0.000000/1.000000/0.500000/left footstep/0.000000/1.000000/0.500000/right");
}

// The animation step wraps a skeleton's image at the frame count of the
// animation it plays: after a change to the idle animation (twice the
// walk's length) the walker runs on past the walk's count, and wraps with
// Animation End at the idle's.
TEST_F(SkeletonEventsTest, TheAnimationWrapsAtTheCurrentAnimationsFrameCount)
{
    StartWalker(nullptr, false, true);
    if (HasFatalFailure()) return;
    const int32_t walk = Sprite_GetAnimFrameCount(walker->spriteIndex);
    ASSERT_TRUE(walker->GetSkeleton()->SetAnimation("idle", true, 1));
    const int32_t idle = walker->GetImageNumber();
    ASSERT_GT(idle, walk);
    walker->imageSpeed = 1;
    walker->SetImageIndex(0);
    ASSERT_TRUE(Frame());
    const float step = walker->GetImageIndex();
    ASSERT_GT(step, 0);
    ASSERT_LT(step, 2);

    walker->SetImageIndex(float(walk) - step / 2);
    ASSERT_TRUE(Frame());
    EXPECT_FLOAT_EQ(walker->GetImageIndex(), float(walk) + step / 2);
    EXPECT_EQ(Joined(), "");
    walker->SetImageIndex(float(idle) - step / 2);
    ASSERT_TRUE(Frame());
    EXPECT_FLOAT_EQ(walker->GetImageIndex(), step / 2);
    EXPECT_EQ(Joined(), "end");
}

// Both steps crossed in one update: the first handler gives the walker a
// new sprite, which takes its skeleton away; the second step is not
// delivered and nothing of the state is used afterwards (the address
// sanitizer watches).
TEST_F(SkeletonEventsTest, AHandlerMayTakeTheSkeletonAway)
{
    StartWalker([](CInstance* i) { i->SetSprite(-1); });
    if (HasFatalFailure()) return;
    PoseAt(0.9);
    EXPECT_EQ(Joined(), "footstep/0.000000/1.000000/0.500000/left");
    EXPECT_EQ(walker->skeleton, nullptr);
    EXPECT_EQ(Event_DataMap(), -1);
}

// A point query over the room or the walker's object (the block's parent)
// refreshes the walker's box first, and the refresh crosses a footstep:
// the handler destroys the block after the walker and makes another at
// the point. The query answers for the instances there when it began: the
// destroyed block is passed over and the new one is not met. Each case has
// a walker of its own (a footstep is delivered once).
TEST_F(SkeletonEventsTest, PointQueriesAnswerForTheInstancesAtTheirStart)
{
    constexpr float kX = 2000, kY = 2000;
    CInstance* block = nullptr;
    CInstance* made = nullptr;
    StartWalker(
        [&](CInstance*) {
            Instance_Destroy(block);
            made = Instance_CreateAtDepth(1, kX - 8, kY - 8, 0, nullptr);
        },
        true);
    if (HasFatalFailure()) return;
    using Query = CInstance* (*)(int32_t target, InstanceList* list);
    const struct {
        const char* name;
        Query query;
        int32_t target;
    } cases[] = {
        {"instance_position, room", [](int32_t t, InstanceList* l) { return Instance_Position(kX, kY, t, l); },
         kTargetAll},
        {"instance_position, object", [](int32_t t, InstanceList* l) { return Instance_Position(kX, kY, t, l); }, 0},
        {"collision_point, room",
         [](int32_t t, InstanceList* l) { return Collision_Point(nullptr, kX, kY, t, false, false, l); }, kTargetAll},
        {"collision_point, object",
         [](int32_t t, InstanceList* l) { return Collision_Point(nullptr, kX, kY, t, false, false, l); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh walker and block, in that order, the last case's destroyed.
        if (made) {
            Instance_Destroy(walker);
            Instance_Destroy(made);
            walker = Instance_CreateAtDepth(0, 0, 0, 0, nullptr);
            ASSERT_TRUE(walker && walker->GetSkeleton());
        }
        block = Instance_CreateAtDepth(1, kX - 8, kY - 8, 0, nullptr);
        ASSERT_NE(block, nullptr);
        PoseAt(0.2);
        log.clear();
        // The next refresh of the walker's box crosses the left footstep.
        walker->SetImageIndex(float(0.3 * framesPerSecond));
        InstanceList found;
        EXPECT_EQ(c.query(c.target, &found), nullptr);
        EXPECT_TRUE(found.empty());
        EXPECT_EQ(Joined(), "footstep/0.000000/1.000000/0.500000/left");
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(c.query(c.target, nullptr), made);
    }
}

}  // namespace
