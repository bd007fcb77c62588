// Fuzzes the debugger's packet handler: the input is cut into packets (a
// u16 body length, a command byte, then the body), each handed whole to
// the handler as the debug server would, with a fake connection whose
// replies are checked for their framing and dropped. No read may pass a
// packet, and every reply must say its own length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "debug/Debug_Link.h"
#include "script/IBuffer.h"

namespace {

int CheckReply(NetSocket*, const void* bytes, size_t size)
{
    uint32_t header[2];
    if (size < 8) std::abort();
    std::memcpy(header, bytes, 8);
    if (header[0] != Debug_PacketMagic || header[1] != size) std::abort();
    return int(size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Debug_SetSendHook(CheckReply);
    IBuffer reply(131072, BUFFER_GROW, 1);
    size_t at = 0;
    while (at + 3 <= size) {
        size_t length = size_t(data[at]) | (size_t(data[at + 1]) << 8);
        const uint32_t command = data[at + 2];
        at += 3;
        if (length > size - at) length = size - at;
        // Exactly the packet's bytes, so a read past it is caught.
        std::vector<uint8_t> packet(16 + length);
        const uint32_t header[4] = {Debug_PacketMagic, 44, uint32_t(packet.size()), command};
        std::memcpy(packet.data(), header, 16);
        if (length) std::memcpy(packet.data() + 16, data + at, length);
        at += length;
        reply.Seek(0, 0);
        ProcessDebugPacket(nullptr, &reply, packet.data(), packet.size());
    }
    Debug_SetSendHook(nullptr);
    return 0;
}
