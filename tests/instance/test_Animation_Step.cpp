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
#include "data/Game_File.h"
#include "host/Timing.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "room/Room.h"
#include "instance/Event_Perform.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "room/Layer.h"
#include "room/Layer_Builtins.h"
#include "script/GC_Barrier.h"
#include "script/RefString.h"
#include "script/Script_Static.h"
#include "script/Script_Var.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Keys.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_TestSupport.h"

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

// The message text and element id of a sprite event.
std::string MessageOf(int32_t map)
{
    CDS_Map* m = DsMap_GetByIndex(map);
    if (!m) return "<no map>";
    auto text = [&](const char* key) -> std::string {
        RValue k = RValue_Undefined();
        RValue_InitString(&k, key);
        const DsMapEntry* e = m->Find(&k);
        RValue_ReleaseRefs(&k);
        if (!e) return "<none>";
        if (const char* t = RValue_StringText(&e->value)) return t;
        return std::to_string(int64_t(RValue_ToReal(&e->value)));
    };
    return text("event_type") + "/" + text("message") + "/" + text("element_id");
}

// An instance's image animation and a sprite element's collect the message
// keyframes of their sprite's own sequence as they cross them, once a pass
// over the sprite, owned by the layer element that shows the sprite; the
// objects hear them the same step. A sprite without such a sequence
// collects nothing.
TEST_F(AnimationStepTest, AnimatedSpritesCollectTheirSequencesMessages)
{
    GameDataBuilder game;
    game.sprites.push_back(Sprite("spr_walk", 1, 1));  // a frame a step
    game.sprites.push_back(Sprite("spr_plain", 1, 1));
    const std::string heard = EventName("obj_walker", EVENT_OTHER, 76);
    for (const char* name : {"obj_walker", "obj_plain"}) {
        GameDataObject o;
        o.name = name;
        o.sprite = std::string(name) == "obj_walker" ? 0 : 1;
        if (o.sprite == 0) o.events = {{EVENT_OTHER, 76, heard}};
        game.objects.push_back(o);
    }
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_a";
    room.instances.push_back({.object = "obj_walker"});
    room.instances.push_back({.object = "obj_plain"});
    GameDataLayer instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.instances = {0, 1};
    GameDataLayer assets;
    assets.name = "Assets";
    assets.id = 2;
    assets.kind = 3;
    assets.depth = 100;
    GameDataLayerAsset walking;
    walking.index = 0;
    walking.speed = 1;
    GameDataLayerAsset plain;
    plain.index = 1;
    assets.sprites = {walking, plain};
    room.layers = {instances, assets};
    ASSERT_TRUE(Start(game, {{heard, [this](VXObjectBase*) { log.push_back(MessageOf(Event_DataMap())); }}}));
    FrameTimer::SetFPS(60);

    // A frame a game frame.
    CSequence* own = SpriteSequenceWithMessage(1, 1, "step_two");
    ASSERT_EQ(own->messageEventKeyframes->GetNumKeys(), 1);
    Sequence_SetSpriteSequence(0, own);

    CRoom* r = Room_Current();
    const auto* instanceElement = r->InstanceMap().Find(r->activeHead->id);
    ASSERT_NE(instanceElement, nullptr);
    CLayer* layer = CLayerManager::GetLayerFromName(r, "Assets");
    ASSERT_NE(layer, nullptr);
    int32_t spriteElement = -1;
    for (CLayerElement* e = layer->first; e; e = e->next)
        if (e->kind == LAYER_ELEMENT_SPRITE && static_cast<CLayerSpriteElement*>(e)->spriteIndex == 0) spriteElement = e->id;
    ASSERT_GE(spriteElement, 0);

    const std::string once = "sprite event/step_two/" + std::to_string(instanceElement->value->id) +
                             " sprite event/step_two/" + std::to_string(spriteElement);
    for (int f = 0; f < 4; ++f) ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), once);
    log.clear();
    for (int f = 0; f < 4; ++f) ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), once);
    Sequence_SetSpriteSequence(0, nullptr);
}

