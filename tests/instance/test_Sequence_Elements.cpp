// Sequence and particle-system elements of a room's asset layer, read back
// from the screen target: made at room start, the sequence playing on each
// frame's draw under the element's placement, its instance track drawing
// the instance it owns (which the layer walk then leaves alone), the
// particle element under its own placement, and both ended at room end
// with the systems their tracks made; a particle track's system stepping
// once a frame and bursting again when the head wraps; the messages the
// heads crossed broadcast in the room's sequence phase.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "RoomGame_Fixture.h"
#include "draw/Draw_Frame.h"
#include "draw/Draw_SequenceElements.h"
#include "draw/GR_Draw.h"
#include "draw/Sequence_Draw.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "host/Debug_Profiler.h"
#include "host/Error.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/Event_Perform.h"
#include "instance/Instance_Commands.h"
#include "instance/Object_Table.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "script/RefString.h"
#include "sequence/Sequence_Manager.h"
#include "particle/EmbeddedImages.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"
#include "platform/Platform_Window.h"
#include "room/Layer.h"
#include "room/Layer_Builtins.h"
#include "script/Builtin_Table.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/Variable_Access.h"
#include "script/Variable_Names.h"
#include "script/Script_Var.h"
#include "room/Room.h"
#include "room/Room_Sequences.h"
#include "room/Room_Table.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Playback.h"
#include "sequence/Sequence_TrackPath.h"
#include "sequence/Sequence_Tables.h"
#include "sequence/Sequence_TestSupport.h"
#include "sprite/GR_Texture.h"
#include "sprite/Sprite_Table.h"

