// Saving and loading the rollback state (see Rollback_State.h).
#include "rollback/Rollback_State.h"

#include <algorithm>
#include <cstring>

#include "host/Console.h"
#include "host/Error.h"
#include "host/Random.h"
#include "instance/CInstance.h"
#include "instance/Event_Perform.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "room/Run_Room.h"
#include "rollback/Rollback_Deserializer.h"
#include "rollback/Rollback_Serializer.h"
#include "run/Run_Frame.h"
#include "script/CHashMap.h"
#include "script/IBuffer.h"

RollbackInputBlock& RollbackInput_GetPreviousBlock()
{
    static RollbackInputBlock block;
    return block;
}

namespace {

// Managed instances of the room that a state holds: active ones, then
// deactivated ones, in list order, none that is destroyed or on its way.
void CollectManaged(CRoom* room, std::vector<CInstance*>* out)
{
    if (!room) return;
    for (CInstance* list : {room->activeHead, room->deactivatedHead})
        for (CInstance* i = list; i; i = i->next)
            if (i->Has(INSTANCE_MANAGED) && !i->Has(INSTANCE_DESTROYED | INSTANCE_DESTROY_PENDING))
                out->push_back(i);
}

template <class T>
void Put(IBuffer* buffer, T v)
{
    buffer->WriteBytes(BUFFER_U8, &v, sizeof v);
}

template <class T>
T Get(IBuffer* buffer)
{
    T v{};
    if (buffer->BytesLeft() < int64_t(sizeof v)) return T(-3);
    std::memcpy(&v, buffer->Data() + buffer->Position(), sizeof v);
    buffer->Seek(1, sizeof v);
    return v;
}

// A count of records, at most as many as the bytes left could hold.
int32_t RecordCount(IBuffer* buffer)
{
    const int32_t n = Get<int32_t>(buffer);
    if (n < 0 || int64_t(n) > buffer->BytesLeft() / kRollbackRecordFixedBytes) {
        Error_Raise("Invalid length %d in rollback data.", n);
        return -1;
    }
    return n;
}

// Leaves a managed instance the state does not list: at once, with its
// Clean Up event only.
void DestroyUnlisted(CRoom* room, CInstance* instance)
{
    if (instance->Has(INSTANCE_DESTROY_PENDING)) {
        instance->instanceFlags &= ~uint32_t(INSTANCE_DESTROY_PENDING);
        --Instance_DeferredDestroyCount();
    }
    Perform_Event_Safe(instance, instance, EVENT_CLEANUP, 0);
    if (instance->Has(INSTANCE_DESTROYED)) --Instance_DestroyedCount();
    instance->instanceFlags |= INSTANCE_DESTROYED;
    room->DeleteInstance(instance, true);
}

// The instance names a layer of the room while another layer holds its
// element: it is put back on the layer it names.
void FixLayer(CRoom* room, CInstance* instance)
{
    if (instance->layer == -1) return;
    // The common case first: the element is on the layer the instance names.
    const int32_t holding = CLayerManager::GetInstanceLayerID(room, instance->id);
    if (holding == instance->layer) return;
    CLayer* named = CLayerManager::GetLayerFromID(room, instance->layer);
    if (!named) return;
    instance->layer = holding;
    CLayerManager::AddInstanceToLayer(room, named, instance);
}

}  // namespace

bool RollbackState_SaveInstances(IBuffer* buffer, std::vector<int32_t>* idList, int32_t* count)
{
    std::vector<CInstance*> instances;
    CollectManaged(Room_Current(), &instances);
    const int32_t n = int32_t(instances.size());
    idList->clear();
    idList->reserve(size_t(n) + 1);
    idList->push_back(n);
    for (CInstance* i : instances) idList->push_back(i->id);
    *count = n;
    RollbackSerializer serializer(instances.data(), instances.size());
    Put<int32_t>(buffer, n);
    for (CInstance* i : instances)
        if (!serializer.WriteInstance(buffer, i)) return false;
    return true;
}

bool RollbackState_Save(std::vector<uint8_t>* state, std::vector<int32_t>* idList, int32_t* instanceBytes,
                        int32_t* instanceCount)
{
    // One grow buffer serves every save: a state is written every frame,
    // and its size changes little from one frame to the next. Kept for the
    // process's life.
    static IBuffer* scratch = new IBuffer(4096, BUFFER_GROW, 1);
    IBuffer& buffer = *scratch;
    buffer.Seek(0, 0);
    Put<uint64_t>(&buffer, uint64_t(Rollback_GetCurrentFrame()));
    Put<int32_t>(&buffer, Run_CurrentRoomIndex());
    int32_t count = 0;
    std::vector<int32_t> ids;
    if (!RollbackState_SaveInstances(&buffer, &ids, &count)) return false;
    if (instanceBytes) *instanceBytes = int32_t(buffer.Position() - kRollbackStateHeaderBytes);
    if (instanceCount) *instanceCount = count;
    const RollbackInputBlock& input = RollbackInput_GetPreviousBlock();
    if (!input.bytes.empty()) buffer.WriteBytes(BUFFER_U8, input.bytes.data(), int64_t(input.bytes.size()));
    RandomState random;
    Random_SaveState(&random);
    buffer.WriteBytes(BUFFER_U8, &random, sizeof random);
    state->assign(buffer.Data(), buffer.Data() + buffer.Position());
    *idList = std::move(ids);
    return true;
}

