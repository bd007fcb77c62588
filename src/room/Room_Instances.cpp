// The live room: copying a definition into a running room, its active and
// deactivated instance lists, instances entering and leaving it, and the
// duties the game step asks of it (freeing destroyed instances, moving
// instances between the two lists, scrolling backgrounds and layers).
#include <cmath>
#include <vector>

#include "data/GameFile_Image.h"
#include "data/Game_File.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Collision.h"
#include "instance/Event_Perform.h"
#include "instance/Instance_Commands.h"
#include "instance/Instance_Rollback.h"
#include "instance/Instance_Physics.h"
#include "room/Camera.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Tilemap.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "script/Code_Table.h"
#include "script/Object_Family.h"
#include "script/Variable_Global.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_SpritePlayhead.h"
#include "script/Script_Exception.h"
#include "host/Timing.h"
#include "sprite/Sprite_Table.h"

int32_t& Instance_DestroyedCount()
{
    static int32_t count = 0;
    return count;
}

int32_t& Instance_DeferredDestroyCount()
{
    static int32_t count = 0;
    return count;
}

namespace {

// When the instance's object takes no part in collisions but an ancestor
// does, the object joins in on demand.
void InheritCollidable(CInstance* instance)
{
    CObject* object = instance->object;
    if (!object || (object->flags & (OBJECT_COLLISION | OBJECT_MADE_COLLIDABLE))) return;
    for (CObject* p = object->parent; p; p = p->parent) {
        if (p->flags & (OBJECT_COLLISION | OBJECT_MADE_COLLIDABLE)) {
            object->flags |= OBJECT_MADE_COLLIDABLE;
            return;
        }
    }
}

}  // namespace

// --- Lists.

void CRoom::AppendActive(CInstance* instance)
{
    instance->next = nullptr;
    instance->previous = activeTail;
    if (activeTail) activeTail->next = instance;
    else activeHead = instance;
    activeTail = instance;
    ++activeCount;
    PackActiveOrder();
    instance->activeSlot = int32_t(activeOrder.size());
    activeOrder.push_back(instance);
    ++activeVersion;
}

void CRoom::PackActiveOrder()
{
    // Packing rewrites the slot of every instance it moves; doing it only
    // when half the array is holes keeps that at one write per unlink.
    if (activeOrderWalks > 0 || activeOrderHoles < 16 || activeOrderHoles <= activeCount) return;
    size_t kept = 0;
    for (CInstance* instance : activeOrder) {
        if (!instance) continue;
        instance->activeSlot = int32_t(kept);
        activeOrder[kept++] = instance;
    }
    activeOrder.resize(kept);
    activeOrderHoles = 0;
}

void CRoom::AppendDeactivated(CInstance* instance)
{
    instance->next = nullptr;
    instance->previous = deactivatedTail;
    if (deactivatedTail) deactivatedTail->next = instance;
    else deactivatedHead = instance;
    deactivatedTail = instance;
    ++deactivatedCount;
}

void CRoom::UnlinkInstance(CInstance* instance)
{
    const bool deactivated = instance->Has(INSTANCE_IN_DEACTIVATED_LIST);
    CInstance*& head = deactivated ? deactivatedHead : activeHead;
    CInstance*& tail = deactivated ? deactivatedTail : activeTail;
    int32_t& count = deactivated ? deactivatedCount : activeCount;
    if (instance->previous) instance->previous->next = instance->next;
    else if (head == instance) head = instance->next;
    else return;  // not in this room's lists
    if (instance->next) instance->next->previous = instance->previous;
    else tail = instance->previous;
    instance->next = instance->previous = nullptr;
    --count;
    if (deactivated) return;
    const int32_t slot = instance->activeSlot;
    if (slot >= 0 && size_t(slot) < activeOrder.size() && activeOrder[size_t(slot)] == instance) {
        activeOrder[size_t(slot)] = nullptr;
        ++activeOrderHoles;
    }
    instance->activeSlot = -1;
    ++activeVersion;
    PackActiveOrder();
}

void CRoom::AddToDepthChangeList(CInstance* instance)
{
    for (CInstance* i : depthChangeList)
        if (i == instance) return;
    depthChangeList.push_back(instance);
}

// --- Instances entering the room.