namespace {

using Rgba = std::vector<uint8_t>;
const Rgba kBlack{0, 0, 0, 0xFF}, kRed{0xFF, 0, 0, 0xFF}, kGreen{0, 0xFF, 0, 0xFF}, kBlue{0, 0, 0xFF, 0xFF};

class SequenceElementTest : public RoomGameTest {
protected:
    void SetUp() override
    {
        RoomGameTest::SetUp();
        PlatformWindowDesc desc;
        desc.width = 64;
        desc.height = 64;
        ASSERT_TRUE(Platform_WindowCreate(desc)) << Platform_LastError();
        ASSERT_TRUE(Graphics_Init(64, 64, 0));
        Draw_InstallElementHooks();
        EmbeddedImages_Register(EmbeddedImageTable);
        Particle_InitShapes();
    }
    void TearDown() override
    {
        Layer_Hooks() = LayerHooks{};
        Layer_SequenceHooks() = LayerSequenceHooks{};
        Sequence_ParticleHooks() = SequenceParticleHooks{};
        Sequence_FreeAll();
        Particle_ResetAll();
        Sprite_Shutdown();
        RoomGame_ResetDrawing();  // the surfaces the frames made, the application surface's among them
        Graphics_Shutdown();
        GR_Texture_FreeAll();
        Platform_VideoQuit();
        RoomGameTest::TearDown();
    }
    // A one-frame 4 x 4 sprite of one colour (RGBA bytes), origin (0, 0).
    static int32_t Block(const Rgba& rgba)
    {
        std::vector<uint8_t> pixels;
        for (int k = 0; k < 16; ++k) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
        const int32_t index = Sprite_AddEmpty();
        Sprite_Data(index)->LoadFromPixels(pixels.data(), 4, 4, 1, 0, false, false, 0, 0, true);
        return index;
    }
    // Appends a track: the tracks are drawn in the order added here.
    static CSequenceBaseTrack* AddTrack(CSequence* s, int32_t kind, std::vector<SeqKeyDesc> keys)
    {
        SeqList tracks;
        for (CSequenceBaseTrack* t = s->tracks; t; t = t->nextTrack) tracks.push_back(t);
        tracks.push_back(Track(kind, std::move(keys)));
        SetTracks(s, tracks);
        return tracks.back();
    }
    void DrawOneFrame()
    {
        ASSERT_TRUE(Graphics_StartFrame());
        SequenceManager_UpdateMoments(Room_Current());
        Draw_Frame();
        Graphics_EndDeviceFrame();
        DebugProfiler_EndFrame();
    }
    static Rgba Pixel(int x, int y) { return Graphics_GetTextureData(Graphics_GetScreenTarget(), x, y, 1, 1); }
};

TEST_F(SequenceElementTest, AssetLayerSequencesAndParticleSystemsPlayDrawAndEndWithTheRoom)
{
    // A sequence of 60 frames at 10 a game frame, looping: red for its
    // first half, green for the second; an instance track; a particle
    // track whose system draws nothing of its own.
    CSequence* sequence = NewSequence(60, 10, kSeqPlayLoop);
    sequence->playbackSpeedType = kSeqSpeedFramesPerGameFrame;
    const int32_t sequenceIndex = sequence->index;
    // The element builtins take a sequence as its struct too, while the
    // table holds it.
    {
        RValue asStruct = RValue_Undefined();
        asStruct.obj = sequence, asStruct.flags = 0, asStruct.kind = VALUE_OBJECT;
        ASSERT_NE(Layer_SequenceHooks().sequenceFromValue, nullptr);
        EXPECT_EQ(Layer_SequenceHooks().sequenceFromValue(&asStruct), sequenceIndex);
        CSequence* gone = NewSequence(10, 1);
        Sequence_Remove(gone->index);
        asStruct.obj = gone;
        EXPECT_EQ(Layer_SequenceHooks().sequenceFromValue(&asStruct), -1);
    }
    // One white square particle 4 x 4 about (0, 0), burst at creation.
    const int32_t type = ParticleType_Create();
    ParticleType_SetShape(type, 2);
    ParticleType_SetSize(type, 0.0625f, 0.0625f, 0, 0);
    CParticleEmitter burst;
    burst.mode = 1;
    burst.number = 1;
    burst.parttype = type;
    CParticleSystemAsset dot;
    dot.emitters = {ParticleTemplate_Add(burst, "dot")};
    const int32_t asset = ParticleAsset_Add(dot);
    const int32_t trackAsset = ParticleAsset_Add(CParticleSystemAsset{});

    GameDataBuilder game;
    GameDataObject object;
    object.name = "obj_owned";
    object.events.push_back({8, 0, EventName("obj_owned", 8, 0)});
    game.objects.push_back(object);
    GameDataRoom room;
    room.name = "r0";
    room.width = room.height = 64;
    room.colour = 0;
    GameDataInstance owner;
    owner.x = 4;
    owner.y = 48;
    owner.object = "obj_owned";
    room.instances.push_back(owner);
    GameDataLayer instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.instances = {0};
    GameDataLayer assets;
    assets.name = "Assets";
    assets.id = 2;
    assets.kind = 3;
    assets.depth = 100;
    GameDataLayerAsset s;
    s.index = sequenceIndex;
    s.x = 16, s.y = 8, s.scaleX = 2;
    assets.sequences.push_back(s);
    GameDataLayerAsset p;
    p.index = asset;
    p.x = 48, p.y = 8, p.scaleX = 2;
    p.colour = 0xFF00FF00u;  // green
    assets.particles.push_back(p);
    room.layers = {instances, assets};
    game.rooms.push_back(room);
    std::map<std::string, EventHandler> handlers{{EventName("obj_owned", 8, 0), [this](VXObjectBase* self) {
                                                      log.push_back("owned");
                                                      const CInstance* i = Instance_Cast(self);
                                                      GR_Draw_SetColourDirect(0xFF0000);  // blue
                                                      GR_Draw_Rectangle(i->x, i->y, i->x + 3, i->y + 3, false);
                                                  }}};
    ASSERT_TRUE(Start(game, handlers)) << Log();

    // Room start made the sequence's instance and the particle system.
    CLayer* layer = CLayerManager::GetLayerFromName(Room_Current(), "Assets");
    ASSERT_NE(layer, nullptr);
    CLayerSequenceElement* se = nullptr;
    CLayerParticleElement* pe = nullptr;
    for (CLayerElement* e = layer->first; e; e = e->next) {
        if (e->kind == LAYER_ELEMENT_SEQUENCE) se = static_cast<CLayerSequenceElement*>(e);
        if (e->kind == LAYER_ELEMENT_PARTICLE) pe = static_cast<CLayerParticleElement*>(e);
    }
    ASSERT_TRUE(se && pe);
    ASSERT_NE(SequenceInstance_Find(se->instanceId), nullptr);
    ASSERT_TRUE(ParticleSystem_Exists(pe->systemId));

    const int32_t red = Block(kRed), green = Block(kGreen);
    AddTrack(sequence, kSeqTrackGraphic, {Key(0, 30, red), Key(30, 30, green)});
    AddTrack(sequence, kSeqTrackInstance, {Key(0, 60, 0)});
    AddTrack(sequence, kSeqTrackParticle, {Key(0, 60, trackAsset)});
    CInstance* inst = CInstance_Find(Room_Current()->activeHead->id);
    ASSERT_NE(inst, nullptr);
    {
        // Handed to the instance track's key (object 0) as an override.
        SequenceStackScope scope(sequence);
        SequenceInstance_SetupTrackInstances(SequenceInstance_Find(se->instanceId), sequence->tracks, 0, inst->id, -1);
    }

    // Owned by the sequence (both flags): drawn once, by its track.
    inst->instanceFlags |= INSTANCE_SEQUENCE_CONTROLLED | INSTANCE_DRAWN_BY_SEQUENCE;
    DrawOneFrame();  // head 10
    EXPECT_EQ(Joined(), "owned");
    // Scaled 2 across from (16, 8): red over 16..23.
    EXPECT_EQ(Pixel(17, 9), kRed);
    EXPECT_EQ(Pixel(22, 11), kRed);
    EXPECT_EQ(Pixel(25, 9), kBlack);
    // The instance track draws under no element placement.
    EXPECT_EQ(Pixel(5, 49), kBlue);
    // The particle square 4 wide about (0, 0), scaled 2 across, at (48, 8),
    // tinted by the element's green.
    EXPECT_EQ(Pixel(45, 8), kGreen);
    EXPECT_EQ(Pixel(50, 9), kGreen);
    EXPECT_EQ(Pixel(42, 8), kBlack);
    EXPECT_EQ(Pixel(48, 11), kBlack);
    // One more system, the particle track's, drawing nothing by itself.
    EXPECT_EQ(ParticleSystem_CountLive(nullptr, nullptr), 2);

    // Not drawn by the sequence: the track leaves it, the layer walk draws
    // it. The head moves a step a frame: 20, then 30 shows green.
    inst->instanceFlags &= ~uint32_t(INSTANCE_DRAWN_BY_SEQUENCE);
    log.clear();
    DrawOneFrame();
    EXPECT_EQ(Joined(), "owned");
    EXPECT_EQ(Pixel(17, 9), kRed);
    // Owned again but deactivated: nobody draws it.
    inst->instanceFlags |= INSTANCE_DRAWN_BY_SEQUENCE | INSTANCE_DEACTIVATED;
    log.clear();
    DrawOneFrame();
    EXPECT_EQ(Joined(), "");
    EXPECT_EQ(Pixel(17, 9), kGreen);
    EXPECT_FLOAT_EQ(SequenceInstance_Find(se->instanceId)->headPosition, 30.0f);
    inst->instanceFlags &= ~uint32_t(INSTANCE_DEACTIVATED);

    // A system that does not draw automatically is left out.
    ParticleSystem_SetAutomaticDraw(pe->systemId, false);
    DrawOneFrame();
    EXPECT_EQ(Pixel(45, 8), kBlack);

    // Room end: the element's system (not persistent) ends with the room,
    // the instance and the track's system with the layers.
    const int32_t instanceId = se->instanceId;
    ParticleSystem_RoomEnd();
    EXPECT_EQ(ParticleSystem_CountLive(nullptr, nullptr), 1);
    CLayerManager::EndRoomLayers(Room_Current());
    EXPECT_EQ(SequenceInstance_Find(instanceId), nullptr);
    EXPECT_EQ(se->instanceId, -1);
    EXPECT_EQ(ParticleSystem_CountLive(nullptr, nullptr), 0);
}

namespace {
// A game of one 64 x 64 room "r0" whose asset layer "Assets" (id `layerId`)
// holds a sequence element of `sequenceIndex`, and a particle element of
// `particleAsset` unless it is -1.
GameDataBuilder OneAssetRoom(int32_t sequenceIndex, int32_t layerId, int32_t particleAsset = -1)
{
    GameDataBuilder game;
    GameDataRoom room;
    room.name = "r0";
    room.width = room.height = 64;
    GameDataLayer assets;
    assets.name = "Assets";
    assets.id = layerId;
    assets.kind = 3;
    GameDataLayerAsset s;
    s.index = sequenceIndex;
    assets.sequences.push_back(s);
    if (particleAsset >= 0) {
        GameDataLayerAsset p;
        p.index = particleAsset;
        assets.particles.push_back(p);
    }
    room.layers = {assets};
    game.rooms.push_back(room);
    return game;
}
}  // namespace

// A process may end with a room still live (a failed check exits at once,
// a benchmark leaves its game running): the program's exit must not free
// the room's sequence and particle elements after their tables are gone.
TEST_F(SequenceElementTest, AProcessExitingWithItsRoomLiveExitsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int32_t sequenceIndex = NewSequence(60, 1, kSeqPlayLoop)->index;
    CParticleSystemAsset empty;
    const int32_t asset = ParticleAsset_Add(empty);
    GameDataBuilder game = OneAssetRoom(sequenceIndex, 1, asset);
    ASSERT_TRUE(Start(game, {})) << Log();
    EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "");
}

