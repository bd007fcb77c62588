// Sound capture: the machine's input devices, listed by name and opened one
// at a time as a stream of packets that a reader thread takes in turn.
//
// The system back end is SDL2's capture: a device opens at 16000 Hz mono
// float32 with no allowed changes, so SDL converts whatever the hardware
// gives. Tests install a back end of their own that plays a known signal in
// a format they choose. A back end and its streams are used by one reader
// thread at a time (the lister and opener on the main thread, the packets
// on the recording thread).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A granted stream format: bits 32 are float samples, 16 signed 16-bit.
struct PlatformCaptureFormat {
    int frequency = 0;
    int channels = 0;
    int bits = 0;
};

class PlatformCaptureStream {
public:
    virtual ~PlatformCaptureStream() = default;
    virtual PlatformCaptureFormat Format() const = 0;
    // Frames of the next packet; 0 when none waits.
    virtual uint32_t NextPacketFrames() = 0;
    // Takes the next packet: copies it into dest when its bytes fit in
    // capacity, else discards it whole (*fits false). Sets *silent for a
    // packet the system marked silent. Returns the packet's frames.
    virtual uint32_t TakePacket(void* dest, uint32_t capacity, bool* fits, bool* silent) = 0;
};

class PlatformCaptureBackend {
public:
    virtual ~PlatformCaptureBackend() = default;
    // The devices' display names; a device without a name is listed by
    // its id. Each listing replaces the last, and Open's position refers
    // to the last one.
    virtual std::vector<std::string> ListDevices() = 0;
    // The device at that position of the last listing, running; null when
    // there is none or it cannot be opened. The caller deletes it.
    virtual PlatformCaptureStream* Open(int position) = 0;
};

// The back end in use: the installed one, else SDL's.
PlatformCaptureBackend* Platform_CaptureBackend();
// Installs a back end (null: SDL's again). Not owned.
void Platform_SetCaptureBackend(PlatformCaptureBackend* backend);
