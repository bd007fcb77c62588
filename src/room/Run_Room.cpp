// Room changes, game start and game end. Game code never changes the room
// directly: it sets the pending room value and the frame loop acts on it
// after the frame (Run_HandleRoomChange). A room change runs the end events
// of the old room, carries the persistent instances (with the names of the
// layers they stood on) over, and starts the new room: its instances'
// creation events in record order, the room's creation code, Room Start.
//
// The live rooms are kept in a room array by room index. A non-persistent
// room's record is deleted when left, so entering it again loads it anew;
// a persistent room's record stays with its instances, which come back
// without creation events.
#include "room/Run_Room.h"

#include <memory>
#include <string>
#include <vector>

#include "data/GameFile_Image.h"
#include "data/Game_File.h"
#include "file/Game_SaveState.h"
#include "extension/Extension_Runtime.h"
#include "graphics/Graphics_RenderState.h"
#include "host/Console.h"
#include "host/Debug_Log.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "host/Profiler.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Collision.h"
#include "instance/Event_Perform.h"
#include "instance/Instance_Physics.h"
#include "instance/Object_Lists.h"
#include "instance/Object_Table.h"
#include "io/Gamepad_Slots.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "room/Camera.h"
#include "room/Effect_Manager.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Order.h"
#include "room/Room_Table.h"
#include "script/Code_Table.h"
#include "script/GC_Main.h"
#include "script/Object_Family.h"
#include "script/Object_Table.h"
#include "script/Script_Exception.h"
#include "script/Script_Var.h"
#include "script/Variable_Global.h"