CInstance* CRoom::AddInstance(float x, float y, int32_t objectIndex)
{
    auto* instance = new CInstance(x, y, ++Instance_IdCounter(), objectIndex, true);
    AddExistingInstance(instance);
    ManagedInstanceLock_CheckCreate(instance);
    return instance;
}

CInstance* CRoom::AddInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex)
{
    auto* instance = new CInstance(x, y, ++Instance_IdCounter(), objectIndex, true);
    instance->depth = float(depth);
    AddExistingInstance(instance);
    ManagedInstanceLock_CheckCreate(instance);
    return instance;
}

CInstance* CRoom::AddInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex)
{
    if (!layer) return nullptr;
    auto* instance = new CInstance(x, y, ++Instance_IdCounter(), objectIndex, true);
    instance->depth = float(layer->depth);
    GCContainer_Add(instance);
    AppendActive(instance);
    Instance_AddToIdMap(instance);
    CLayerManager::AddInstanceToLayer(this, layer, instance);
    InheritCollidable(instance);
    Collision_AddInstance(instance);
    Instance_CreatePhysicsBody(instance, this);
    // The instance is in the room either way; the error tells the script.
    ManagedInstanceLock_CheckCreate(instance);
    return instance;
}

void CRoom::AddExistingInstance(CInstance* instance)
{
    GCContainer_Add(instance);
    AppendActive(instance);
    Instance_AddToIdMap(instance);
    CLayerManager::AddInstance(this, instance);
    InheritCollidable(instance);
    Collision_AddInstance(instance);
    Instance_CreatePhysicsBody(instance, this);
}

// --- Instances leaving the room.

void CRoom::DeleteInstance(CInstance* instance, bool releaseFromCollector)
{
    CLayerManager::RemoveInstance(this, instance);
    Instance_RemoveFromIdMap(instance);
    instance->Unlink();
    UnlinkInstance(instance);
    // The collector frees the instance once no value refers to it.
    if (releaseFromCollector) GCContainer_Remove(instance);
}

void CRoom::FreeActiveInstances()
{
    while (CInstance* instance = activeHead) DeleteInstance(instance, true);
}

void CRoom::FreeDeactivatedInstances()
{
    while (CInstance* instance = deactivatedHead) DeleteInstance(instance, true);
}

void CRoom::RemoveManagedInstances()
{
    std::vector<CInstance*> managed;
    for (CInstance* list : {activeHead, deactivatedHead})
        for (CInstance* instance = list; instance; instance = instance->next)
            if (instance->Has(INSTANCE_MANAGED)) managed.push_back(instance);
    for (CInstance* instance : managed) {
        if (instance->Has(INSTANCE_DESTROY_PENDING)) --Instance_DeferredDestroyCount();
        if (instance->Has(INSTANCE_DESTROYED)) --Instance_DestroyedCount();
        DeleteInstance(instance, true);
    }
}

void CRoom::CleanUpPersistentInstances()
{
    for (CInstance* instance = activeHead; instance;) {
        CInstance* next = instance->next;
        if (instance->Has(INSTANCE_PERSISTENT)) Perform_Event_Safe(instance, instance, EVENT_CLEANUP, 0);
        instance = next;
    }
}