// The sprite messages collected in a frame go out after its Step events
// whatever the data file's version, and the list is empty afterwards.
TEST_F(AnimationStepTest, SpriteMessagesGoOutInEveryGame)
{
    GameDataBuilder game;
    const std::string heard = EventName("obj_listener", EVENT_OTHER, 76);
    const std::string step = EventName("obj_listener", EVENT_STEP, 0);
    GameDataObject o;
    o.name = "obj_listener";
    o.events = {{EVENT_OTHER, 76, heard}, {EVENT_STEP, 0, step}};
    game.objects.push_back(o);
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_a";
    room.instances.push_back({.object = "obj_listener"});
    ASSERT_TRUE(Start(game, {{heard, [this](VXObjectBase*) { log.push_back(MessageOf(Event_DataMap())); }},
                             {step, Note(&log, "step")}}));
    CSequence* own = SpriteSequenceWithMessage(1, 1, "hello");
    GCRootScope keep(own);
    struct RestoreVersion {
        bool version2 = g_GameFile.version2;
        ~RestoreVersion() { g_GameFile.version2 = version2; }
    } restore;
    for (const bool v2 : {false, true}) {
        g_GameFile.version2 = v2;
        log.clear();
        Sequence_PendingSpriteMessages().push_back({own->messageEventKeyframes->At(0), 7});
        ASSERT_TRUE(Frame());
        EXPECT_EQ(Joined(), "step sprite event/hello/7") << "version 2: " << v2;
        EXPECT_TRUE(Sequence_PendingSpriteMessages().empty());
    }
}

// The moments that ran, as "moment:<object name>" of their self.
std::vector<std::string>* g_moments = nullptr;

RValue& NoteMoment(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    // A sprite element's moments run as the game's.
    const CInstance* i = Instance_Cast(self);
    const char* who = !i ? "game" : i->objectIndex == 0 ? "loop" : "once";
    if (g_moments) g_moments->push_back(std::string("moment:") + who);
    return result;
}

// A sprite's own sequence of `length` frames a game frame at `speed`: one
// sprite-frames key for each image (two sequence frames each), and a
// moment at `moment` calling NoteMoment.
CSequence* OwnSequence(float length, float speed, int32_t loopmode, float moment, RValue* method)
{
    auto* own = new CSequence();
    own->length = length;
    own->playbackSpeed = speed;
    own->playbackSpeedType = kSeqSpeedFramesPerGameFrame;
    own->loopmode = loopmode;
    std::vector<SeqKeyDesc> keys;
    for (int32_t image = 0; float(2 * image) < length; ++image) keys.push_back(Key(float(2 * image), 2, image));
    own->AddTrack(Track(kSeqTrackSpriteFrames, keys));
    SequenceChannelMap* map = SequenceChannelMap_New();
    CTrackKeyBase* key = SequenceKey_New(kSeqKeyMoment);
    key->channel = 0;
    key->AddValue("event", method, 0);
    map->Insert(0, key);
    own->momentKeyframes->AddKeyframe(moment, 0, false, false, map);
    return own;
}