namespace {

int32_t g_pendingRoom = kRoomNothingPending;
int g_transitionKind = 0;
int32_t g_currentRoomIndex = -1;
// Live rooms by index; an empty slot: not entered yet, or left. The list is
// never destroyed: freeing a room runs its instances' Clean Up events and
// releases its layers' sequences and particles, whose tables may already be
// gone when the program's statics are. Rooms end in Run_EndGame or
// Run_FreeRooms; a process that exits with rooms still live leaves them to
// the system.
std::vector<std::unique_ptr<CRoom>>& LiveRooms()
{
    static auto* const rooms = new std::vector<std::unique_ptr<CRoom>>;
    return *rooms;
}

// Persistent instances on their way from the room being left to the next,
// with the names of their layers (empty: none).
struct Carried {
    CInstance* instance;
    std::string layerName;
    bool hasLayerName;
};
std::vector<Carried> g_carried;
RoomParticleHooks g_particleHooks;
void (*g_surfaceSizeHook)() = nullptr;
void (*g_streamPollHook)() = nullptr;

void RunCode(CCode* code, VXObjectBase* self)
{
    if (!code) return;
    ScriptVar result;
    Code_ExecuteChecked(self, self, code, result.Value(), 0);
}

void EndRoom(bool endingGame)
{
    CRoom* room = Room_Current();
    if (!room) return;
    // 1. Cameras follow the room's persistence.
    if (Data_IsVersion2())
        for (const RoomView& view : room->views)
            if (CCamera* camera = Camera_Manager().GetCamera(view.cameraId))
                camera->keptByPersistentRoom = room->persistent;
    // 2.
    UpdateActiveLists();
    room->RemoveDestroyedInstances(true);
    // 3. The end events run as if nothing were pending.
    const int32_t savedPending = g_pendingRoom;
    g_pendingRoom = kRoomNothingPending;
    // 4.
    Effects_CallRoomEvent("room_end", room, false);
    Perform_Event_All(EVENT_OTHER, EVENT_OTHER_ROOM_END);
    UpdateActiveLists();
    Room_RemoveDestroyedInstances();
    // 5.
    if (endingGame) {
        Perform_Event_All(EVENT_OTHER, EVENT_OTHER_GAME_END);
        room->CleanUpPersistentInstances();
        UpdateActiveLists();
        Room_RemoveDestroyedInstances();
    }
    // 6.
    g_pendingRoom = savedPending;
    // The systems leave the room's layers (those not persistent end).
    if (g_particleHooks.roomEnd) g_particleHooks.roomEnd();
    // Virtual keys belong to the room that made them: its end events still
    // see them, and those the end events add go with them.
    IO_VirtualKeyClearAll();
    room->UpdateActiveLists();
    Instance_ActivationChangeList().Clear();
    // 7-8. Persistent instances leave with the names of their layers.
    g_carried.clear();
    g_carried.reserve(10);
    for (CInstance* i = room->activeHead; i; i = i->next) {
        // Active instances leave their bodies behind; those of a persistent
        // room are built again when it is entered, the deactivated ones
        // keep theirs in the room's world meanwhile.
        Instance_DestroyPhysicsBody(i);
        if ((i->instanceFlags & (kInstanceSkipMask | INSTANCE_PERSISTENT)) != INSTANCE_PERSISTENT) continue;
        const CLayer* layer = CLayerManager::GetLayerFromID(room, i->layer);
        if (layer && !layer->dynamic) g_carried.push_back({i, layer->name, true});
        else g_carried.push_back({i, std::string(), false});
    }
    // 9. A persistent room keeps its other instances only.
    if (room->persistent) {
        for (const Carried& c : g_carried) {
            CLayerManager::RemoveInstance(room, c.instance);
            Instance_RemoveFromIdMap(c.instance);
            room->UnlinkInstance(c.instance);
        }
        UpdateActiveLists();
        Room_RemoveDestroyedInstances();
    }
    // 10.
    Instance_ActiveListsDirty() = true;
    if (room->persistent) {
        // 11. The stored instances leave every global lookup until the room
        //     is entered again.
        for (CInstance* i = room->activeHead; i; i = i->next) {
            if (i->Has(kInstanceSkipMask | INSTANCE_PERSISTENT)) continue;
            if (i->object) i->object->RemoveInstance(i);
            CLayerManager::DetachInstance(room, i);
            Instance_RemoveFromIdMap(i);
        }
        Collision_ResetTree();
        CLayerManager::EndRoomLayers(room);
    } else {
        // 12. The carried instances were taken out of the room's lists
        //     first, so deleting the record does not free them.
        for (const Carried& c : g_carried) {
            CLayerManager::RemoveInstance(room, c.instance);
            Instance_RemoveFromIdMap(c.instance);
            room->UnlinkInstance(c.instance);
        }
        CLayerManager::EndRoomLayers(room);
        for (auto& slot : LiveRooms()) {
            if (slot.get() == room) {
                slot.reset();
                break;
            }
        }
        Room_SetCurrent(nullptr);
    }
    // 13.
    Instance_ActivationChangeList().Clear();
    if (Data_IsVersion2()) Camera_Manager().RoomEnd();
}

void StartRoom(int32_t index, bool firstRoom)
{
    // 1.
    g_pendingRoom = kRoomNothingPending;
    // Input starts afresh in every room: a key held across the change is
    // not still down in the room entered.
    IO_Clear();
    if (g_particleHooks.clearEffects) g_particleHooks.clearEffects();
    // 2.
    if (index < 0) return;
    if (size_t(index) >= LiveRooms().size()) LiveRooms().resize(size_t(index) + 1);
    g_currentRoomIndex = index;
    std::unique_ptr<CRoom>& slot = LiveRooms()[size_t(index)];
    const bool fresh = !slot;
    // 3.
    if (!fresh) {
        CRoom* room = slot.get();
        Room_SetCurrent(room);
        for (CInstance* i = room->activeHead; i; i = i->next) {
            if (i->object) {
                i->object->RemoveInstance(i);
                i->object->AddInstance(i);
            }
            i->RecreatePhysicsBody(room);
            Instance_AddToIdMap(i);
            if (i->layer >= 0) CLayerManager::AddInstance(room, i);
            i->instanceFlags &= ~uint32_t(INSTANCE_IN_COLLISION_TREE);
        }
        for (CInstance* i = room->deactivatedHead; i; i = i->next) {
            i->RecreatePhysicsBody(room);
            i->instanceFlags &= ~uint32_t(INSTANCE_IN_COLLISION_TREE);
        }
        Collision_RebuildTree(true);
    } else {
        slot = std::make_unique<CRoom>();
        Room_SetCurrent(slot.get());
        if (const CRoom* definition = Room_Data(index)) slot->CopyRoom(*definition, true);
    }
    CRoom* room = slot.get();
    // 4.
    if (!Collision_TreeExists()) Collision_RebuildTree(true);
    if (g_surfaceSizeHook) g_surfaceSizeHook();
    // 5. Persistent instances carried in, in carry order. The walk runs over
    //    a copy: letting a merged instance go (Unlink) takes it out of the
    //    carry-over list.
    const std::vector<Carried> carriedIn = std::move(g_carried);
    g_carried.clear();
    for (const Carried& c : carriedIn) {
        CInstance* carried = c.instance;
        CLayer* layer = nullptr;
        if (c.hasLayerName) {
            layer = CLayerManager::GetLayerFromName(room, c.layerName.c_str());
            if (!layer) layer = CLayerManager::AddLayer(room, Layer_DepthOf(carried->depth), c.layerName.c_str());
        }
        const int32_t layerId = layer ? layer->id : -1;
        CInstance* same = nullptr;
        for (CInstance* i = room->activeHead; i; i = i->next) {
            if (i->id == carried->id && i != carried) {
                same = i;
                break;
            }
        }
        if (same) {
            // The room is persistent and the instance stood in it before:
            // the stored one takes the travelling one's state.
            if (g_GameFile.version2) same->depth = carried->depth;
            CLayerManager::RemoveInstance(room, same);
            // The rebuild of step 3 entered it into the tree under its stored
            // box; the flags it takes over no longer say so, which would
            // leave that entry behind after the instance is freed.
            Collision_RemoveInstance(same);
            // CopyFrom leaves the stored instance's object lists; it joins
            // those of the object it takes over, or no pass would find it.
            same->CopyFrom(*carried, true);
            same->RecreatePhysicsBody(room);
            same->instanceFlags &= ~uint32_t(INSTANCE_ON_LAYER);
            same->instanceFlags |= INSTANCE_SKIP_CREATION_ONCE;
            same->layer = layerId;
            CLayerManager::AddInstance(room, same);
            same->instanceFlags &= ~uint32_t(INSTANCE_IN_COLLISION_TREE);
            same->instanceFlags |= INSTANCE_BBOX_DIRTY;
            same->MarkCollisionDirty();
            Instance_AddToIdMap(same);
            // The travelling copy is let go.
            carried->Unlink();
            GCContainer_Remove(carried);
            continue;
        }
        if (carried->object) {
            // It never left its object's lists on the way: listed twice, it
            // would get every event of a pass twice.
            carried->object->RemoveInstance(carried);
            carried->object->AddInstance(carried);
        }
        // Out of the tree the room it left used (a fresh room goes on with
        // that tree): re-entered under its new box, it would otherwise
        // stand there twice, and once after it is freed.
        Collision_RemoveInstance(carried);
        carried->instanceFlags |= INSTANCE_BBOX_DIRTY;
        carried->MarkCollisionDirty();
        carried->RecreatePhysicsBody(room);
        room->AppendActive(carried);
        Instance_AddToIdMap(carried);
        // The element the room's record made for the id goes (the record
        // made no instance for a carried id); the instance joins its own
        // layer.
        CLayerManager::DropUnboundInstanceElement(room, carried->id);
        carried->layer = layerId;
        carried->instanceFlags &= ~uint32_t(INSTANCE_IN_COLLISION_TREE | INSTANCE_ON_LAYER);
        CLayerManager::AddInstance(room, carried);
        carried->instanceFlags |= INSTANCE_SKIP_CREATION_ONCE;
    }
    // The room's layers come to life: elements instantiated, instances no
    // layer holds placed by depth.
    CLayerManager::StartRoomLayers(room);
    if (g_particleHooks.roomStart) g_particleHooks.roomStart();
    if (g_GameFile.version2) Camera_Manager().RoomStart();
    // 6. Creation events, each instance finishing before the next begins.
    if (fresh) {
        const std::vector<int32_t> ids = std::move(room->createdInstanceIds);
        room->createdInstanceIds.clear();
        for (const int32_t id : ids) {
            CInstance* i = CInstance_Find(id);
            if (!i) continue;
            if (i->Has(INSTANCE_SKIP_CREATION_ONCE)) {
                i->instanceFlags &= ~uint32_t(INSTANCE_SKIP_CREATION_ONCE);
                continue;
            }
            if (i->Has(kInstanceGoneMask)) continue;
            PerformEvent(i, i, i->objectIndex, EVENT_PRECREATE, 0);
            RunCode(i->preCreateCode, i);
            PerformEvent(i, i, i->objectIndex, EVENT_CREATE, 0);
            RunCode(i->creationCode, i);
            i->instanceFlags |= INSTANCE_CREATE_DONE;
        }
    }
    // 7.
    UpdateActiveLists();
    Room_RemoveDestroyedInstances();
    // 8.
    if (firstRoom) {
        Perform_Event_All(EVENT_OTHER, EVENT_OTHER_GAME_START);
        UpdateActiveLists();
        Room_RemoveDestroyedInstances();
    }
    // 9. The room's creation code, with a scratch object as self.
    if (fresh && room->creationCode && Room_Current() == room) {
        const CurrentEvent saved = Event_Current();
        Event_Current() = CurrentEvent{-1, -2, -1};
        ErrorLocation& at = Error_Location();
        const ErrorLocation savedLocation = at;
        at.eventType = -2;
        at.roomIndex = index;
        VXObjectBase* scratch = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        GCContainer_Add(scratch);
        struct Restore {
            CurrentEvent saved;
            ErrorLocation location;
            VXObjectBase* scratch;
            ~Restore()
            {
                Event_Current() = saved;
                Error_Location() = location;
                GCContainer_Remove(scratch);
            }
        } restore{saved, savedLocation, scratch};
        RunCode(room->creationCode, scratch);
    }
    // 10.
    Perform_Event_All(EVENT_OTHER, EVENT_OTHER_ROOM_START);
    Effects_CallRoomEvent("room_start", nullptr, false);
    UpdateActiveLists();
    Room_RemoveDestroyedInstances();
}

}  // namespace