void CRoom::RemoveDestroyedInstances(bool atRoomEnd)
{
    // A managed instance's deferred destroy completes once its frame is
    // confirmed: no rollback can bring it back after that.
    // At room end every deferred destroy up to the current frame completes.
    const RollbackFrames& frames = Instance_RollbackFrames();
    const int64_t limit = atRoomEnd ? frames.current + 1 : int64_t(frames.confirmed);
    int32_t& deferred = Instance_DeferredDestroyCount();
    int32_t& destroyed = Instance_DestroyedCount();
    if (deferred > 0) {
        for (CInstance* instance = activeHead; instance;) {
            CInstance* next = instance->next;
            if (instance->Has(INSTANCE_DESTROY_PENDING) && instance->deferredDestroyFrame < limit) {
                instance->instanceFlags &= ~uint32_t(INSTANCE_DESTROY_PENDING);
                if (instance->Has(INSTANCE_PENDING_RUNS_DESTROY)) {
                    Instance_Destroy(instance);
                } else {
                    Perform_Event_Safe(instance, instance, EVENT_CLEANUP, 0);
                    instance->instanceFlags |= INSTANCE_DESTROYED;
                    ++destroyed;
                }
                --deferred;
            }
            instance = next;
        }
    }
    const int32_t d = destroyed;
    if (d > 250) Collision_ResetTree();
    if (destroyed > 0) {
        for (CInstance* instance = activeHead; instance && destroyed > 0;) {
            CInstance* next = instance->next;
            if (instance->Has(INSTANCE_DESTROYED)) {
                DeleteInstance(instance, true);
                --destroyed;
            }
            instance = next;
        }
        for (CInstance* instance = deactivatedHead; instance && destroyed > 0;) {
            CInstance* next = instance->next;
            if (instance->Has(INSTANCE_DESTROYED)) {
                DeleteInstance(instance, true);
                --destroyed;
            }
            instance = next;
        }
    }
    if (d > 250) Collision_RebuildTree(false);
    destroyed = 0;
}

void CRoom::UpdateActiveLists()
{
    for (CInstance* instance = deactivatedHead; instance;) {
        CInstance* next = instance->next;
        if (!instance->Has(INSTANCE_DEACTIVATED)) {
            UnlinkInstance(instance);
            instance->instanceFlags &= ~uint32_t(INSTANCE_IN_DEACTIVATED_LIST);
            AppendActive(instance);
            if (instance->object) instance->object->AddInstance(instance);
            CLayerManager::RepositionInstanceElement(this, instance);
        }
        instance = next;
    }
    for (CInstance* instance = activeHead; instance;) {
        CInstance* next = instance->next;
        if (instance->Has(INSTANCE_DEACTIVATED)) {
            UnlinkInstance(instance);
            if (instance->object) instance->object->RemoveInstance(instance);
            instance->instanceFlags |= INSTANCE_IN_DEACTIVATED_LIST;
            AppendDeactivated(instance);
            CLayerManager::RepositionInstanceElement(this, instance);
        }
        instance = next;
    }
    activeListChanged = false;
    deactivatedListChanged = false;
}

void CRoom::ScrollBackgrounds()
{
    for (RoomBackground& background : backgrounds) {
        background.x += background.hspeed;
        background.y += background.vspeed;
    }
}

namespace {

// A sprite element whose sprite carries a sequence plays it: its head moves
// by the sprite's rate (`speed` over `per`, the game speed for a rate a
// second) times its speed factor and image speed, the sequence's loop mode
// brings it back (a ping-pong turn reverses the speed factor), the image
// becomes the one the sequence's first track shows there, and the moments
// and messages the head crossed go out; the messages are the element's.
void PlaySpriteSequence(CLayerSpriteElement* s, const CSequence& sequence, double per, float speed)
{
    // A rate a second stands still should the game speed read 0.
    float step = per == 0 ? 0.0f : float(double(speed) / per * s->sequenceSpeedFactor * s->imageSpeed);
    const float from = s->headPosition;
    s->headPosition += step;
    const SpriteSequenceWrap wrap = SpriteSequence_WrapHead(sequence, s->headPosition, step);
    if (wrap.Reverses(step)) {
        s->sequenceSpeedFactor = -s->sequenceSpeedFactor;
        step = -step;
    }
    bool shown = false;
    const float image = SpriteSequence_KeyImageAt(sequence, s->headPosition, &shown);
    if (shown) s->imageIndex = image;
    const float to = s->headPosition;
    const IKeyframeStore* messages = sequence.messageEventKeyframes;
    if (messages && messages->GetNumKeys() > 0)
        SpriteSequence_CollectMessages(sequence, s->id, from, to, step, wrap.wrapped);
    // No instance shows the sprite: its moments run as the game's.
    const IKeyframeStore* moments = sequence.momentKeyframes;
    if (moments && moments->GetNumKeys() > 0)
        Sequence_ProcessMoments(sequence, Variable_GlobalObject(), from, to, step, wrap.wrapped);
}

}  // namespace