// A particle track's system is made by the drawing for the key under the
// head and stepped by every evaluation of the instance while a keyframe is
// under the head: the update's, and the drawing's forced update of a
// changed element, paused or not. Between keyframes it is kept, unstepped
// and undrawn; the one-shot emitters burst again when the head wraps.
TEST_F(SequenceElementTest, AParticleTrackStepsOnceAnEvaluationAndBurstsAgainWhenTheHeadWraps)
{
    // 40 frames at 10 a game frame, looping, the particle key over the
    // first 20: heads 10, 20, 30, then 0 again.
    CSequence* sequence = NewSequence(40, 10, kSeqPlayLoop);
    sequence->playbackSpeedType = kSeqSpeedFramesPerGameFrame;
    const int32_t sequenceIndex = sequence->index;
    const int32_t type = ParticleType_Create();
    ParticleType_SetLife(type, 1000, 1000);
    ParticleType_SetSpeed(type, 1, 1, 0, 0);
    // A one-shot template of 2 and a disabled one of 5: only the first
    // bursts, at creation and at each wrap. The templates are made last
    // first: the burst is emitter 1.
    CParticleEmitter burst;
    burst.mode = 1;
    burst.number = 2;
    burst.parttype = type;
    CParticleEmitter off = burst;
    off.number = 5;
    off.enabled = false;
    CParticleSystemAsset asset;
    asset.emitters = {ParticleTemplate_Add(burst, "burst"), ParticleTemplate_Add(off, "off")};
    const int32_t assetIndex = ParticleAsset_Add(asset);
    const int32_t particleTrack = AddTrack(sequence, kSeqTrackParticle, {Key(0, 20, assetIndex)})->trackId;

    GameDataBuilder game = OneAssetRoom(sequenceIndex, 2);
    ASSERT_TRUE(Start(game, {})) << Log();
    int id;
    if (!Function_Find("layer_sequence_headpos", &id)) Layer_RegisterSequenceBuiltins();
    ASSERT_TRUE(Function_Find("layer_sequence_headpos", &id));
    CLayer* layer = CLayerManager::GetLayerFromName(Room_Current(), "Assets");
    ASSERT_TRUE(layer && layer->first && layer->first->kind == LAYER_ELEMENT_SEQUENCE);
    auto* element = static_cast<CLayerSequenceElement*>(layer->first);
    CSequenceInstance* instance = SequenceInstance_Find(element->instanceId);
    ASSERT_NE(instance, nullptr);

    enum Before { kNothing, kPause, kSeek, kHideAndPlay };
    struct Step {
        Before before;
        float head;
        int32_t particles;
        int32_t firstAge;
    } steps[] = {
        // Made by the first drawing, after the update's evaluation.
        {kNothing, 10, 2, 0},
        // No keyframe under the head: kept as it is.
        {kNothing, 20, 2, 0},
        {kNothing, 30, 2, 0},
        // The wrap bursts again, then steps.
        {kNothing, 0, 4, 1},
        {kNothing, 10, 4, 2},
        // Paused, nothing evaluates it; moved by layer_sequence_headpos,
        // the drawing's forced update does, once.
        {kPause, 10, 4, 2},
        {kSeek, 5, 4, 3},
        {kNothing, 5, 4, 3},
        // On a hidden layer the update still steps it.
        {kHideAndPlay, 15, 4, 4},
    };
    int32_t system = -1;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "head " << step.head << " after " << int(step.before));
        if (step.before == kPause) instance->paused = true;
        if (step.before == kSeek) {
            ScriptVar e{double(element->id)}, head{double(step.head)};
            RValue* args[] = {&e.Value(), &head.Value()};
            ScriptVar result;
            Builtin_Call(nullptr, nullptr, result.Value(), 2, id, args);
        }
        if (step.before == kHideAndPlay) {
            instance->paused = false;
            layer->visible = false;
        }
        DrawOneFrame();
        EXPECT_FLOAT_EQ(instance->headPosition, step.head);
        ASSERT_EQ(instance->particles.size(), 1u);
        const int32_t made = instance->particles[particleTrack].system;
        if (system == -1) system = made;
        EXPECT_EQ(made, system);
        ASSERT_TRUE(ParticleSystem_Exists(made));
        EXPECT_FALSE(ParticleSystem_AutomaticUpdate(made));
        EXPECT_EQ(ParticleSystem_CountParticles(made), step.particles);
        // The oldest particle's age counts the steps.
        EXPECT_EQ(ParticleEmitter_Get(made, 1)->particles[0].age, step.firstAge);
    }
    layer->visible = true;
    // A second drawing in the frame neither steps nor bursts.
    ASSERT_TRUE(Graphics_StartFrame());
    Sequence_DrawTracks(layer, element, instance->activeTracks, instance->headPosition,
                        instance->previousHeadPosition, sequence, false);
    Graphics_EndDeviceFrame();
    EXPECT_EQ(ParticleEmitter_Get(system, 1)->particles[0].age, 4);
    EXPECT_EQ(ParticleSystem_CountParticles(system), 4);
}

}  // namespace

