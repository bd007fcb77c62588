// The animation step of a frame: image_index advances by image_speed times
// the sprite's rate (frames per game frame, or frames per second over the
// frame rate), wraps both ways at the frame count, and Animation End runs
// once for each wrap; an instance without a sprite counts up and wraps at
// every step.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "RoomGame_Fixture.h"
#include "host/Timing.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "room/Room.h"
#include "instance/Event_Perform.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"

namespace {

class AnimationStepTest : public RoomGameTest {
protected:
    void TearDown() override
    {
        FrameTimer::SetFPS(0);
        RoomGameTest::TearDown();
    }

    // One four-frame sprite at rate `speed` of kind `speedType`.
    static GameDataSprite Sprite(const std::string& name, float speed, int32_t speedType)
    {
        GameDataSprite s;
        s.name = name;
        s.frames = {-1, -1, -1, -1};
        s.speed = speed;
        s.speedType = speedType;
        return s;
    }

    // The instances' image_index, in creation order.
    std::string Indices() const
    {
        std::string out;
        for (CInstance* i = Room_Current()->activeHead; i; i = i->next) {
            char text[32];
            std::snprintf(text, sizeof text, "%g ", double(i->imageIndex));
            out += text;
        }
        return out;
    }
};

TEST_F(AnimationStepTest, IndexAdvancesByTheSpritesRateAndWrapsWithAnimationEnd)
{
    GameDataBuilder game;
    game.sprites.push_back(Sprite("spr_seconds", 30, 0));  // 30 a second
    game.sprites.push_back(Sprite("spr_frames", 0.5f, 1));  // half a frame a step
    std::map<std::string, EventHandler> handlers;
    const char* names[] = {"obj_seconds", "obj_frames", "obj_none"};
    const int32_t sprites[] = {0, 1, -1};
    for (int k = 0; k < 3; ++k) {
        GameDataObject o;
        o.name = names[k];
        o.sprite = sprites[k];
        const std::string end = EventName(names[k], EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
        o.events = {{EVENT_OTHER, EVENT_OTHER_ANIMATION_END, end}};
        handlers[end] = Note(&log, std::string("end:") + names[k]);
        game.objects.push_back(o);
    }
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_a";
    // Per second at 60 frames a second: half a frame a step; per game
    // frame backwards from 0; no sprite.
    room.instances.push_back({.object = "obj_seconds"});
    room.instances.push_back({.object = "obj_frames", .imageSpeed = -1});
    room.instances.push_back({.object = "obj_none", .imageSpeed = 0.25f});
    ASSERT_TRUE(Start(game, handlers));
    FrameTimer::SetFPS(60);

    ASSERT_TRUE(Frame());
    EXPECT_EQ(Indices(), "0.5 3.5 0.25 ");
    EXPECT_EQ(Joined(), "end:obj_frames end:obj_none");
    log.clear();
    for (int f = 0; f < 7; ++f) ASSERT_TRUE(Frame());
    // 4 reached at the eighth step: wrapped to 0, one Animation End.
    EXPECT_EQ(Indices(), "0 0 2 ");
    EXPECT_EQ(Joined(), "end:obj_none end:obj_none end:obj_none end:obj_none end:obj_none end:obj_none "
                        "end:obj_seconds end:obj_none");
}

}  // namespace
