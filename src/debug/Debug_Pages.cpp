// Buffer pages and texture pixels for the remote debugger (commands 16 and
// 18). Every index and id comes from the debugger and is checked against
// the buffer table, the texture table or the surface table before use.
//
// Pixels are read back through the renderer's texture read-back (rows from
// the top, RGBA8); the read uses the device and submits the vertex batch
// without a lock, which holds because the link is served between frames,
// in the pause loop, or by the debugger thread while a dialog holds the
// main thread.
#include <algorithm>
#include <cstring>
#include <vector>

#include "debug/Debug_Status.h"
#include "debug/Debug_Values.h"
#include "draw/GR_Surface.h"
#include "ds/Buffer_Table.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "script/IBuffer.h"
#include "sprite/GR_Texture.h"

namespace {

constexpr int64_t kPageBytes = 1024;
// An entry of command 16 is an s32 and a u32, of command 18 two u32: a
// count beyond the entries sent stops where they end.
constexpr int64_t kEntryBytes = 8;

void WriteBufferPage(IBuffer* reply, IBuffer* packet, int32_t index, uint32_t page)
{
    Debug_WriteU32(reply, uint32_t(index));
    const IBuffer* buffer = Buffer_Get(index);
    if (!buffer || buffer == packet) {
        Debug_WriteU32(reply, 0xFFFFFFFFu);
        return;
    }
    const int64_t size = std::max(buffer->Size(), 0);
    Debug_WriteU32(reply, uint32_t(size));
    Debug_WriteU32(reply, uint32_t(buffer->Kind()));
    Debug_WriteU32(reply, uint32_t(buffer->Alignment()));
    Debug_WriteU32(reply, uint32_t(buffer->Position()));
    // In 64 bits: a page number from 2^21 on would wrap a 32-bit offset.
    int64_t offset = int64_t(page) * kPageBytes;
    if (offset >= size) offset = size > 0 ? (size - 1) / kPageBytes * kPageBytes : 0;
    const int64_t count = std::clamp<int64_t>(size - offset, 0, kPageBytes);
    Debug_WriteU32(reply, uint32_t(offset));
    Debug_WriteU32(reply, uint32_t(count));
    // The bytes past the used size are sent as zeros, never as whatever the
    // storage or the reply held there.
    uint8_t bytes[kPageBytes] = {};
    const int64_t used = std::clamp<int64_t>(int64_t(buffer->UsedSize()) - offset, 0, count);
    if (used > 0) std::memcpy(bytes, buffer->Data() + offset, size_t(used));
    reply->WriteRaw(bytes, 1, count);
}

// The texture id of a request and its surface id (-1 for a texture); false
// when the surface does not exist.
bool ResolveRequest(uint32_t id, bool isTexture, int32_t* texture, int32_t* surface)
{
    if (isTexture) {
        *texture = int32_t(id);
        *surface = -1;
        return true;
    }
    const SurfaceRecord* record = GR_Surface_GetRecord(int32_t(id));
    if (!record) return false;
    *texture = record->texture;
    *surface = record->id;
    return true;
}

void WriteTexture(IBuffer* reply, uint32_t id, bool isTexture)
{
    int32_t texture = -1;
    int32_t surface = -1;
    D3DTexture* device = nullptr;
    if (ResolveRequest(id, isTexture, &texture, &surface) && Graphics_HasDevice() && GR_Texture_Find(texture)) {
        Graphics_Flush();
        device = GR_Texture_GetGPUTexture(texture);
    }
    if (!device || device->format != kTexFormatRGBA8) {
        Debug_WriteS32(reply, -1);
        return;
    }
    if (device->width > kDebugPixelsLargestSide || device->height > kDebugPixelsLargestSide) {
        Debug_WriteS32(reply, texture);
        Debug_WriteS32(reply, surface);
        for (int i = 0; i < 3; ++i) Debug_WriteU32(reply, 0);
        return;
    }
    const std::vector<uint8_t> pixels = Graphics_GetTextureData(device, 0, 0, device->width, device->height);
    const uint64_t bytes = uint64_t(device->width) * uint64_t(device->height) * 4;
    if (pixels.size() != bytes || bytes == 0) {
        Debug_WriteS32(reply, -1);
        return;
    }
    Debug_WriteS32(reply, texture);
    Debug_WriteS32(reply, surface);
    Debug_WriteU32(reply, uint32_t(device->width));
    Debug_WriteU32(reply, uint32_t(device->height));
    Debug_WriteU32(reply, uint32_t(bytes));
    reply->WriteRaw(pixels.data(), 1, int64_t(bytes));
}

}  // namespace

void Debug_WriteBufferPages(IBuffer* reply, IBuffer* packet)
{
    const int32_t count = Debug_ReadS32(packet);
    Debug_WriteU32(reply, uint32_t(count));
    for (int32_t i = 0; i < count && packet->BytesLeft() >= kEntryBytes; ++i) {
        const int32_t index = Debug_ReadS32(packet);
        const uint32_t page = Debug_ReadU32(packet);
        WriteBufferPage(reply, packet, index, page);
    }
}

void Debug_WriteTexturePixels(IBuffer* reply, IBuffer* packet)
{
    const int32_t count = Debug_ReadS32(packet);
    Debug_WriteU32(reply, uint32_t(count));
    for (int32_t i = 0; i < count && packet->BytesLeft() >= kEntryBytes; ++i) {
        const uint32_t id = Debug_ReadU32(packet);
        const bool isTexture = Debug_ReadU32(packet) != 0;
        WriteTexture(reply, id, isTexture);
    }
}