bool RollbackState_Load(IBuffer* buffer, const int32_t* ids, int32_t idCount, bool haveList)
{
    CRoom* room = Room_Current();
    if (!room) return false;
    const int32_t n = RecordCount(buffer);
    if (n < 0 || (haveList && n != idCount)) {
        if (n >= 0) Error_Raise("Invalid length %d in rollback data.", n);
        return false;
    }
    CHashMap<int32_t, CInstance*> listed(haveList ? std::min(idCount, 1 << 20) * 2 + 16 : 16);
    if (haveList)
        for (int32_t k = 0; k < idCount; ++k) listed.Insert(ids[k], nullptr);

    // Listed instances are kept; every other managed instance leaves, but
    // for one whose deferred destruction is already due at the loaded frame.
    std::vector<CInstance*> managed;
    for (CInstance* list : {room->activeHead, room->deactivatedHead})
        for (CInstance* i = list; i; i = i->next)
            if (i->Has(INSTANCE_MANAGED)) managed.push_back(i);
    const int64_t frame = Rollback_GetCurrentFrame();
    for (CInstance* i : managed) {
        if (auto* e = listed.Find(i->id)) {
            e->value = i;
        } else if (!(i->Has(INSTANCE_DESTROY_PENDING) && i->deferredDestroyFrame <= frame)) {
            DestroyUnlisted(room, i);
        }
    }

    RollbackDeserializer reader(haveList ? ids : nullptr, haveList ? size_t(idCount) : 0);
    if (!haveList) {
        for (int32_t k = 0; k < n; ++k)
            reader.ReadInstance(buffer, room->AddInstance(0, 0, -1), true);
    } else {
        for (int32_t k = 0; k < idCount; ++k) {
            const auto* e = listed.Find(ids[k]);
            CInstance* i = e ? e->value : nullptr;
            if (i) {
                const bool wasPending = i->Has(INSTANCE_DESTROY_PENDING);
                if (!reader.ReadInstance(buffer, i, false)) return false;
                if (wasPending && !i->Has(INSTANCE_DESTROY_PENDING)) --Instance_DeferredDestroyCount();
                if (!wasPending && i->Has(INSTANCE_DESTROY_PENDING)) ++Instance_DeferredDestroyCount();
                FixLayer(room, i);
            } else {
                // Gone since the frame: made again, with a new id.
                reader.ReadInstance(buffer, room->AddInstance(0, 0, -1), true);
            }
        }
    }
    reader.ResolveInstanceReferences();
    return true;
}

bool RollbackState_LoadState(const uint8_t* state, int32_t length, const int32_t* idList, int32_t idListBytes)
{
    if (!state || length < kRollbackStateHeaderBytes + 4) {
        DebugConsole.Output("Rollback state size mismatch.\n");
        return false;
    }
    IBuffer buffer(const_cast<uint8_t*>(state), length, BUFFER_FIXED, 1, false);
    const uint64_t frame = Get<uint64_t>(&buffer);
    const int32_t roomIndex = Get<int32_t>(&buffer);
    Rollback_SetCurrentFrame(int64_t(frame));
    const bool haveList = idList != nullptr;
    int32_t idCount = 0;
    if (haveList) {
        idCount = idListBytes >= 4 ? idList[0] : -1;
        if (idCount < 0 || int64_t(idCount) > int64_t(idListBytes) / 4 - 1) {
            Error_Raise("Invalid length %d in rollback data.", idCount);
            return false;
        }
    } else {
        if (roomIndex != Run_CurrentRoomIndex() && Room_Exists(roomIndex)) SwitchRoom(roomIndex);
        if (CRoom* room = Room_Current()) room->RemoveManagedInstances();
    }
    if (!RollbackState_Load(&buffer, haveList ? idList + 1 : nullptr, idCount, haveList)) return false;

    RollbackInputBlock& input = RollbackInput_GetPreviousBlock();
    if (buffer.BytesLeft() != int64_t(input.bytes.size()) + kRollbackRandomStateBytes) {
        DebugConsole.Output("Rollback state size mismatch.\n");
        return false;
    }
    if (!input.bytes.empty()) buffer.ReadRaw(input.bytes.data(), 1, int64_t(input.bytes.size()));
    RandomState random;
    buffer.ReadRaw(&random, 1, sizeof random);
    Random_RestoreState(&random);
    return true;
}

bool RollbackState_RebuildInstances(IBuffer* buffer, std::vector<CInstance*>* out)
{
    const int32_t n = RecordCount(buffer);
    RollbackDeserializer reader;
    for (int32_t k = 0; k < n; ++k) {
        // Outside every room: no id, no object until the record binds one,
        // and out of the engine's lists for good.
        auto* i = new CInstance(0, 0, 0, -1, false);
        i->Unlink();
        reader.ReadInstance(buffer, i, true, false);
        out->push_back(i);
    }
    return true;
}

void RollbackState_FreeInstances(std::vector<CInstance*>* instances)
{
    for (CInstance* i : *instances) i->FreeObject(false);
    instances->clear();
}
