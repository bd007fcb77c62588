// Registration of the window builtins and the device mouse builtins; each
// registrar group calls its part at its fixed place.
#pragma once

// display_get_width ... display_set_windows_alternate_sync, then
// window_set_caption ... window_views_mouse_set (the drawing builtins'
// group).
void Window_RegisterBuiltins();
void Display_RegisterBuiltins();
// window_has_focus (the device builtins' group).
void Window_RegisterFocusBuiltin();
// The entry compiled scripts call: as window_set_caption.
void window_set_caption_direct(const char* caption);
// device_mouse_check_button, _pressed, _released, device_mouse_x and
// device_mouse_y, each also under its maker-prefixed name (the device
// builtins' group).
void Device_RegisterMouseBuiltins();