void CRoom::UpdateLayers()
{
    const double fps = FrameTimer::GetFPS();
    auto wrap = [](float* index, int32_t frames) {
        if (frames <= 0) return;
        if (*index >= float(frames)) *index -= float(frames);
        else if (*index < 0) *index += float(frames);
    };
    for (CLayer* layer = firstLayer; layer; layer = layer->next) {
        layer->xoffset += layer->hspeed;
        layer->yoffset += layer->vspeed;
        // Instance elements only stop the walk: a layer of nothing else has
        // nothing to animate, and its instances need not be visited.
        if (layer->animatedCount == 0) continue;
        for (CLayerElement* e = layer->first; e; e = e->next) {
            if (e->kind == LAYER_ELEMENT_INSTANCE) {
                // The elements after a deactivated instance wait for the
                // next frame.
                const CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
                if (i && i->Has(INSTANCE_DEACTIVATED)) break;
            } else if (e->kind == LAYER_ELEMENT_BACKGROUND) {
                LayerBackground* b = static_cast<CLayerBackgroundElement*>(e)->background;
                if (!b) continue;
                if (b->speedType == 1) b->imageIndex += b->imageSpeed;
                else if (fps != 0) b->imageIndex += float(b->imageSpeed / fps);
                wrap(&b->imageIndex, Sprite_GetAnimFrameCount(b->spriteIndex));
            } else if (e->kind == LAYER_ELEMENT_SPRITE) {
                auto* s = static_cast<CLayerSpriteElement*>(e);
                const CSprite* sprite = Sprite_Data(s->spriteIndex);
                if (!sprite) continue;
                const bool perFrame = sprite->playbackSpeedType == SPRITE_SPEED_FRAMES_PER_GAME_FRAME;
                if (const CSequence* sequence = Sequence_ForSprite(s->spriteIndex)) {
                    PlaySpriteSequence(s, *sequence, perFrame ? 1.0 : fps, sprite->playbackSpeed);
                    continue;
                }
                if (fps == 0) continue;
                s->imageIndex += float(sprite->playbackSpeed / (perFrame ? 1.0 : fps) * s->imageSpeed);
                wrap(&s->imageIndex, Sprite_GetAnimFrameCount(s->spriteIndex));
            } else if (e->kind == LAYER_ELEMENT_TILEMAP) {
                Tilemap_Animate(static_cast<CLayerTilemapElement*>(e), fps);
            }
        }
    }
}

// --- Copying a definition and letting the room go.