namespace {

// The map's entries as "key=value" in key order.
std::string MapText(int32_t index)
{
    CDS_Map* map = DsMap_GetByIndex(index);
    if (!map) return "none";
    std::map<std::string, std::string> entries;
    map->ForEach([&](const DsMapEntry& e) {
        TextBuffer key, value;
        RValue_ToString(&e.key, &key);
        RValue_ToString(&e.value, &value);
        const std::string quote = e.value.Kind() == VALUE_STRING ? "'" : "";
        entries[key.Text()] = quote + value.Text() + quote;
        TextBuffer_Free(&key);
        TextBuffer_Free(&value);
    });
    std::string out;
    for (const auto& [k, v] : entries) out += (out.empty() ? "" : " ") + k + "=" + v;
    return out;
}

}  // namespace

TEST_F(SequenceElementTest, CrossedMessagesGoToEveryListenerWithTheirOwnMap)
{
    // 10 frames at 4 a game frame, looping: two messages at 1; at 6 one
    // without text and one with the empty text.
    using Texts = std::vector<std::optional<std::string>>;
    CSequence* sequence = NewSequence(10, 4, kSeqPlayLoop);
    sequence->playbackSpeedType = kSeqSpeedFramesPerGameFrame;
    for (auto [frame, texts] : {std::pair{1.0f, Texts{"one", "two"}}, std::pair{6.0f, Texts{std::nullopt, ""}}}) {
        SequenceChannelMap* map = SequenceChannelMap_New();
        auto* key = static_cast<CMessageEventKey*>(SequenceKey_New(kSeqKeyMessageEvent));
        key->channel = 0;
        key->events = texts;
        map->Insert(0, key);
        ASSERT_TRUE(sequence->messageEventKeyframes->AddKeyframe(frame, 0.5f, false, false, map));
    }
    GameDataBuilder game;
    GameDataObject listener;
    listener.name = "obj_listener";
    listener.events.push_back({7, 76, EventName("obj_listener", 7, 76)});
    game.objects.push_back(listener);
    GameDataRoom room;
    room.name = "r0";
    room.width = room.height = 64;
    GameDataInstance first;
    first.object = "obj_listener";
    room.instances.push_back(first);
    GameDataLayer instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.instances = {0};
    GameDataLayer assets;
    assets.name = "Assets";
    assets.id = 2;
    assets.kind = 3;
    GameDataLayerAsset s;
    s.index = sequence->index;
    assets.sequences.push_back(s);
    room.layers = {instances, assets};
    game.rooms.push_back(room);
    int32_t firstId = -1, maps = 0;
    std::vector<int32_t> seenMaps;
    ASSERT_TRUE(Start(game, {{EventName("obj_listener", 7, 76), [&](VXObjectBase* self) {
                                  const CInstance* i = Instance_Cast(self);
                                  seenMaps.push_back(Event_DataMap());
                                  log.push_back((i->id == firstId ? "first " : "made ") + MapText(Event_DataMap()));
                                  // A listener made here waits for the next message.
                                  if (maps++ == 0)
                                      Instance_CreateAtDepth(Object_FindByName("obj_listener"), 0, 0, 0, nullptr);
                              }}}))
        << Log();
    firstId = Room_Current()->activeHead->id;
    CLayer* layer = CLayerManager::GetLayerFromName(Room_Current(), "Assets");
    ASSERT_TRUE(layer && layer->first);
    const int32_t elementId = layer->first->id;
    const std::string where = "element_id=" + std::to_string(elementId) + " event_type='sequence event'";

    SequenceManager_UpdateMoments(Room_Current());  // 0 to 4
    ASSERT_EQ(log.size(), 3u) << Joined();
    EXPECT_EQ(log[0], "first " + where + " message='one'");
    EXPECT_EQ(log[1], "first " + where + " message='two'");
    EXPECT_EQ(log[2], "made " + where + " message='two'");
    // Each message had its own map, gone with its broadcast.
    for (int32_t m : seenMaps) EXPECT_EQ(DsMap_GetByIndex(m), nullptr);
    EXPECT_EQ(Event_DataMap(), -1);
    log.clear();
    // 4 to 8: the message without text reads 0, the empty text is a string.
    SequenceManager_UpdateMoments(Room_Current());
    ASSERT_EQ(log.size(), 4u) << Joined();
    EXPECT_EQ(log[0], "first " + where + " message=0");
    EXPECT_EQ(log[2], "first " + where + " message=''");
    log.clear();
    SequenceManager_UpdateMoments(Room_Current());  // 8 to 2 round the end: one and two again
    EXPECT_EQ(log.size(), 4u) << Joined();
}