int32_t& Run_PendingRoom() { return g_pendingRoom; }
int& Run_TransitionKind() { return g_transitionKind; }
int32_t Run_CurrentRoomIndex() { return g_currentRoomIndex; }

bool Run_IsCarriedInstanceId(int32_t id)
{
    for (const Carried& c : g_carried)
        if (c.instance->id == id) return true;
    return false;
}

void Run_ReleaseCarriedFrom(CRoom* room)
{
    for (const Carried& c : g_carried) room->UnlinkInstance(c.instance);
}

void Run_ForgetInstance(CInstance* instance)
{
    if (!Instance_ActivationChangeList().Empty()) {
        Instance_ActivationChangeList().Remove(instance);
        if (instance->Has(INSTANCE_IN_DEACTIVATED_LIST))
            if (CRoom* room = Room_Current()) room->UnlinkInstance(instance);
    }
    Instance_LayerChangeList().Remove(instance);
    if (!Instance_ChangedObjectList().Empty()) Instance_ChangedObjectList().Remove(instance);
    for (Carried& c : g_carried) {
        if (c.instance == instance) {
            c = g_carried.back();
            g_carried.pop_back();
            break;
        }
    }
}

void Run_FreeCarriedInstances()
{
    std::vector<Carried> carried = std::move(g_carried);
    g_carried.clear();
    for (const Carried& c : carried) {
        if (c.instance->tableIndex < 0) continue;
        c.instance->Unlink();
        GCContainer_Remove(c.instance);
    }
}