void CRoom::CopyRoom(const CRoom& source, bool createInstances)
{
    name = source.name;
    caption = source.caption;
    width = source.width;
    height = source.height;
    speed = source.speed;
    persistent = source.persistent;
    colour = source.colour;
    showColour = source.showColour;
    creationCode = source.creationCode;
    physics = source.physics;
    gravityX = source.gravityX;
    gravityY = source.gravityY;
    pixelsToMetres = source.pixelsToMetres;
    for (int i = 0; i < kRoomSlots; ++i) {
        backgrounds[i] = source.backgrounds[i];
        const int32_t surface = views[i].surfaceId;
        views[i] = source.views[i];
        views[i].surfaceId = surface;
        if (Data_IsVersion2()) {
            const CCamera* clone = Camera_Manager().CloneCamera(source.views[i].cameraId);
            views[i].cameraId = clone ? clone->GetID() : -1;
        }
    }
    viewsEnabled = source.viewsEnabled;
    clearViewBackground = source.clearViewBackground;
    clearDisplayBuffer = source.clearDisplayBuffer;
    recordVersion = source.recordVersion;
    record = source.record;
    recordBase = source.recordBase;
    instanceRecords = source.instanceRecords;
    instanceCode = source.instanceCode;
    tileRecords = source.tileRecords;
    tiles.clear();
    tiles.reserve(tileRecords.size());
    for (const uint8_t* r : tileRecords) {
        // x, y, background, left, top, width, height, depth, id (int32),
        // scales (float), colour with the alpha in its top byte.
        RoomTile& t = tiles.emplace_back();
        t.x = float(Image_I32(r));
        t.y = float(Image_I32(r + 4));
        t.index = Image_I32(r + 8);
        t.left = Image_I32(r + 12);
        t.top = Image_I32(r + 16);
        t.width = Image_I32(r + 20);
        t.height = Image_I32(r + 24);
        t.depth = float(Image_I32(r + 28));
        t.id = Image_I32(r + 32);
        t.xscale = Image_F32(r + 36);
        t.yscale = Image_F32(r + 40);
        t.blend = Image_U32(r + 44) & 0xFFFFFF;
        t.alpha = float(Image_U32(r + 44) >> 24) / 255.0f;
    }
    lastTile = int32_t(tiles.size()) - 1;
    layerList = source.layerList;
    sequenceList = source.sequenceList;
    if (Instance_PhysicsHooks().copyWorld) Instance_PhysicsHooks().copyWorld(this, &source);
    CLayerManager::CopyRoomLayers(this, &source);
    if (!createInstances) return;

    createdInstanceIds.clear();
    createdInstanceIds.reserve(size_t(source.InstanceRecordCount()));
    for (int i = 0; i < source.InstanceRecordCount(); ++i) {
        const RoomInstanceRecord r = source.InstanceRecord(i);
        if (r.object < 0 || Run_IsCarriedInstanceId(r.id)) continue;
        auto* instance = new CInstance(float(r.x), float(r.y), r.id, r.object, true);
        instance->creationCode = Code_Get(r.creationCode);
        instance->preCreateCode = Code_Get(r.preCreateCode);
        instance->SetImageXScale(r.xscale);
        instance->SetImageYScale(r.yscale);
        instance->imageSpeed = r.imageSpeed;
        instance->imageIndex = float(r.imageIndex);
        instance->imageBlend = r.colour & 0xFFFFFF;
        instance->imageAlpha = float(r.colour >> 24) / 255.0f;
        instance->SetImageAngle(r.angle);
        instance->UpdateSimpleDrawFlag();
        // Onto the layer whose element names the id; an instance no layer
        // names is placed by depth when the room starts.
        CLayerManager::AddInstanceToLayer(
            this, CLayerManager::GetLayerFromID(this, CLayerManager::GetInstanceLayerID(this, r.id)), instance);
        GCContainer_Add(instance);
        AppendActive(instance);
        Instance_AddToIdMap(instance);
        Collision_AddInstance(instance);
        Instance_CreatePhysicsBody(instance, this);
        createdInstanceIds.push_back(r.id);
    }
}

void CRoom::ReleaseLive()
{
    FreeActiveInstances();
    FreeDeactivatedInstances();
    // The world goes after the instances, whose bodies it holds.
    if (physicsWorld && Instance_PhysicsHooks().destroyWorld) Instance_PhysicsHooks().destroyWorld(this);
    physicsWorld = nullptr;
    if (activeOrderWalks == 0) {
        activeOrder.clear();
        activeOrderHoles = 0;
    }
    CLayerManager::ClearRoomLayers(this);
    createdInstanceIds.clear();
    depthChangeList.clear();
    activeListChanged = deactivatedListChanged = false;
}

CRoom::~CRoom()
{
    CRoom* const saved = Room_Current();
    Room_SetCurrent(this);
    // Instances whose end events never ran get their Clean Up now (games
    // of version-2 data files only).
    auto cleanUp = [](CInstance* instance) {
        instance->instanceFlags |= INSTANCE_END_EVENTS_STARTED;
        try {
            Perform_Event_Safe(instance, instance, EVENT_CLEANUP, 0);
        } catch (const ScriptFatalStop&) {
            // The game ended on this error: the room still goes whole.
        }
    };
    const bool cleanUps = Data_IsVersion2();
    for (CInstance* instance = cleanUps ? activeHead : nullptr; instance;) {
        CInstance* next = instance->next;
        if (!instance->Has(INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_PERSISTENT |
                           INSTANCE_END_EVENTS_STARTED))
            cleanUp(instance);
        instance = next;
    }
    for (CInstance* instance = cleanUps ? deactivatedHead : nullptr; instance;) {
        CInstance* next = instance->next;
        if (!instance->Has(INSTANCE_DESTROYED | INSTANCE_PERSISTENT | INSTANCE_END_EVENTS_STARTED))
            cleanUp(instance);
        instance = next;
    }
    // Persistent instances on their way to the next room are not ours to
    // free.
    Run_ReleaseCarriedFrom(this);
    ReleaseLive();
    Room_SetCurrent(saved == this ? nullptr : saved);
}
