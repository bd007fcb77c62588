// Game controllers and joysticks through SDL2. Pads SDL types as Xbox
// controllers read in the XInput form (a button word, trigger bytes, signed
// 16-bit sticks with y up); every other device reads raw, scaled to the
// ranges the slots use. Devices are named by SDL's instance ids, which stay
// unique for the run.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlatformGamepadDevice {
    int32_t id = -1;
    bool xinput = false;
    std::string name;
    uint8_t guid[16] = {};  // the vendor/product form: 03000000 vvvv 0000 pppp 0...
};

struct PlatformXInputState {
    uint16_t buttons = 0;  // XInput bit order
    uint8_t leftTrigger = 0, rightTrigger = 0;
    int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;  // y up
};

struct PlatformRawState {
    std::vector<float> buttons;  // 0 or 1
    std::vector<float> axes;     // -1..1
    std::vector<int32_t> hats;   // 1 up, 2 right, 4 down, 8 left
};

// A GUID as the 32 lower-case hex digits mapping strings key it by.
std::string PlatformGamepad_GuidText(const uint8_t guid[16]);

// Starts SDL's game controller subsystem; false when it does not start.
bool PlatformGamepad_Init();
bool PlatformGamepad_Running();
void PlatformGamepad_Quit();
// Opens what is attached and closes what went away; the open devices. With
// rawDevices false only pads read in the XInput form are opened (the other
// devices' joystick path is off, and any still open are closed).
std::vector<PlatformGamepadDevice> PlatformGamepad_Scan(bool rawDevices);
bool PlatformGamepad_ReadXInput(int32_t id, PlatformXInputState* out);
bool PlatformGamepad_ReadRaw(int32_t id, PlatformRawState* out);
void PlatformGamepad_Rumble(int32_t id, float left, float right);
// The GUID of a device in the vendor/product form.
void PlatformGamepad_VendorProductGuid(uint16_t vendor, uint16_t product, uint8_t out[16]);

// The controller rows SDL carries inside the library, as mapping texts for
// the slots' GUIDs: each GUID is rewritten into the vendor/product form
// above, the platform pair is dropped, and one row is kept per GUID (rows
// of the plain joystick driver first, then USB ones, then the highest
// driver version, whose numbering current kernels give). Rows whose GUID
// carries no vendor and product are left out. Read once, with SDL's own
// configuration variables held off so that only the library's rows come
// back; the same rows on every later call.
const std::vector<std::string>& PlatformGamepad_LibraryRows();
// The same selection over rows in SDL's form ("guid,name,pairs").
std::vector<std::string> PlatformGamepad_RowsForSlots(const std::vector<std::string>& libraryRows);