void UpdateActiveLists()
{
    const ProfilerScope section(Profiler::kUpdateActiveLists);
    CRoom* room = Room_Current();
    // 1.
    if (!Instance_ActivationChangeList().Empty()) {
        if (room) room->UpdateActiveLists();
        Instance_ActivationChangeList().Clear();
    }
    // 2.
    if (!Instance_ChangedObjectList().Empty()) {
        const std::vector<CInstance*> changed = std::move(Instance_ChangedObjectList().items);
        Instance_ChangedObjectList().Clear();
        for (CInstance* i : changed) {
            i->RelinkObjectLists();
            i->instanceFlags &= ~uint32_t(INSTANCE_OBJECT_CHANGED);
        }
    }
    // 3.
    if (room) {
        for (CInstance* i : Instance_LayerChangeList().items) CLayerManager::UpdateInstanceDepth(room, i);
        for (CInstance* i : room->depthChangeList) CLayerManager::UpdateInstanceDepth(room, i);
        room->depthChangeList.clear();
    }
    Instance_LayerChangeList().Clear();
    // Objects deleted during the step go now that no pass walks them.
    Object_FreeRemoved();
    // 4. Particle systems move to the depths they were given.
    if (g_particleHooks.applyDepths) g_particleHooks.applyDepths();
    // 5. The audio streams that poll on the main thread are fed.
    if (g_streamPollHook) g_streamPollHook();
}