TEST_F(SequenceElementTest, SequenceScriptsRunAtTheirPlacesInTheFrame)
{
    GameDataBuilder game;
    GameDataSequence seq;
    seq.name = "seq_scripted";
    seq.loopmode = kSeqPlayLoop;
    seq.speed = 1;
    seq.speedType = kSeqSpeedFramesPerGameFrame;
    seq.length = 100;
    // Event indices: create, destroy, clean-up, step, begin step, end step.
    const char* events[] = {"create", "destroy", "clean_up", "step", "begin", "end"};
    for (int32_t e = 0; e < 6; ++e) {
        const std::string script = std::string("scr_seq_") + events[e];
        seq.events.push_back({e, script});
        game.scripts.push_back({script, "dvl_Script_" + script});
    }
    game.sequences = {seq};
    GameDataObject stepper;
    stepper.name = "obj_stepper";
    for (int32_t sub : {0, 1, 2}) stepper.events.push_back({3, sub, EventName("obj_stepper", 3, sub)});
    game.objects.push_back(stepper);
    GameDataRoom room;
    room.name = "r0";
    room.width = room.height = 64;
    GameDataInstance one;
    one.object = "obj_stepper";
    room.instances.push_back(one);
    GameDataLayer instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.instances = {0};
    GameDataLayer assets;
    assets.name = "Assets";
    assets.id = 2;
    assets.kind = 3;
    GameDataLayerAsset s;
    s.index = 0;
    assets.sequences = {s, s};
    room.layers = {instances, assets};
    game.rooms.push_back(room);
    std::map<std::string, EventHandler> handlers;
    for (auto [sub, name] : {std::pair{0, "step"}, std::pair{1, "begin"}, std::pair{2, "end"}})
        handlers[EventName("obj_stepper", 3, sub)] = [this, name = std::string(name)](VXObjectBase*) {
            log.push_back("obj " + name);
        };
    // The element (layer) a clean-up script ends (-1: none).
    int32_t endElement = -1, endLayer = -1;
    for (const char* e : events)
        handlers[std::string("dvl_Script_scr_seq_") + e] = [this, e, &endElement, &endLayer](VXObjectBase* self) {
            const bool instance = self && self->kind == kObjectKindSequenceInstance;
            log.push_back(std::string("seq ") + e + (instance ? "" : " (not the instance)"));
            if (std::string(e) == "clean_up" && endElement >= 0)
                CLayerManager::RemoveElement(Room_Current(), std::exchange(endElement, -1), true, false);
            if (std::string(e) == "clean_up" && endLayer >= 0)
                CLayerManager::DestroyLayer(Room_Current(), endLayer);
        };
    ASSERT_TRUE(Start(game, handlers)) << Log();
    // Both elements' instances ran their create scripts.
    EXPECT_EQ(Joined(), "seq create seq create");
    CLayer* layer = CLayerManager::GetLayerFromName(Room_Current(), "Assets");
    ASSERT_TRUE(layer && layer->first && layer->first->next);
    auto* first = static_cast<CLayerSequenceElement*>(layer->first);
    auto* second = static_cast<CLayerSequenceElement*>(layer->first->next);

    // Each step event's scripts run before the instances' own; a paused
    // instance runs none.
    SequenceInstance_Find(second->instanceId)->paused = true;
    log.clear();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Joined(), "seq begin obj begin seq step obj step seq end obj end");

    // layer_sequence_destroy: the destroy script, then the clean-up one.
    const int32_t firstInstance = first->instanceId;
    log.clear();
    Layer_SequenceHooks().destroyEvent(firstInstance);
    CLayerManager::RemoveElement(Room_Current(), first->id, true, false);
    EXPECT_EQ(Joined(), "seq destroy seq clean_up");
    EXPECT_EQ(SequenceInstance_Find(firstInstance), nullptr);

    // A clean-up script that destroys the very layer being destroyed: the
    // layer goes once, each of its elements' clean-ups runs once.
    CLayer* doomed = CLayerManager::AddLayer(Room_Current(), 50, "Doomed");
    ASSERT_NE(doomed, nullptr);
    endLayer = doomed->id;
    for (int n = 0; n < 2; ++n) {
        auto* e = CLayerManager::NewSequenceElement();
        e->sequenceIndex = 0;
        CLayerManager::AddElementToLayer(Room_Current(), doomed, e, true);
    }
    log.clear();
    CLayerManager::DestroyLayer(Room_Current(), endLayer);
    EXPECT_EQ(Joined(), "seq clean_up seq clean_up");
    EXPECT_EQ(CLayerManager::GetLayerFromID(Room_Current(), endLayer), nullptr);
    endLayer = -1;

    // At the room's end every clean-up script runs once, even when one of
    // them ends another element (a third one, placed now).
    auto* third = CLayerManager::NewSequenceElement();
    third->sequenceIndex = 0;
    log.clear();
    const int32_t thirdId = CLayerManager::AddElementToLayer(Room_Current(), layer, third, true);
    EXPECT_EQ(Joined(), "seq create");
    endElement = thirdId;
    log.clear();
    CLayerManager::EndRoomLayers(Room_Current());
    EXPECT_EQ(Joined(), "seq clean_up seq clean_up");
    EXPECT_EQ(SequenceInstance_Count(), 0);
}

