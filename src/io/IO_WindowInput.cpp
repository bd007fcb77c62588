// Keys, typed text and the mouse devices as the window procedure reports
// them, and their per-frame snapshot.
#include "io/IO_WindowInput.h"

#include <cstring>

#include "io/IO_Main.h"
#include "script/RValue.h"

namespace {

constexpr int kKeys = 256;
constexpr int kButtons = 6;  // index 0 unused: buttons are numbered 1 to 5
constexpr size_t kTypedTextLimit = 1022;

struct DeviceState {
    int x = 0, y = 0;
    bool held[kButtons] = {};
    // Set when the button went down or up since the last snapshot, so that
    // a click within one frame is still seen.
    bool wentDown[kButtons] = {};
    bool wentUp[kButtons] = {};
};

struct DeviceFrame {
    int x = 0, y = 0;
    bool held[kButtons] = {};
    bool pressed[kButtons] = {};
    bool released[kButtons] = {};
};

struct InputState {
    bool keyDown[kKeys] = {};
    int modifiers = 0;
    std::string typed;
    bool wheelUp = false, wheelDown = false;
    DeviceState live[kMouseDevices];
    DeviceFrame frame[kMouseDevices];
    bool frameWheelUp = false, frameWheelDown = false;
};

InputState& State()
{
    static InputState state;
    return state;
}

bool ValidDevice(int device) { return device >= 0 && device < kMouseDevices; }
bool ValidButton(int button) { return button >= 1 && button < kButtons; }

// Removes the last UTF-8 code point.
void PopCodePoint(std::string& text)
{
    while (!text.empty()) {
        const unsigned char c = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

size_t CodePointCount(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

void AppendUtf8(std::string& text, uint32_t cp)
{
    if (cp < 0x80) {
        text += char(cp);
    } else if (cp < 0x800) {
        text += char(0xC0 | (cp >> 6));
        text += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        text += char(0xE0 | (cp >> 12));
        text += char(0x80 | ((cp >> 6) & 0x3F));
        text += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        text += char(0xF0 | (cp >> 18));
        text += char(0x80 | ((cp >> 12) & 0x3F));
        text += char(0x80 | ((cp >> 6) & 0x3F));
        text += char(0x80 | (cp & 0x3F));
    }
}

using ButtonTable = bool (DeviceFrame::*)[kButtons];

void CheckButton(RValue& result, ButtonTable table, int button, int device)
{
    double answer = 0.0;
    if (ValidDevice(device)) {
        const bool* states = State().frame[device].*table;
        bool any = false;
        for (int b = 1; b < kButtons; ++b) any = any || states[b];
        if (ValidButton(button)) answer = states[button] ? 1.0 : 0.0;
        else if (button == 0) answer = any ? 0.0 : 1.0;
        else if (button == -1) answer = any ? 1.0 : 0.0;
    }
    result.AssignReal(answer);
}

}  // namespace

void Keyboard_KeyDown(int key, int modifiers, bool repeat)
{
    if (key < 0 || key >= kKeys) return;
    State().keyDown[key] = true;
    State().modifiers = modifiers;
}

void Keyboard_KeyUp(int key, int modifiers)
{
    if (key < 0 || key >= kKeys) return;
    State().keyDown[key] = false;
    State().modifiers = modifiers;
}

void Keyboard_TypedChar(uint32_t codePoint)
{
    std::string& text = State().typed;
    if (codePoint == 8) {
        PopCodePoint(text);
        return;
    }
    if (codePoint <= 31 || CodePointCount(text) >= kTypedTextLimit) return;
    AppendUtf8(text, codePoint);
}

void Keyboard_ClearState()
{
    std::memset(State().keyDown, 0, sizeof State().keyDown);
    State().modifiers = 0;
}

bool Keyboard_IsDown(int key) { return key >= 0 && key < kKeys && State().keyDown[key]; }
const std::string& Keyboard_TypedText() { return State().typed; }
int Keyboard_Modifiers() { return State().modifiers; }

void IO_SetDeviceMousePosition(int device, int x, int y)
{
    if (!ValidDevice(device)) return;
    State().live[device].x = x;
    State().live[device].y = y;
}

void IO_SetDeviceMouseButton(int device, int button, bool down)
{
    if (!ValidDevice(device) || !ValidButton(button)) return;
    DeviceState& d = State().live[device];
    if (down && !d.held[button]) d.wentDown[button] = true;
    if (!down && d.held[button]) d.wentUp[button] = true;
    d.held[button] = down;
}

void Mouse_ButtonDown(int button, int x, int y)
{
    IO_SetDeviceMousePosition(0, x, y);
    IO_SetDeviceMouseButton(0, button, true);
}

void Mouse_ButtonUp(int button, int x, int y)
{
    IO_SetDeviceMousePosition(0, x, y);
    IO_SetDeviceMouseButton(0, button, false);
}

void Mouse_WheelUp() { State().wheelUp = true; }
void Mouse_WheelDown() { State().wheelDown = true; }
bool Mouse_WheeledUp() { return State().frameWheelUp; }
bool Mouse_WheeledDown() { return State().frameWheelDown; }

void Mouse_ClearDevice(int device)
{
    if (!ValidDevice(device)) return;
    DeviceState& d = State().live[device];
    for (int b = 1; b < kButtons; ++b) d.held[b] = d.wentDown[b] = d.wentUp[b] = false;
}

int IO_DeviceMouseX(int device) { return ValidDevice(device) ? State().frame[device].x : 0; }
int IO_DeviceMouseY(int device) { return ValidDevice(device) ? State().frame[device].y : 0; }

void IO_DeviceMouseCheckButton(RValue& result, VXObjectBase*, VXObjectBase*, int button, int device)
{
    CheckButton(result, &DeviceFrame::held, button, device);
}

void IO_DeviceMouseCheckButtonPressed(RValue& result, VXObjectBase*, VXObjectBase*, int button, int device)
{
    CheckButton(result, &DeviceFrame::pressed, button, device);
}

void IO_DeviceMouseCheckButtonReleased(RValue& result, VXObjectBase*, VXObjectBase*, int button, int device)
{
    CheckButton(result, &DeviceFrame::released, button, device);
}

void IO_Update()
{
    InputState& s = State();
    for (int i = 0; i < kMouseDevices; ++i) {
        DeviceState& live = s.live[i];
        DeviceFrame& frame = s.frame[i];
        frame.x = live.x;
        frame.y = live.y;
        for (int b = 1; b < kButtons; ++b) {
            frame.held[b] = live.held[b];
            frame.pressed[b] = live.wentDown[b];
            frame.released[b] = live.wentUp[b];
            live.wentDown[b] = live.wentUp[b] = false;
        }
    }
    s.frameWheelUp = s.wheelUp;
    s.frameWheelDown = s.wheelDown;
    s.wheelUp = s.wheelDown = false;
}

void IO_Clear()
{
    InputState& s = State();
    // Positions stay where the pointers are; everything held or typed goes.
    for (int i = 0; i < kMouseDevices; ++i) {
        Mouse_ClearDevice(i);
        s.frame[i] = DeviceFrame{s.live[i].x, s.live[i].y};
    }
    Keyboard_ClearState();
    s.typed.clear();
    s.wheelUp = s.wheelDown = s.frameWheelUp = s.frameWheelDown = false;
}