RoomParticleHooks& Room_ParticleHooks() { return g_particleHooks; }
void Room_SetSurfaceSizeHook(void (*hook)()) { g_surfaceSizeHook = hook; }
void Room_SetStreamPollHook(void (*hook)()) { g_streamPollHook = hook; }

void SwitchRoom(int32_t roomIndex)
{
    const std::string line =
        std::string("Room switch from ") + Room_Name(g_currentRoomIndex) + " to " + Room_Name(roomIndex);
    DebugLog_Add(kDebugLogFlow, line.c_str());
    EndRoom(false);
    StartRoom(roomIndex, false);
}

namespace {
void (*g_restartHook)() = nullptr;
void (*g_gameEndResetHook)() = nullptr;
bool (*g_firstRoomHold)() = nullptr;
// The game started without entering its first room (the pending room).
bool g_firstRoomHeld = false;

bool FirstRoomHeld() { return g_firstRoomHold && g_firstRoomHold(); }

void EnterFirstRoom()
{
    g_firstRoomHeld = false;
    DebugConsole.Output("About to startroom\n");
    StartRoom(g_pendingRoom, true);
    if (g_pendingRoom >= 0) SwitchRoom(g_pendingRoom);
    MemoryManager::DumpMemory(nullptr, nullptr, false);
}
}  // namespace

void Run_SetRestartHook(void (*hook)()) { g_restartHook = hook; }
void Run_SetGameEndResetHook(void (*hook)()) { g_gameEndResetHook = hook; }
void Run_SetFirstRoomHold(bool (*held)()) { g_firstRoomHold = held; }

bool Run_EnterHeldFirstRoom()
{
    if (!g_firstRoomHeld || FirstRoomHeld()) return false;
    g_firstRoomHeld = false;
    // A request made while the game was held (a restart) is handled as any
    // pending room change.
    if (g_pendingRoom < 0) return false;
    EnterFirstRoom();
    return true;
}

bool Run_HandleRoomChange()
{
    switch (g_pendingRoom) {
    case kRoomEndGame:
    case kRoomEndAfterError:
        return true;
    case kRoomNothingPending:
        return false;
    case kRoomLoadGame:
        g_pendingRoom = kRoomNothingPending;
        IO_Clear();
        return false;
    case kRoomRestartGame:
        Run_EndGame();
        if (g_restartHook) g_restartHook();
        // The restarted game hears of the pads that are already attached.
        Gamepad_AnnounceConnected();
        return !Run_StartGame();
    default:
        if (g_pendingRoom < 0) {
            g_pendingRoom = kRoomNothingPending;
            return false;
        }
        // The held first room is entered with its Game Start, not as a
        // switch.
        if (g_firstRoomHeld) return false;
        SwitchRoom(g_pendingRoom);
        return false;
    }
}

