// The room record's reset, its speed setter and the frame duties of the
// running room; the duties are filled in with the room's instance lists.
#include "room/Room.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "data/GameFile_Image.h"
#include "instance/CInstance.h"

// Resets a room and manages its speed and instance records. Clear frees the live part and restores
// the default settings, while the other methods read, add, drop or copy records. instanceRecords
// and instanceCode run in parallel, entry i of both describing one instance, so a change to one
// must keep the other in step.
void CRoom::Clear()
{
    ReleaseLive();
    name.clear();
    caption.clear();
    speed = 30;
    width = 640;
    height = 480;
    persistent = false;
    colour = 0xC0C0C0;
    showColour = true;
    for (RoomBackground& background : backgrounds) background = RoomBackground{};
    viewsEnabled = false;
    clearViewBackground = false;
    clearDisplayBuffer = false;
    for (RoomView& view : views) {
        // The surface id belongs to the live view, not to the room's
        // settings; a reset leaves it.
        const int32_t surface = view.surfaceId;
        view = RoomView{};
        view.surfaceId = surface;
    }
    creationCode = nullptr;
    physics = false;
    gravityX = gravityY = 0;
    pixelsToMetres = 0;
    recordVersion = 0;
    record = recordBase = nullptr;
    instanceRecords.clear();
    instanceCode.clear();
    tileRecords.clear();
    tiles.clear();
    lastTile = -1;
    layerList = sequenceList = nullptr;
}

void CRoom::SetSpeed(double value)
{
    // NaN is caught first because fmax would drop it and yield INT32_MIN. Clamping precedes the
    // cast, which is undefined for values out of range; 59.9 becomes 59.
    if (std::isnan(value)) value = 0;
    speed = int32_t(std::fmin(std::fmax(value, double(INT32_MIN)), double(INT32_MAX)));
}

RoomInstanceRecord CRoom::InstanceRecord(int i) const
{
    // The index is not checked. Both code positions come from instanceCode, not from bytes 16 and
    // 44 of the record.
    const uint8_t* r = instanceRecords[size_t(i)];
    const InstanceCode& code = instanceCode[size_t(i)];
    return RoomInstanceRecord{
        Image_I32(r),      Image_I32(r + 4),  Image_I32(r + 8),  Image_I32(r + 12),
        code.creation,     Image_F32(r + 20), Image_F32(r + 24), Image_F32(r + 28),
        Image_I32(r + 32), Image_U32(r + 36), Image_F32(r + 40), code.preCreation};
}


int32_t CRoom::AddInstanceRecord(float x, float y, int32_t objectIndex)
{
    const int32_t id = ++Instance_IdCounter();
    // A deque keeps its elements in place as it grows, so pointers to earlier records stay valid.
    std::array<uint8_t, 48>& r = ownedRecords.emplace_back();
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(r.data() + at, &v, 4); };
    auto putF = [&](size_t at, float v) { std::memcpy(r.data() + at, &v, 4); };
    put32(0, uint32_t(int32_t(x)));
    put32(4, uint32_t(int32_t(y)));
    put32(8, uint32_t(objectIndex));
    put32(12, uint32_t(id));
    put32(16, uint32_t(-1));  // no creation code
    putF(20, 1);
    putF(24, 1);
    putF(28, 1);
    put32(32, 0);
    put32(36, 0xFFFFFFFFu);
    putF(40, 0);
    put32(44, uint32_t(-1));  // no pre-create code
    instanceRecords.push_back(r.data());
    instanceCode.push_back({-1, -1});
    return id;
}

void CRoom::ClearInstances()
{
    instanceRecords.clear();
    instanceCode.clear();
}

void CRoom::OwnRecords()
{
    // The copies are gathered in a local deque because the sources may lie in ownedRecords, which
    // the final move replaces. Moving the deque keeps the new addresses valid.
    std::deque<std::array<uint8_t, 48>> own;
    for (uint8_t*& r : instanceRecords) {
        std::array<uint8_t, 48>& copy = own.emplace_back();
        std::memcpy(copy.data(), r, 48);
        r = copy.data();
    }
    ownedRecords = std::move(own);
}
