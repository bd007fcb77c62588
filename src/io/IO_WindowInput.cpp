// The keyboard and mouse state and its per-step snapshot (see
// IO_WindowInput.h).
#include "io/IO_WindowInput.h"

#include <cstring>

#include "io/Dialog_Window.h"
#include "platform/Platform_Keys.h"
#include "platform/Platform_Window.h"
#include "script/RValue.h"

namespace {

// Window messages mark only the generic code held. The two sided codes are worked out in
// IO_UpdateKeyboardMouse from the physical key state.
constexpr int kKeyShift = 16;
constexpr int kKeyLeftShift = 160;
constexpr int kKeyRightShift = 161;
constexpr int kTextRestartAt = 1023;
// An assigned text may fill 1024 units and still needs a terminator, so kInputTextUnits must be at
// least 1025.
constexpr int kTextAssignLimit = 1024;

// Only what the messages write between two snapshots; device 0 alone.
struct MessageState {
    // keyDown is a level that lasts, while keyPressed and keyReleased latch until the next
    // snapshot. A key tapped between two snapshots therefore still reports both edges.
    uint8_t keyDown[kInputKeys];
    uint8_t keyReleased[kInputKeys];
    uint8_t keyPressed[kInputKeys];
    int32_t lastKey, currentKey, previousKey, lastChar;
    uint32_t inputString[kInputTextUnits];
    int32_t mouseLastButton, mouseButton;
    uint8_t mouseDown[kMouseButtons], mouseReleased[kMouseButtons], mousePressed[kMouseButtons];
    uint8_t wheelUp, wheelDown;
    int32_t mouseX, mouseY;
    // Bit 0 stands for button 1 and bit 1 for button 2. The snapshot compares the two arrays to
    // find the edges of devices 1 and up.
    int32_t touchFlags[kMouseDevices], touchFlagsPrevious[kMouseDevices];
};

// IO_ResetAll zeroes this struct with memset, so its members must stay plain data without
// constructors or owned memory.
struct InputState {
    IOFrameState frame;
    MessageState message;
    // Shared by typing and assignment: the index of the terminator in the message text, where the
    // next typed unit goes.
    int32_t inputStringLength;
    bool seeded;
    int32_t keyMap[kInputKeys];
    // Entry 0 follows mouse button 1 and the pointer. The others are reached through
    // IO_TouchPoints.
    IOTouchPoint touches[kInputTouchPoints];
    VirtualKey virtualKeys[kVirtualKeySlots];
    // One bit per virtual key slot: slot 70 is word 1, bit 6. Two words limit the table to 128
    // slots.
    uint64_t hits[2], previousHits[2];
    // The message text changed since the last snapshot copied it.
    bool textChanged;
    // A virtual key may be in use: set whenever a slot is handed out.
    bool virtualKeysTouched;
};

InputState g_state;
// These hooks live outside g_state, so IO_ResetAll leaves them installed. Each may be null: the
// platform is then asked for keys, touch positions are used untransformed, and nothing is drawn.
IOSystemKeyReader g_systemKey = nullptr;
IOWindowToGui g_toGui = nullptr;
IOVirtualKeyDrawer g_drawer = nullptr;

// The cast turns a negative value into a huge one, so a single comparison rejects both ends of the
// range.
bool ValidKey(int key) { return unsigned(key) < unsigned(kInputKeys); }
bool ValidDevice(int device) { return unsigned(device) < unsigned(kMouseDevices); }
bool ValidButton(int button) { return button >= 1 && button <= kMouseButtons; }
// Buttons count from 1 and devices from 0. With five buttons per device, button 2 of device 3 is
// at 3 * 5 + 2 - 1 = 16.
int ButtonIndex(int button, int device) { return device * kMouseButtons + button - 1; }

bool SystemKey(int vk) { return g_systemKey ? g_systemKey(vk) : Platform_SystemKeyDown(vk); }

// Clears the frame and the message copy together, because a flag left in the message copy would
// return with the next snapshot. The last character is cleared even when the text is kept.
void ClearKeyboard(bool withText)
{
    IOFrameState& f = g_state.frame;
    MessageState& m = g_state.message;
    f.lastKey = f.currentKey = f.lastChar = 0;
    m.lastKey = m.currentKey = m.previousKey = m.lastChar = 0;
    f.anyKeyPressed = f.anyKeyReleased = f.anyKeyHeld = 0;
    std::memset(f.keyDown, 0, sizeof f.keyDown);
    std::memset(f.keyPressed, 0, sizeof f.keyPressed);
    std::memset(f.keyReleased, 0, sizeof f.keyReleased);
    std::memset(m.keyDown, 0, sizeof m.keyDown);
    std::memset(m.keyPressed, 0, sizeof m.keyPressed);
    std::memset(m.keyReleased, 0, sizeof m.keyReleased);
    if (withText) {
        g_state.inputStringLength = 0;
        // One zero unit empties the text, since IO_GetInputString stops at the first zero.
        f.inputString[0] = 0;
        m.inputString[0] = 0;
        g_state.textChanged = true;
    }
}

// Appends one code point as one to four bytes: 0x20AC becomes E2 82 AC. Values from 0x110000 up
// append nothing.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The next code point of a UTF-8 text; malformed bytes give 0 and are
// stepped over one at a time.
uint32_t NextCodePoint(const unsigned char*& p)
{
    const uint32_t c = *p++;
    if (c < 0x80) return c;
    // The lead byte tells how many continuation bytes follow. A stray continuation byte or an
    // invalid lead gives -1.
    const int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return 0;
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three following bytes.
    uint32_t cp = c & (0x3Fu >> extra);
    for (int i = 0; i < extra; ++i) {
        // The terminating zero fails this test too, so a sequence cut off at the end of the text
        // is not read past it. The pointer moves over the continuation bytes only once they have
        // all passed.
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    p += extra;
    return cp;
}


// Answers for one device from the table named by the member pointer. Button 0 asks whether no
// button is set and -1 whether at least one is. An invalid device or button still assigns 0 to the
// result.
void CheckButtons(RValue& result, uint8_t (IOFrameState::*table)[kMouseDevices * kMouseButtons], int button,
                  int device)
{
    double answer = 0.0;
    if (ValidDevice(device)) {
        const uint8_t* flags = (g_state.frame.*table) + device * kMouseButtons;
        bool any = false;
        for (int b = 0; b < kMouseButtons; ++b) any = any || flags[b];
        if (ValidButton(button)) answer = flags[button - 1] ? 1.0 : 0.0;
        else if (button == 0) answer = any ? 0.0 : 1.0;
        else if (button == -1) answer = any ? 1.0 : 0.0;
    }
    result.AssignReal(answer);
}

// Codes 0 and 1 are questions about the whole table, "no key" and "any key", so their own flags
// cannot be asked for here.
bool KeyCheck(const uint8_t* flags, int key)
{
    if (key == 0 || key == 1) {
        bool any = false;
        for (int k = 0; k < kInputKeys && !any; ++k) any = flags[k] != 0;
        return key == 0 ? !any : any;
    }
    return ValidKey(key) && flags[key];
}

}  // namespace

IOFrameState& IO_Frame() { return g_state.frame; }
int32_t& IO_InputStringLength() { return g_state.inputStringLength; }

void IO_OnKeyDown(int vk, bool repeat)
{
    // An open dialog gets the key first, and what it takes never reaches the game's state.
    if (DialogWindow_OnKey(vk, true)) return;
    const int k = IO_KeyMapGet(vk);
    // The map may hold any value, so the mapped code is checked before it is used as an index.
    if (!ValidKey(k)) return;
    MessageState& m = g_state.message;
    // Remembers the key to fall back to on release. With 37 held, pressing 39 makes 39 current and
    // 37 previous. A repeat message sets both to the same key.
    m.previousKey = m.currentKey;
    m.currentKey = k;
    m.lastKey = k;
    // Must run before keyDown is set. A key cleared while physically held becomes down again
    // through its repeats, but without a new press.
    if (!m.keyDown[k] && !repeat) m.keyPressed[k] = 1;
    m.keyDown[k] = 1;
}

void IO_OnKeyUp(int vk)
{
    if (DialogWindow_OnKey(vk, false)) return;
    const int k = IO_KeyMapGet(vk);
    if (!ValidKey(k)) return;
    MessageState& m = g_state.message;
    if (m.currentKey == k) {
        const int prev = m.previousKey;
        // Releasing the current key hands the role back to the previous one if that is still down,
        // otherwise to 0. Releasing another key leaves the current one alone.
        m.currentKey = (ValidKey(prev) && prev != k && m.keyDown[prev]) ? prev : 0;
    }
    m.keyDown[k] = 0;
    m.keyReleased[k] = 1;
}

namespace {
void (*g_charObserver)(uint32_t) = nullptr;
}

void IO_SetCharObserver(void (*observer)(uint32_t unit)) { g_charObserver = observer; }

void IO_OnChar(uint32_t unit)
{
    // The observer sees every unit, including those a dialog then takes.
    if (g_charObserver) g_charObserver(unit);
    if (DialogWindow_OnChar(unit)) return;
    MessageState& m = g_state.message;
    int32_t& length = g_state.inputStringLength;
    m.lastChar = int32_t(unit);
    // A full text starts over with its last unit in front: at length 1023, unit 1022 moves to
    // index 0 and the new character goes to index 1. This keeps the write below inside the buffer.
    if (length >= kTextRestartAt) {
        m.inputString[0] = m.inputString[length - 1];
        length = 1;
    }
    // Unit 8 is backspace. On an empty text it falls to the second test and is dropped there.
    // Other control characters change only lastChar.
    if (unit == 8 && m.inputString[0] != 0) {
        if (length > 0) --length;
    } else if (unit >= 32) {
        m.inputString[length++] = unit;
    }
    m.inputString[length] = 0;
    g_state.textChanged = true;
}

void IO_OnMouseButtonDown(int button, int x, int y)
{
    if (DialogWindow_OnMouseDown(button, x, y)) return;
    if (!ValidButton(button)) return;
    MessageState& m = g_state.message;
    m.mouseLastButton = m.mouseButton = button;
    if (!m.mouseDown[button - 1]) m.mousePressed[button - 1] = 1;
    m.mouseDown[button - 1] = 1;
    // The left button also acts as touch point 0, so the mouse can operate virtual keys. The top
    // bit marks an active contact.
    if (button == 1) g_state.touches[0] = {0x80000003u, x, y, 0};
}

void IO_OnMouseButtonUp(int button, int x, int y)
{
    if (DialogWindow_OnMouseUp(button)) return;
    if (!ValidButton(button)) return;
    MessageState& m = g_state.message;
    // Goes to 0 even while another button is still held; mouseLastButton keeps its value.
    m.mouseButton = 0;
    m.mouseDown[button - 1] = 0;
    // Drops a press not yet taken by a snapshot, so a click that begins and ends between two
    // snapshots reports only its release, unlike a key.
    m.mousePressed[button - 1] = 0;
    m.mouseReleased[button - 1] = 1;
    if (button == 1) g_state.touches[0] = {0, x, y, 0};
}

// A flag and not a count: several notches between two snapshots give one wheel event.
void IO_OnWheelUp() { g_state.message.wheelUp = 1; }
void IO_OnWheelDown() { g_state.message.wheelDown = 1; }

void IO_OnMouseMove(int x, int y)
{
    g_state.message.mouseX = x;
    g_state.message.mouseY = y;
}

void IO_OnTouchDevice(int device, int x, int y, bool down)
{
    if (!ValidDevice(device)) return;
    // Written straight to the frame, because the snapshot copies a position for device 0 only.
    g_state.frame.mouseX[device] = x;
    g_state.frame.mouseY[device] = y;
    // The first contact moves the pointer too, as the system's own pointer
    // messages do: the snapshot takes device 0's position from the messages.
    if (device == 0) IO_OnMouseMove(x, y);
    g_state.message.touchFlags[device] = down ? 1 : 0;
}

// Moves the message state into the frame: held states are copied, edges are OR-ed in and then
// cleared on the message side. The caller must have cleared the frame's edges first, as IO_Update
// does, or old ones would stay set.
void IO_UpdateKeyboardMouse()
{
    IOFrameState& f = g_state.frame;
    MessageState& m = g_state.message;
    if (!g_state.seeded) {
        // Whatever arrived before the first frame is discarded.
        g_state.seeded = true;
        // The pointer position and the touch flags are not overwritten here, so those that arrived
        // early still count.
        m.lastChar = f.lastChar;
        std::memcpy(m.inputString, f.inputString, sizeof m.inputString);
        m.lastKey = f.lastKey;
        m.currentKey = f.currentKey;
        std::memcpy(m.keyDown, f.keyDown, sizeof m.keyDown);
        std::memcpy(m.keyPressed, f.keyPressed, sizeof m.keyPressed);
        std::memcpy(m.keyReleased, f.keyReleased, sizeof m.keyReleased);
        m.mouseLastButton = f.mouseLastButton[0];
        m.mouseButton = f.mouseButton[0];
        std::memcpy(m.mouseDown, f.mouseDown, kMouseButtons);
        std::memcpy(m.mousePressed, f.mousePressed, kMouseButtons);
        std::memcpy(m.mouseReleased, f.mouseReleased, kMouseButtons);
        m.wheelUp = f.wheelUp[0];
        m.wheelDown = f.wheelDown[0];
    }
    Platform_GlobalMouse(&f.cursorScreen[0], &f.cursorScreen[1]);
    f.mouseX[0] = f.windowMouseX = g_state.touches[0].x = m.mouseX;
    f.mouseY[0] = f.windowMouseY = g_state.touches[0].y = m.mouseY;

    for (int shift : {kKeyLeftShift, kKeyRightShift}) {
        const bool physical = SystemKey(shift);
        // Reads the previous step's value, so this loop must run before keyDown is copied into the
        // frame below. On the first step of a held shift wasDown is false and a press is raised;
        // on the next it is true and only the held state remains.
        const bool wasDown = f.keyDown[shift] != 0;
        if (physical && m.keyDown[kKeyShift]) {
            m.keyDown[shift] = 1;
            m.keyReleased[shift] = 0;
            m.keyPressed[shift] = wasDown ? 0 : 1;
        } else {
            m.keyDown[shift] = 0;
            m.keyPressed[shift] = 0;
            m.keyReleased[shift] = physical != wasDown ? 1 : 0;
        }
    }

    f.lastChar = m.lastChar;
    // The whole text buffer is copied only after a change, not on every step.
    if (g_state.textChanged) {
        std::memcpy(f.inputString, m.inputString, sizeof f.inputString);
        g_state.textChanged = false;
    }
    f.lastKey = m.lastKey;
    f.currentKey = m.currentKey;
    // This also wipes held flags set by virtual keys in the last step, so IO_UpdateVirtualKeys has
    // to run after each snapshot to set them again.
    std::memcpy(f.keyDown, m.keyDown, sizeof f.keyDown);
    for (int k = 0; k < kInputKeys; ++k) {
        f.keyPressed[k] |= m.keyPressed[k];
        f.keyReleased[k] |= m.keyReleased[k];
    }

    f.mouseLastButton[0] = m.mouseLastButton;
    f.mouseButton[0] = m.mouseButton;
    std::memcpy(f.mouseDown, m.mouseDown, kMouseButtons);
    f.wheelUp[0] = m.wheelUp;
    f.wheelDown[0] = m.wheelDown;
    for (int b = 0; b < kMouseButtons; ++b) {
        f.mousePressed[b] |= m.mousePressed[b];
        f.mouseReleased[b] |= m.mouseReleased[b];
    }

    for (int d = 1; d < kMouseDevices; ++d) {
        const int now = m.touchFlags[d], before = m.touchFlagsPrevious[d];
        for (int bit = 0; bit < 2; ++bit) {
            const int i = ButtonIndex(bit + 1, d);
            const bool set = (now >> bit) & 1;
            // XOR finds the bits that differ. Flags going 0, 1, 1, 0 give pressed and down, then
            // down, then released. A contact that comes and goes between two snapshots leaves no
            // trace, as only the latest flags are compared.
            const bool changed = ((now ^ before) >> bit) & 1;
            if (set) {
                f.mouseDown[i] = 1;
                if (changed) f.mousePressed[i] = 1;
            } else {
                f.mouseDown[i] = 0;
                if (changed) f.mouseReleased[i] = 1;
            }
        }
        m.touchFlagsPrevious[d] = now;
    }

    // Only the edges are consumed. The held states stay until an up message or a clearing call.
    std::memset(m.keyPressed, 0, sizeof m.keyPressed);
    std::memset(m.keyReleased, 0, sizeof m.keyReleased);
    std::memset(m.mousePressed, 0, sizeof m.mousePressed);
    std::memset(m.mouseReleased, 0, sizeof m.mouseReleased);
    m.wheelUp = m.wheelDown = 0;
}

// Tests the active touch points against the virtual keys in use and writes the result into the
// frame's key or button flags. It runs after the snapshot, so virtual and real input merge in the
// same tables.
void IO_UpdateVirtualKeys()
{
    IOFrameState& f = g_state.frame;
    bool anyInUse = false;
    // The table is scanned only if a slot was handed out or a key was touched last step. The flag
    // drops back once no slot is in use.
    if (g_state.virtualKeysTouched || g_state.previousHits[0] || g_state.previousHits[1]) {
        for (const VirtualKey& v : g_state.virtualKeys) anyInUse = anyInUse || (v.flags & kVirtualKeyInUse);
        g_state.virtualKeysTouched = anyInUse;
    }
    uint64_t hits[2] = {0, 0};
    if (anyInUse) {
        for (const IOTouchPoint& t : g_state.touches) {
            if (!(t.state & 0x80000000u)) continue;
            int gx = t.x, gy = t.y;
            if (g_toGui) g_toGui(t.x, t.y, &gx, &gy);
            for (int s = 0; s < kVirtualKeySlots; ++s) {
                const VirtualKey& v = g_state.virtualKeys[s];
                if (!(v.flags & kVirtualKeyInUse)) continue;
                // The right and bottom edges are exclusive: x 10 with width 20 covers 10 to 29.
                // Overlapping keys are all hit by the same touch.
                if (gx >= v.left && gx < v.right && gy >= v.top && gy < v.bottom) hits[s >> 6] |= 1ull << (s & 63);
            }
        }
        for (int s = 0; s < kVirtualKeySlots; ++s) {
            const VirtualKey& v = g_state.virtualKeys[s];
            if (!(v.flags & kVirtualKeyInUse)) continue;
            const uint64_t bit = 1ull << (s & 63);
            const bool inside = hits[s >> 6] & bit;
            const bool changed = (hits[s >> 6] ^ g_state.previousHits[s >> 6]) & bit;
            uint8_t *pressed, *down, *released;
            // A key code takes precedence. With code 0 the slot drives a mouse button of device 0
            // instead.
            if (v.key != 0) {
                if (!ValidKey(v.key)) continue;
                pressed = &f.keyPressed[v.key];
                down = &f.keyDown[v.key];
                released = &f.keyReleased[v.key];
            } else {
                if (!ValidButton(v.mouseButton)) continue;
                const int i = ButtonIndex(v.mouseButton, 0);
                pressed = &f.mousePressed[i];
                down = &f.mouseDown[i];
                released = &f.mouseReleased[i];
            }
            // The first step of a touch raises only the pressed flag, and the held flag follows
            // from the second step on. Leaving the rectangle or lifting the touch raises the
            // release.
            if (inside && changed) *pressed = 1;
            else if (inside) *down = 1;
            else if (changed) *released = 1;
        }
    }
    // Stored even when nothing is in use. A slot deleted while touched thus loses its bit without
    // raising a release.
    g_state.previousHits[0] = hits[0];
    g_state.previousHits[1] = hits[1];
}

// Touch flags, pointer positions, the key map and the virtual keys are kept.
void IO_Clear()
{
    ClearKeyboard(true);
    IOFrameState& f = g_state.frame;
    MessageState& m = g_state.message;
    f.mouseLastButton[0] = f.mouseButton[0] = 0;
    m.mouseLastButton = m.mouseButton = 0;
    for (int b = 0; b < kMouseButtons; ++b) {
        f.mouseDown[b] = f.mousePressed[b] = f.mouseReleased[b] = 0;
        m.mouseDown[b] = m.mousePressed[b] = m.mouseReleased[b] = 0;
    }
    f.wheelUp[0] = f.wheelDown[0] = 0;
    m.wheelUp = m.wheelDown = 0;
}

void IO_ResetKeys() { ClearKeyboard(false); }

void IO_KeyClear(int key)
{
    if (!ValidKey(key)) return;
    IOFrameState& f = g_state.frame;
    MessageState& m = g_state.message;
    f.keyDown[key] = f.keyPressed[key] = f.keyReleased[key] = 0;
    m.keyDown[key] = m.keyPressed[key] = m.keyReleased[key] = 0;
}

// Only device 0 has a message copy to clear. On other devices a contact that is still down sets
// the held flag again at the next snapshot, without a new press.
void IO_MouseClearButton(int button, int device)
{
    if (!ValidButton(button) || !ValidDevice(device)) return;
    IOFrameState& f = g_state.frame;
    const int i = ButtonIndex(button, device);
    f.mouseDown[i] = f.mousePressed[i] = f.mouseReleased[i] = 0;
    if (device == 0) {
        MessageState& m = g_state.message;
        m.mouseDown[button - 1] = m.mousePressed[button - 1] = m.mouseReleased[button - 1] = 0;
    }
}

void IO_MouseClearDevice(int device)
{
    if (!ValidDevice(device)) return;
    IOFrameState& f = g_state.frame;
    f.mouseLastButton[device] = f.mouseButton[device] = 0;
    for (int b = 1; b <= kMouseButtons; ++b) {
        const int i = ButtonIndex(b, device);
        f.mouseDown[i] = f.mousePressed[i] = f.mouseReleased[i] = 0;
    }
    f.wheelUp[device] = f.wheelDown[device] = 0;
    if (device == 0) {
        MessageState& m = g_state.message;
        m.mouseLastButton = m.mouseButton = 0;
        for (int b = 0; b < kMouseButtons; ++b) m.mouseDown[b] = m.mousePressed[b] = m.mouseReleased[b] = 0;
        m.wheelUp = m.wheelDown = 0;
    }
}

void IO_ResetAll()
{
    std::memset(&g_state, 0, sizeof g_state);
    // After the memset every key would map to code 0, so the identity map has to be rebuilt. The
    // slots' own indices were zeroed too and are restored below.
    IO_KeyMapReset();
    for (int s = 0; s < kVirtualKeySlots; ++s) g_state.virtualKeys[s].index = int16_t(s);
}

// Unlike IO_KeyboardCheck, these three treat 0 and 1 as ordinary key codes.
bool IO_KeyDown(int key) { return ValidKey(key) && g_state.frame.keyDown[key]; }
bool IO_KeyPressed(int key) { return ValidKey(key) && g_state.frame.keyPressed[key]; }
bool IO_KeyReleased(int key) { return ValidKey(key) && g_state.frame.keyReleased[key]; }

bool IO_MouseButtonDown(int button, int device)
{
    return ValidButton(button) && ValidDevice(device) && g_state.frame.mouseDown[ButtonIndex(button, device)];
}
bool IO_MouseButtonPressed(int button, int device)
{
    return ValidButton(button) && ValidDevice(device) && g_state.frame.mousePressed[ButtonIndex(button, device)];
}
bool IO_MouseButtonReleased(int button, int device)
{
    return ValidButton(button) && ValidDevice(device) && g_state.frame.mouseReleased[ButtonIndex(button, device)];
}
bool IO_WheelUp(int device) { return ValidDevice(device) && g_state.frame.wheelUp[device]; }
bool IO_WheelDown(int device) { return ValidDevice(device) && g_state.frame.wheelDown[device]; }

int IO_GetLastKey() { return g_state.frame.lastKey; }
int IO_GetCurrentKey() { return g_state.frame.currentKey; }
int IO_GetLastChar() { return g_state.frame.lastChar; }

void IO_SetCurrentKey(int key)
{
    // Changes the frame only, so the value lasts until the next snapshot.
    if (ValidKey(key)) g_state.frame.currentKey = key;
}

void IO_SetLastKey(int key)
{
    // Stored in both copies so that the next snapshot keeps it. Zeroing the message side's current
    // key makes that snapshot report no current key unless a new key message arrives.
    g_state.frame.lastKey = key;
    g_state.message.lastKey = key;
    g_state.message.currentKey = 0;
}

void IO_SetLastChar(int byte)
{
    // Narrowed to a signed byte: 65 stays 65, while 200 is stored as -56.
    g_state.frame.lastChar = int8_t(byte);
    g_state.message.lastChar = int8_t(byte);
}

int IO_GetMouseButton(int device) { return ValidDevice(device) ? g_state.frame.mouseButton[device] : 0; }
int IO_GetMouseLastButton(int device) { return ValidDevice(device) ? g_state.frame.mouseLastButton[device] : 0; }

void IO_SetMouseButton(int button, int device)
{
    // For device 0 the next snapshot replaces this; it does not write the other devices' entries.
    if (ValidButton(button) && ValidDevice(device)) g_state.frame.mouseButton[device] = button;
}

void IO_SetMouseLastButton(int button, int device)
{
    if (ValidButton(button) && ValidDevice(device)) g_state.frame.mouseLastButton[device] = button;
}

std::string IO_GetInputString()
{
    const uint32_t* text = g_state.frame.inputString;
    std::string out;
    for (int i = 0; i < kInputTextUnits && text[i] != 0; ++i) {
        uint32_t cp = text[i];
        // Joins a surrogate pair into one code point: D83D DE00 becomes 0x1F600. A lone surrogate
        // is encoded by itself as three bytes.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < kInputTextUnits && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// Null gives an empty text. Malformed bytes are skipped and whatever exceeds the 1024 code point
// limit is cut off.
void IO_SetInputString(const char* utf8)
{
    IOFrameState& f = g_state.frame;
    int n = 0;
    if (utf8) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
        while (*p && n < kTextAssignLimit) {
            const uint32_t cp = NextCodePoint(p);
            if (cp != 0) f.inputString[n++] = cp;
        }
    }
    f.inputString[n] = 0;
    // Length and message copy must follow the new text, as the next typed character is appended
    // there and the result is copied back over the frame's text.
    g_state.inputStringLength = n;
    std::memcpy(g_state.message.inputString, f.inputString, sizeof f.inputString);
    g_state.textChanged = true;
}

// An out-of-range code comes back unchanged, so callers have to check the result.
int IO_KeyMapGet(int key) { return ValidKey(key) ? g_state.keyMap[key] : key; }

void IO_KeyMapSet(int key, int value)
{
    // The value is stored unchecked. Mapping a key to -1 makes the key handlers ignore its
    // messages.
    if (ValidKey(key)) g_state.keyMap[key] = value;
}

void IO_KeyMapReset()
{
    for (int k = 0; k < kInputKeys; ++k) g_state.keyMap[k] = k;
}

int IO_DeviceMouseRawX(int device) { return ValidDevice(device) ? g_state.frame.mouseX[device] : 0; }
int IO_DeviceMouseRawY(int device) { return ValidDevice(device) ? g_state.frame.mouseY[device] : 0; }

void IO_CheckMouseButton(RValue& result, int button, int device)
{
    CheckButtons(result, &IOFrameState::mouseDown, button, device);
}
void IO_CheckMouseButtonPressed(RValue& result, int button, int device)
{
    CheckButtons(result, &IOFrameState::mousePressed, button, device);
}
void IO_CheckMouseButtonReleased(RValue& result, int button, int device)
{
    CheckButtons(result, &IOFrameState::mouseReleased, button, device);
}

bool IO_KeyboardCheck(int key) { return KeyCheck(g_state.frame.keyDown, key); }
bool IO_KeyboardCheckPressed(int key) { return KeyCheck(g_state.frame.keyPressed, key); }
bool IO_KeyboardCheckReleased(int key) { return KeyCheck(g_state.frame.keyReleased, key); }

void IO_SetSystemKeyReader(IOSystemKeyReader reader) { g_systemKey = reader; }
void IO_SetWindowToGui(IOWindowToGui transform) { g_toGui = transform; }

// The live array, not a copy. Each snapshot overwrites the position of entry 0 with the pointer's.
IOTouchPoint* IO_TouchPoints() { return g_state.touches; }

VirtualKey* IO_VirtualKey(int slot)
{
    // The caller may change the slot's flags.
    g_state.virtualKeysTouched = true;
    return unsigned(slot) < unsigned(kVirtualKeySlots) ? &g_state.virtualKeys[slot] : nullptr;
}

int IO_VirtualKeyFindFree()
{
    for (int s = 0; s < kVirtualKeySlots; ++s) {
        // A slot is free only when all its flags are clear, not merely the in-use flag.
        if (g_state.virtualKeys[s].flags == 0) return s;
    }
    return -1;
}

void IO_VirtualKeyDelete(int slot)
{
    // Clearing the flags frees the slot. Its rectangle and codes remain until it is reused.
    if (VirtualKey* v = IO_VirtualKey(slot)) v->flags = 0;
}

void IO_VirtualKeyClearAll()
{
    for (VirtualKey& v : g_state.virtualKeys) v.flags = 0;
}

// Returns the slot plus one, so the first key gives 1, and -1 when the table is full. The new key
// is in use but not shown, so it works without being drawn.
int IO_VirtualKeyAdd(int x, int y, int width, int height, int key)
{
    const int slot = IO_VirtualKeyFindFree();
    if (slot < 0) return -1;
    VirtualKey& v = g_state.virtualKeys[slot];
    g_state.virtualKeysTouched = true;
    v.flags = kVirtualKeyInUse;
    v.left = x;
    v.top = y;
    v.right = x + width;
    v.bottom = y + height;
    v.width = width;
    v.height = height;
    v.key = key;
    v.mouseButton = 0;
    return slot + 1;
}

void IO_SetVirtualKeyDrawer(IOVirtualKeyDrawer drawer) { g_drawer = drawer; }

void IO_DrawVirtualKeys()
{
    bool anyShown = false;
    for (const VirtualKey& v : g_state.virtualKeys) anyShown = anyShown || (v.flags & kVirtualKeyShown);
    // The drawer gets the whole table and must pick out the shown slots itself.
    if (anyShown && g_drawer) g_drawer(g_state.virtualKeys, kVirtualKeySlots);
}