bool Run_StartGame()
{
    if (Data_IsVersion2()) Effects_Init();
    DebugConsole.Output("Done g_EffectsManager.Init()\n");
    // The GPU state saved when the game was prepared comes back, and is saved
    // again for the next start.
    if (RenderStateManager::StackDepth() > 0) {
        RenderStateManager::RestoreState(false);
        RenderStateManager::SaveState();
    }
    DebugConsole.Output("Done RenderStateManager\n");
    ObjectLists_Build();
    DebugConsole.Output("Done ObjectLists\n");
    // Without its extensions the game does not start; the loop then runs
    // with no room.
    if (!Extension_Initialize()) return true;
    DebugConsole.Output("Done Extension_Initialize\n");
    LiveRooms().clear();
    LiveRooms().resize(size_t(Room_Number()));
    if (!g_carried.empty()) {
        // Persistent instances do not outlive a restart: they are let go
        // (the collector frees them once nothing refers to them).
        DebugConsole.Output("Doing Persistent Instances\n");
        Run_FreeCarriedInstances();
        DebugConsole.Output("Done Persistent Instances\n");
    }
    switch (g_pendingRoom) {
    case kRoomEndGame:
    case kRoomEndAfterError:
        MainConsole.Output("Game ended before loading first room\n");
        return false;
    case kRoomNothingPending:
    case kRoomRestartGame:
        g_pendingRoom = Room_First();
        break;
    default:
        // Any other negative value (a pending load before the game ran) is
        // never used as a room index: the game starts in its first room.
        if (g_pendingRoom < 0) g_pendingRoom = Room_First();
        break;
    }
    // Held for a debugger: the first room waits, pending, until the hold is
    // lifted (Run_EnterHeldFirstRoom).
    g_firstRoomHeld = FirstRoomHeld();
    if (!g_firstRoomHeld) EnterFirstRoom();
    return true;
}

void Run_EndGame()
{
    g_firstRoomHeld = false;
    try {
        EndRoom(true);
        Effects_Clear();
        LiveRooms().clear();
        Room_SetCurrent(nullptr);
        g_currentRoomIndex = -1;
        if (Extension_Finalize()) {
            if (g_gameEndResetHook) g_gameEndResetHook();
            Collision_ResetTree();
            GC_FrameCollect(4);
        }
    } catch (const VXDVLException& e) {
        ReportUncaughtException(e.Value());
    }
}

namespace {

// The rooms of a save-state being read. They replace the live rooms only
// once every room has been read, so a bad entry leaves the game as it was;
// the current room's instances join the id map, their objects and layers
// at that point too, as when a persistent room is entered again.
std::vector<std::unique_ptr<CRoom>> g_loadingRooms;
int32_t g_loadingInstanceIds = 0;
int32_t g_loadingTileIds = 0;

void FreeRoomInstances(CRoom* room)
{
    room->FreeActiveInstances();
    room->FreeDeactivatedInstances();
}

void DropLoadingRooms()
{
    for (auto& room : g_loadingRooms)
        if (room) FreeRoomInstances(room.get());
    g_loadingRooms.clear();
}

void RegisterRestoredInstances(CRoom* room)
{
    for (CInstance* i = room->activeHead; i; i = i->next) {
        if (i->object && !i->Has(INSTANCE_DEACTIVATED)) {
            i->object->RemoveInstance(i);
            i->object->AddInstance(i);
        }
        Instance_AddToIdMap(i);
        CLayerManager::AddInstance(room, i);
        i->instanceFlags &= ~uint32_t(INSTANCE_IN_COLLISION_TREE);
        i->instanceFlags |= INSTANCE_BBOX_DIRTY;
    }
    for (CInstance* i = room->deactivatedHead; i; i = i->next) {
        Instance_AddToIdMap(i);
        CLayerManager::AddInstance(room, i);
        i->instanceFlags &= ~uint32_t(INSTANCE_IN_COLLISION_TREE);
    }
    Collision_RebuildTree(true);
}

}  // namespace

