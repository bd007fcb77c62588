// The numbered gamepad slots game code reads. Slots 0 to 3 hold pads the
// back-end reads in the XInput form (16 buttons, 4 axes); slots 4 to 11 hold
// the other devices, read raw and, where the mapping database knows their
// GUID, rearranged into the standard layout. A change of a slot's connection
// posts a system event.
//
// Ownership: the slot table owns its CGamepad objects; the raw pads (slots
// 4 to 11) are handed to devices from a free stack and return to it when
// the device goes away.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/Gamepad_Mapping.h"
#include "platform/Platform_Gamepad.h"

// Read selector bits.
constexpr int32_t kSelectInverted = 0x8000;
constexpr int32_t kSelectNegativeHalf = 0x2000;
constexpr int32_t kSelectCrossKind = 0x1000;
constexpr int32_t kSelectIgnored = 0x4000;

class CGamepad {
public:
    CGamepad(int32_t buttons, int32_t axes);
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    float GetAxisValue(int32_t selector) const;
    bool ButtonDown(int32_t selector) const;
    bool ButtonPressed(int32_t selector) const;
    bool ButtonReleased(int32_t selector) const;
    float GetButtonValue(int32_t selector) const;
    int32_t ButtonCount() const { return connected ? buttonCount : 0; }
    int32_t AxisCount() const { return connected ? axisCount : 0; }
    int32_t HatCount() const { return connected ? hatCount : 0; }
    int32_t HatValue(int32_t index) const;

    void SetConnected(bool value);
    bool Connected() const { return connected; }
    void SetDescription(const char* text);
    const char* Description() const { return description; }
    void SetGUID(const uint8_t guid[16]);
    void SetMapping(const char* text);
    void RemoveMapping();
    const GamepadMapping* Mapping() const { return mapping; }
    const char* GetGUID() const { return guid.empty() ? nullptr : guid.c_str(); }
    std::string GetMappingText() const;
    void SetVibration(float left, float right);
    float VibrationLeft() const { return vibrationLeft; }
    float VibrationRight() const { return vibrationRight; }

    void Update(const float* buttons, const float* axes, const int32_t* hats = nullptr);
    void Resize(int32_t buttons, int32_t axes, int32_t hats);
    void Resize(int32_t buttons, int32_t axes) { Resize(buttons, axes, hatCount); }

    float buttonThreshold = 0.5f;
    float axisDeadzone = 0.0f;

private:
    float HalfAxis(const std::vector<float>& values, int32_t selector) const;
    void ClearValues();

    bool connected = false;
    int32_t buttonCount = 0, axisCount = 0, hatCount = 0;
    std::vector<float> previousButtons, currentButtons;
    std::vector<float> currentAxes, previousAxes;
    std::vector<int32_t> currentHats, previousHats;
    GamepadMapping* mapping = nullptr;  // owned unless inDatabase
    std::string guid;
    float vibrationLeft = 0.0f, vibrationRight = 0.0f;
    char description[512] = {};
};

// What fills the slots: SDL2 in the runner, a fake in tests.
class GamepadBackend {
public:
    virtual ~GamepadBackend() = default;
    virtual bool Running() = 0;
    // With rawDevices false only the pads read in the XInput form are
    // opened and listed.
    virtual std::vector<PlatformGamepadDevice> Scan(bool rawDevices) = 0;
    virtual bool ReadXInput(int32_t id, PlatformXInputState* out) = 0;
    virtual bool ReadRaw(int32_t id, PlatformRawState* out) = 0;
    virtual void Rumble(int32_t id, float left, float right) = 0;
};

// The SDL2 back-end.
GamepadBackend* Gamepad_SDLBackend();
// Null restores the SDL2 back-end.
void Gamepad_SetBackend(GamepadBackend* backend);
GamepadBackend* Gamepad_Backend();

// Window creation, first step: the eight pads the raw devices are handed.
void Gamepad_CreateRawPads();
// End of window creation: the slot table (four XInput slots, then the
// eight raw pads unless rawDevices is false) and the attached devices.
// The number of raw devices found, or -1 when raw devices are off.
int32_t Gamepad_InitSlots(bool rawDevices);
// Both steps at once.
void Gamepad_Start(bool rawDevices = true);
void Gamepad_SetCount(int32_t count);
int32_t Gamepad_SlotCount();
CGamepad* Gamepad_Slot(int32_t slot);  // null outside the table
// A device was attached or removed: the next update rescans.
void Gamepad_NoteDeviceChange();
void Gamepad_Rescan();
// Once per frame; XInput slots keep their values while the window is not
// the active window.
void Gamepad_Update(bool windowActive);
void Gamepad_AnnounceConnected();
void Gamepad_Shutdown();

int32_t Gamepad_MapButton(int32_t slot, int32_t value);
int32_t Gamepad_MapAxis(int32_t slot, int32_t value);