TEST_F(SequenceElementTest, RoomSequenceListsPlayOnALayerOfTheirOwn)
{
    GameDataBuilder game;
    GameDataSequence seq;
    seq.name = "seq_listed";
    seq.length = 10;
    game.sequences = {seq};
    // The room played, one whose list names nothing there is, one with an
    // empty list.
    for (auto [name, list] : {std::pair{"r0", std::vector<int32_t>{0, -1, 7, 0}},
                              std::pair{"r1", std::vector<int32_t>{-1, 1}}, std::pair{"r2", std::vector<int32_t>{}}}) {
        GameDataRoom room;
        room.name = name;
        room.width = room.height = 64;
        room.recordVersion = 3;
        room.sequences = list;
        GameDataLayer background;
        background.name = "Background";
        background.id = 5;
        background.depth = 100;
        room.layers = {background};
        game.rooms.push_back(room);
    }
    ASSERT_TRUE(Start(game, {})) << Log();
    CLayer* layer = CLayerManager::GetLayerFromName(Room_Current(), "Sequence");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->depth, 0);
    EXPECT_GE(Layer_HighestStaticLayerId(), layer->id);
    EXPECT_GT(layer->id, 5);
    std::vector<int32_t> played;
    for (CLayerElement* e = layer->first; e; e = e->next) {
        ASSERT_EQ(e->kind, LAYER_ELEMENT_SEQUENCE);
        auto* s = static_cast<CLayerSequenceElement*>(e);
        EXPECT_EQ(s->x, 0);
        EXPECT_EQ(s->y, 0);
        const CSequenceInstance* instance = SequenceInstance_Find(s->instanceId);
        ASSERT_NE(instance, nullptr);
        played.push_back(instance->sequence);
    }
    EXPECT_EQ(played, (std::vector<int32_t>{0, 0}));
    // Only invalid indices: the layer, empty. An empty list: no layer.
    CLayer* empty = CLayerManager::GetLayerFromName(Room_Data(1), "Sequence");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->first, nullptr);
    EXPECT_EQ(CLayerManager::GetLayerFromName(Room_Data(2), "Sequence"), nullptr);
    // The count is signed: a negative one adds nothing either.
    const uint8_t negative[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    SequenceManager_AddRoomSequences(Room_Data(2), negative);
    EXPECT_EQ(CLayerManager::GetLayerFromName(Room_Data(2), "Sequence"), nullptr);
}