void Run_InstallSaveStateRooms()
{
    SaveStateHooks& hooks = SaveState_Hooks();
    hooks.writeCameras = [](IBuffer* b) { Camera_Manager().Serialise(b); };
    hooks.readCameras = [](IBuffer* b) { return Camera_Manager().Deserialise(b); };
    hooks.roomSlots = [] { return int32_t(LiveRooms().size()); };
    hooks.roomPresent = [](int32_t slot) { return LiveRooms()[size_t(slot)] != nullptr; };
    hooks.writeRoom = [](int32_t slot, IBuffer* b) { LiveRooms()[size_t(slot)]->Serialise(b); };
    hooks.instanceIdCounter = [] { return Instance_IdCounter(); };
    hooks.tileIdCounter = [] { return Room_TileIdCounter(); };
    hooks.beginLoad = [](int32_t slots, int32_t instanceIds, int32_t tileIds) {
        DropLoadingRooms();
        g_loadingRooms.resize(size_t(slots));
        g_loadingInstanceIds = instanceIds;
        g_loadingTileIds = tileIds;
    };
    hooks.readRoom = [](int32_t slot, IBuffer* b, bool) {
        if (slot < 0 || size_t(slot) >= g_loadingRooms.size()) return false;
        auto room = std::make_unique<CRoom>();
        // Read as the current room, so that its layers' elements come alive.
        CRoom* const current = Room_Current();
        Room_SetCurrent(room.get());
        const bool ok = room->Deserialise(b, false);
        Room_SetCurrent(current);
        if (!ok) {
            DebugConsole.Output("WARNING: Game load failed, room %d of the saved data is damaged\n", int(slot));
            DropLoadingRooms();
            return false;
        }
        g_loadingRooms[size_t(slot)] = std::move(room);
        return true;
    };
    hooks.endLoad = [](int32_t currentRoom) {
        // The old rooms go without their end events; their cameras are the
        // restored table's now, so the views let go of them first.
        Room_SetCurrent(nullptr);
        for (auto& room : LiveRooms()) {
            if (!room) continue;
            if (Data_IsVersion2())
                for (RoomView& view : room->views) view.cameraId = -1;
            FreeRoomInstances(room.get());
            room.reset();
        }
        LiveRooms() = std::move(g_loadingRooms);
        g_loadingRooms.clear();
        Instance_IdCounter() = g_loadingInstanceIds;
        Room_TileIdCounter() = g_loadingTileIds;
        const bool present = currentRoom >= 0 && size_t(currentRoom) < LiveRooms().size() &&
                             LiveRooms()[size_t(currentRoom)];
        g_currentRoomIndex = present ? currentRoom : -1;
        if (!present) return;
        CRoom* room = LiveRooms()[size_t(currentRoom)].get();
        Room_SetCurrent(room);
        RegisterRestoredInstances(room);
        if (g_surfaceSizeHook) g_surfaceSizeHook();
    };
}

void Run_FreeRooms()
{
    Room_SetCurrent(nullptr);
    DropLoadingRooms();
    LiveRooms().clear();
    // Rooms freed without their end: the layer scripts' instance goes too,
    // and the next game start attaches the room data's effects afresh.
    Layer_ReleaseScriptInstance();
    Effects_Clear();
    g_currentRoomIndex = -1;
    Run_FreeCarriedInstances();
}

void Run_RunGameEndCode()
{
    if (!g_GameFile.gameEndCode) return;
    const int32_t count = int32_t(g_GameFile.gameEndCodeCount);
    VXObjectBase* global = Variable_GlobalObject();
    for (int32_t n = 0; n < count; ++n) {
        const int32_t index = Image_I32(g_GameFile.gameEndCode + 4 * n);
        RunCode(Code_Get(Code_Add(index, 0)), global);
    }
    // The list runs once.
    g_GameFile.gameEndCode = nullptr;
    g_GameFile.gameEndCodeCount = 0;
}