// Two instances whose four-frame sprites (a frame a step as plain sprites)
// carry sequences of two frames an image, at a sequence frame a step: one
// loops, one plays once. image_index moves half an image a step with the
// playhead; the loop wraps at its end with Animation End, the play-once
// stops at its end (the sequence shows no frame there, -1) and reports
// Animation End at every step it stays there. The moment at 2.5 runs for
// the instance whose head crosses it. image_index set by game code moves
// the playhead to the key showing it, and the head goes on from there.
TEST_F(AnimationStepTest, SpritesCarryingASequencePlayItByThePlayhead)
{
    GameDataBuilder game;
    game.sprites.push_back(Sprite("spr_loop", 1, 1));
    game.sprites.push_back(Sprite("spr_once", 1, 1));
    std::map<std::string, EventHandler> handlers;
    int step = 0;
    for (const char* name : {"obj_loop", "obj_once"}) {
        GameDataObject o;
        o.name = name;
        o.sprite = std::string(name) == "obj_loop" ? 0 : 1;
        const std::string end = EventName(name, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
        o.events = {{EVENT_OTHER, EVENT_OTHER_ANIMATION_END, end}};
        handlers[end] = Note(&log, std::string("end:") + (name + 4));
        if (o.sprite == 0) {
            const std::string stepEvent = EventName(name, EVENT_STEP, 0);
            o.events.push_back({EVENT_STEP, 0, stepEvent});
            handlers[stepEvent] = [&step](VXObjectBase* self) {
                if (step == 10) static_cast<CInstance*>(self)->imageIndex = 3;
            };
        }
        game.objects.push_back(o);
    }
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_a";
    room.instances.push_back({.object = "obj_loop"});
    room.instances.push_back({.object = "obj_once"});
    ASSERT_TRUE(Start(game, handlers));
    g_moments = &log;
    ScriptVar method;
    Method_Create(&method.Value(), NoteMoment, nullptr);
    Sequence_SetSpriteSequence(0, OwnSequence(8, 1, kSeqPlayLoop, 2.5f, &method.Value()));
    Sequence_SetSpriteSequence(1, OwnSequence(4, 1, kSeqPlayOneShot, 2.5f, &method.Value()));

    struct Row {
        const char* indices;  // after the step
        const char* events;
    };
    const Row rows[] = {
        {"0.5 0.5 ", ""},
        {"1 1 ", ""},
        {"1.5 1.5 ", "moment:loop moment:once"},
        {"2 -1 ", "end:once"},
        {"2.5 -1 ", "end:once"},
        {"3 -1 ", "end:once"},
        {"3.5 -1 ", "end:once"},
        {"0 -1 ", "end:loop end:once"},
        {"0.5 -1 ", "end:once"},
        // Set to 3 in this step's Step event.
        {"3 -1 ", "end:once"},
        // The playhead moves to 6 (image 3's key), then on to 7.
        {"3.5 -1 ", "end:once"},
        {"0 -1 ", "end:loop end:once"},
    };
    for (const Row& row : rows) {
        ++step;
        log.clear();
        ASSERT_TRUE(Frame());
        EXPECT_EQ(Indices(), row.indices) << "step " << step;
        EXPECT_EQ(Joined(), row.events) << "step " << step;
    }
    CInstance* looping = Room_Current()->activeHead;
    EXPECT_FLOAT_EQ(looping->sequencePlayhead, 0);

    // A sprite change that resets image_index puts the playhead on the
    // first key of the new sprite's frames.
    looping->imageIndex = 7;
    looping->sequencePlayhead = 5;
    looping->SetSprite(1);
    EXPECT_EQ(looping->imageIndex, 0);
    EXPECT_EQ(looping->sequencePlayhead, 0);
    g_moments = nullptr;
    Sequence_SetSpriteSequence(0, nullptr);
    Sequence_SetSpriteSequence(1, nullptr);
}

// A ping-pong sequence of 4 frames (image 0 on frames 0 to 2, image 1 on 2
// to 4) at 1.5 frames a step, with a moment at 2.25, on a sprite that an
// instance shows and an asset layer's sprite element shows. Both heads
// bounce at each end and play back from there (the speed factor turns its
// sign), crossing the moment forwards, backwards and forwards again. The
// instance's image follows the track between keys and gets Animation End
// at each turn; the element shows the image of the key under its head and
// its moments run as the game's.
TEST_F(AnimationStepTest, PingPongSequencesBounceAndPlayBack)
{
    GameDataBuilder game;
    game.sprites.push_back(Sprite("spr_swing", 1.5f, 1));
    GameDataObject o;
    o.name = "obj_loop";  // object 0: its moments are noted as "loop"
    o.sprite = 0;
    const std::string end = EventName(o.name, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
    o.events = {{EVENT_OTHER, EVENT_OTHER_ANIMATION_END, end}};
    game.objects.push_back(o);
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_a";
    room.instances.push_back({.object = "obj_loop"});
    GameDataLayer instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.instances = {0};
    GameDataLayer assets;
    assets.name = "Assets";
    assets.id = 2;
    assets.kind = 3;
    assets.depth = 100;
    GameDataLayerAsset swinging;
    swinging.index = 0;
    assets.sprites = {swinging};
    room.layers = {instances, assets};
    ASSERT_TRUE(Start(game, {{end, Note(&log, "end")}}));
    g_moments = &log;
    ScriptVar method;
    Method_Create(&method.Value(), NoteMoment, nullptr);
    Sequence_SetSpriteSequence(0, OwnSequence(4, 1.5f, kSeqPlayPingPong, 2.25f, &method.Value()));

    CInstance* swing = Room_Current()->activeHead;
    CLayer* layer = CLayerManager::GetLayerFromName(Room_Current(), "Assets");
    ASSERT_NE(layer, nullptr);
    CLayerSpriteElement* element = nullptr;
    for (CLayerElement* e = layer->first; e; e = e->next)
        if (e->kind == LAYER_ELEMENT_SPRITE) element = static_cast<CLayerSpriteElement*>(e);
    ASSERT_NE(element, nullptr);

    struct Row {
        float head;          // both heads after the step
        float image;         // the instance's image_index
        float elementImage;  // the element's image index
        float factor;        // both speed factors
        const char* events;
    };
    const Row rows[] = {
        {1.5f, 0.75f, 0, 1, ""},
        {3, 1.5f, 1, 1, "moment:loop moment:game"},
        // 4.5 turns back at the end to 3.5.
        {3.5f, 1.75f, 1, -1, "end"},
        {2, 1, 1, -1, "moment:loop moment:game"},
        {0.5f, 0.25f, 0, -1, ""},
        // -1 turns forwards at the start to 1.
        {1, 0.5f, 0, 1, "end"},
        {2.5f, 1.25f, 1, 1, "moment:loop moment:game"},
    };
    int step = 0;
    for (const Row& row : rows) {
        ++step;
        log.clear();
        ASSERT_TRUE(Frame());
        EXPECT_FLOAT_EQ(swing->sequencePlayhead, row.head) << "step " << step;
        EXPECT_FLOAT_EQ(element->headPosition, row.head) << "step " << step;
        EXPECT_FLOAT_EQ(swing->imageIndex, row.image) << "step " << step;
        EXPECT_FLOAT_EQ(element->imageIndex, row.elementImage) << "step " << step;
        EXPECT_EQ(swing->sequenceSpeedFactor, row.factor) << "step " << step;
        EXPECT_EQ(element->sequenceSpeedFactor, row.factor) << "step " << step;
        EXPECT_EQ(Joined(), row.events) << "step " << step;
    }
    g_moments = nullptr;
    Sequence_SetSpriteSequence(0, nullptr);
}

// A sprite element whose sprite carries a sequence moves its head by the
// sprite's rate (not the sequence's): per second it follows the game speed.
// A play-once head stops at the sequence's end, where the last key still
// shows.
TEST_F(AnimationStepTest, SpriteElementsPlayTheirSequenceAtTheSpritesRate)
{
    GameDataBuilder game;
    game.sprites.push_back(Sprite("spr_seconds", 30, 0));  // 30 a second
    GameDataRoom& room = game.rooms.emplace_back();
    room.name = "room_a";
    GameDataLayer assets;
    assets.name = "Assets";
    assets.id = 2;
    assets.kind = 3;
    GameDataLayerAsset element;
    element.index = 0;
    element.speed = 2;
    assets.sprites = {element};
    room.layers = {assets};
    ASSERT_TRUE(Start(game, {}));
    ScriptVar method;
    Method_Create(&method.Value(), NoteMoment, nullptr);
    // The sequence's own rate is not the element's.
    Sequence_SetSpriteSequence(0, OwnSequence(4, 100, kSeqPlayOneShot, 9, &method.Value()));
    CLayer* layer = CLayerManager::GetLayerFromName(Room_Current(), "Assets");
    ASSERT_NE(layer, nullptr);
    auto* s = static_cast<CLayerSpriteElement*>(layer->first);
    ASSERT_EQ(s->kind, LAYER_ELEMENT_SPRITE);

    FrameTimer::SetFPS(60);  // 30 / 60 x 2: a frame a step
    const float heads[] = {1, 2, 3, 4, 4};
    const float images[] = {0, 1, 1, 1, 1};
    for (int k = 0; k < 5; ++k) {
        ASSERT_TRUE(Frame());
        EXPECT_EQ(s->headPosition, heads[k]) << "step " << k + 1;
        EXPECT_EQ(s->imageIndex, images[k]) << "step " << k + 1;
    }
    // At 120 frames a second, half a frame a step.
    s->headPosition = 1;
    FrameTimer::SetFPS(120);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(s->headPosition, 1.5f);
    EXPECT_EQ(s->imageIndex, 0);
    Sequence_SetSpriteSequence(0, nullptr);
}

}  // namespace