TEST_F(SequenceElementTest, ElementIdNamesOnlyTheElementPlayingTheInstance)
{
    GameDataBuilder game;
    GameDataSequence seq;
    seq.name = "seq_placed";
    seq.length = 10;
    game.sequences = {seq};
    GameDataRoom room;
    room.name = "r0";
    room.width = room.height = 64;
    room.recordVersion = 3;
    room.sequences = {0};
    game.rooms.push_back(room);
    ASSERT_TRUE(Start(game, {})) << Log();
    const auto elementId = [](CSequenceInstance* i) {
        RValue* cell = i->prototype ? i->prototype->FindSlot(Variable_Instance_Find("elementID")) : nullptr;
        RValue out = RValue_Undefined();
        if (cell && Property_Is(cell)) Property_Get(cell->obj, i, &out, kNoArrayIndex);
        return out.AsReal();
    };
    CLayer* layer = CLayerManager::GetLayerFromName(Room_Current(), "Sequence");
    ASSERT_TRUE(layer && layer->first);
    const int32_t first = layer->first->id;
    CSequenceInstance* played = SequenceInstance_Find(static_cast<CLayerSequenceElement*>(layer->first)->instanceId);
    ASSERT_NE(played, nullptr);
    GCRootScope keep(played);
    EXPECT_EQ(elementId(played), first);
    // The element goes with its instance; a new element's instance takes
    // the same slot, and the old instance still plays on nothing.
    CLayerManager::RemoveElement(Room_Current(), first, true, false);
    auto* next = CLayerManager::NewSequenceElement();
    next->sequenceIndex = 0;
    const int32_t second = CLayerManager::AddElementToLayer(Room_Current(), layer, next, true);
    CSequenceInstance* now = SequenceInstance_Find(next->instanceId);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->id, played->id);
    EXPECT_EQ(elementId(played), -1);
    EXPECT_EQ(played->elementId, -1);
    EXPECT_EQ(elementId(now), second);
}

TEST_F(SequenceElementTest, ASequenceIsNamedByItsStructItsNameOrItsIndex)
{
    GameDataBuilder game;
    GameDataSequence first, second;
    first.name = "seq_first";
    second.name = "seq_second";
    first.length = second.length = 10;
    game.sequences = {first, second};
    GameDataRoom room;
    room.name = "r0";
    room.width = room.height = 64;
    room.recordVersion = 3;
    game.rooms.push_back(room);
    ASSERT_TRUE(Start(game, {})) << Log();
    const auto from = Layer_SequenceHooks().sequenceFromValue;
    ASSERT_NE(from, nullptr);
    const struct {
        const char* name;
        int32_t want;
    } names[] = {{"seq_second", 1}, {"seq_first", 0}, {"seq_none", -1}, {"", -1}};
    for (const auto& c : names) {
        RValue text = RValue_Undefined();
        RValue_SetString(&text, c.name);
        EXPECT_EQ(from(&text), c.want) << c.name;
        RValue_ReleaseRefs(&text);
    }
    RValue index = RValue_Undefined();
    index.InitReal(1);
    EXPECT_EQ(from(&index), 1);
    index.InitReal(2);
    EXPECT_EQ(from(&index), -1);
    RValue object = RValue_Undefined();
    object.obj = Sequence_Get(1);
    object.flags = 0;
    object.kind = VALUE_OBJECT;
    EXPECT_EQ(from(&object), 1);
}

