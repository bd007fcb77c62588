// The input state that the window procedure writes: keys, typed text, the
// buttons, position and wheel of the ten mouse devices (device 0 is the
// mouse; devices 0 to 9 also follow the first ten touch contacts), and the
// pause event of a deactivated window. The window procedure writes the live
// state as events arrive; IO_Update takes the frame's snapshot from it, so
// game code sees one consistent state for the whole step.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

struct RValue;
class VXObjectBase;

constexpr int kMouseDevices = 10;

// A key went down or up, with the modifier set (Shift 1, Alt 2, Control 4)
// and the auto-repeat flag; keys above 255 are ignored.
void Keyboard_KeyDown(int key, int modifiers, bool repeat);
void Keyboard_KeyUp(int key, int modifiers);
// A typed character: code points above 31 are appended, 8 (backspace)
// removes the last one; the text keeps at most 1022 characters.
void Keyboard_TypedChar(uint32_t codePoint);
// Lets go of every key (the window lost the focus).
void Keyboard_ClearState();
// Whether the key is held now; the typed text in UTF-8.
bool Keyboard_IsDown(int key);
const std::string& Keyboard_TypedText();
// The modifier set of the last key event.
int Keyboard_Modifiers();

// Buttons 1 left, 2 right, 3 middle, 4 and 5 the extra buttons, of mouse
// device 0 at the client point.
void Mouse_ButtonDown(int button, int x, int y);
void Mouse_ButtonUp(int button, int x, int y);
// The wheel turned this frame.
void Mouse_WheelUp();
void Mouse_WheelDown();
bool Mouse_WheeledUp();
bool Mouse_WheeledDown();
// Lets go of every button of the device (0 to 9).
void Mouse_ClearDevice(int device);

// A device's live position and button, as the window procedure sees them.
void IO_SetDeviceMousePosition(int device, int x, int y);
void IO_SetDeviceMouseButton(int device, int button, bool down);

// The device's pointer position in client pixels at the last IO_Update; 0
// for a device outside 0 to 9.
int IO_DeviceMouseX(int device);
int IO_DeviceMouseY(int device);
// Builtin bodies: the result becomes 1.0 or 0.0. Button 1 to 5 that button
// held, gone down or gone up this frame; 0 none of them; -1 any of them;
// any other button, and a device outside 0 to 9, 0.0.
void IO_DeviceMouseCheckButton(RValue& result, VXObjectBase* self, VXObjectBase* other, int button,
                               int device);
void IO_DeviceMouseCheckButtonPressed(RValue& result, VXObjectBase* self, VXObjectBase* other,
                                      int button, int device);
void IO_DeviceMouseCheckButtonReleased(RValue& result, VXObjectBase* self, VXObjectBase* other,
                                       int button, int device);
