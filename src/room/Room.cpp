// The room record's reset, its speed setter and the frame duties of the
// running room; the duties are filled in with the room's instance lists.
#include "room/Room.h"

#include <cmath>
#include <cstdint>

#include "data/GameFile_Image.h"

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
    layerList = sequenceList = nullptr;
}

void CRoom::SetSpeed(double value)
{
    if (std::isnan(value)) value = 0;
    if (value > 0 && value < 1) value = 1;
    speed = int32_t(std::fmin(std::fmax(value, double(INT32_MIN)), double(INT32_MAX)));
}

RoomInstanceRecord CRoom::InstanceRecord(int i) const
{
    const uint8_t* r = instanceRecords[size_t(i)];
    const InstanceCode& code = instanceCode[size_t(i)];
    return RoomInstanceRecord{
        Image_I32(r),      Image_I32(r + 4),  Image_I32(r + 8),  Image_I32(r + 12),
        code.creation,     Image_F32(r + 20), Image_F32(r + 24), Image_F32(r + 28),
        Image_I32(r + 32), Image_U32(r + 36), Image_F32(r + 40), code.preCreation};
}