// An instance track's instances belong to the sequence instance before
// their creation events run: made on the element's layer, in the sequence
// (in_sequence, sequence_instance, made and controlled by it); one made by
// an override call before the first update goes at depth 0. A key naming
// no object is the creation's runtime error, and the other keys still get
// their instances.
TEST_F(SequenceElementTest, TrackInstancesAreTheSequencesBeforeTheirCreateEvent)
{
    CSequence* sequence = NewSequence(60, 1, kSeqPlayLoop);
    GameDataBuilder game = OneAssetRoom(sequence->index, 7);
    GameDataObject object;
    object.name = "obj_member";
    object.events.push_back({EVENT_CREATE, 0, EventName("obj_member", EVENT_CREATE, 0)});
    game.objects.push_back(object);
    auto created = [this](VXObjectBase* self) {
        const CInstance* i = Instance_Cast(self);
        const uint32_t owned = INSTANCE_SEQUENCE_CREATED | INSTANCE_IN_SEQUENCE | INSTANCE_SEQUENCE_CONTROLLED;
        const bool byInstance = i->sequenceInstance && i->sequenceInstance->kind == kObjectKindSequenceInstance;
        log.push_back(std::string((i->instanceFlags & owned) == owned ? "owned" : "free") +
                      (byInstance ? "/instance" : "/none") + (i->layer == 7 ? "/element" : "/depth") +
                      std::to_string(int(i->depth)));
    };
    ASSERT_TRUE(Start(game, {{EventName("obj_member", EVENT_CREATE, 0), created}})) << Log();
    CLayer* layer = CLayerManager::GetLayerFromName(Room_Current(), "Assets");
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->first->kind, LAYER_ELEMENT_SEQUENCE);
    auto* element = static_cast<CLayerSequenceElement*>(layer->first);
    CSequenceInstance* instance = SequenceInstance_Find(element->instanceId);
    ASSERT_NE(instance, nullptr);
    AddTrack(sequence, kSeqTrackInstance, {Key(0, 30, 0), Key(30, 30, 0)});

    // An override of another object before the first update makes the keys'
    // instances at once, at depth 0.
    {
        SequenceStackScope scope(sequence);
        SequenceInstance_SetupTrackInstances(instance, sequence->tracks, 3, 9999, -1);
    }
    EXPECT_EQ(Joined(), "owned/instance/depth0 owned/instance/depth0");
    log.clear();
    // The first update makes none again; a new key gets its instance on the
    // element's layer.
    AddTrack(sequence, kSeqTrackInstance, {Key(0, 60, 0)});
    SequenceManager_UpdateMoments(Room_Current());
    EXPECT_EQ(Joined(), "owned/instance/element" + std::to_string(int(layer->depth)));

    // A key of an object the game does not have, walked before a new key of
    // one it has.
    log.clear();
    AddTrack(sequence, kSeqTrackInstance, {Key(0, 60, 5)});
    AddTrack(sequence, kSeqTrackInstance, {Key(0, 60, 0)});
    {
        SequenceStackScope scope(sequence);
        SequenceInstance_SetupTrackInstances(instance, sequence->tracks, -1, -1, -1);
    }
    EXPECT_NE(std::string(Error_LastText()).find("Creating instance for non-existing object: 5"), std::string::npos)
        << Error_LastText();
    EXPECT_EQ(Joined(), "owned/instance/depth0");
}

// The sequence phase walks the room's elements as they were when it began:
// a creation event that ends an element (here one made by the first
// element's instance track ends the second) leaves every other element
// updated once.
TEST_F(SequenceElementTest, TheSequencePhaseUpdatesEachElementOnceWhileElementsEnd)
{
    std::vector<CSequence*> sequences;
    for (int k = 0; k < 3; ++k) {
        sequences.push_back(NewSequence(60, 1, kSeqPlayLoop));
        sequences.back()->playbackSpeedType = kSeqSpeedFramesPerGameFrame;
    }
    GameDataBuilder game;
    GameDataObject object;
    object.name = "obj_ender";
    object.events.push_back({EVENT_CREATE, 0, EventName("obj_ender", EVENT_CREATE, 0)});
    game.objects.push_back(object);
    GameDataRoom room;
    room.name = "r0";
    room.width = room.height = 64;
    GameDataLayer assets;
    assets.name = "Assets";
    assets.id = 7;
    assets.kind = 3;
    for (CSequence* s : sequences) {
        GameDataLayerAsset element;
        element.index = s->index;
        assets.sequences.push_back(element);
    }
    room.layers = {assets};
    game.rooms.push_back(room);
    std::vector<int32_t> ids;
    ASSERT_TRUE(Start(game, {{EventName("obj_ender", EVENT_CREATE, 0), [&](VXObjectBase*) {
                                  CLayerManager::RemoveElement(Room_Current(), ids[1], true, false);
                              }}}))
        << Log();
    ids = Room_Current()->sequenceElementIds;
    ASSERT_EQ(ids.size(), 3u);
    AddTrack(sequences[0], kSeqTrackInstance, {Key(0, 60, 0)});
    SequenceManager_UpdateMoments(Room_Current());
    for (int k : {0, 2}) {
        const auto* e = static_cast<CLayerSequenceElement*>(CLayerManager::GetElementFromID(Room_Current(), ids[size_t(k)]));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(SequenceInstance_Find(e->instanceId)->headPosition, 1.0f) << "element " << k;
    }
    EXPECT_EQ(CLayerManager::GetElementFromID(Room_Current(), ids[1]), nullptr);
}
