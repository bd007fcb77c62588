// The handles (builtins and variables, by name) that the account screens uses
// first: those no area below it uses. Each is declared once for the
// whole game, here, and defined in Account_Handles.cpp; a game file
// includes the header of its own area, which includes those below.
#pragma once
#include "session/Session_Handles.h"

// Gives the account screens shared handles through which compiled scripts call engine builtins and
// reach script variables. These lines are declarations only, so a handle added here also needs its
// one definition in Account_Handles.cpp, or the link fails once something uses it. A b_ handle is
// passed to Compiled_CallBuiltin. A v_ handle names a variable but not its owner, which the caller
// picks by using Compiled_GetGlobal or Compiled_GetMember.
extern CompiledBuiltin b_array_get;
extern CompiledBuiltin b_device_mouse_check_button_pressed;
extern CompiledBuiltin b_device_mouse_x_to_gui;
extern CompiledBuiltin b_device_mouse_y_to_gui;
extern CompiledBuiltin b_draw_sprite_ext;
extern CompiledBuiltin b_file_exists;
extern CompiledBuiltin b_file_text_close;
extern CompiledBuiltin b_file_text_eof;
extern CompiledBuiltin b_file_text_open_read;
extern CompiledBuiltin b_file_text_open_write;
extern CompiledBuiltin b_file_text_read_string;
extern CompiledBuiltin b_file_text_readln;
extern CompiledBuiltin b_file_text_write_string;
extern CompiledBuiltin b_file_text_writeln;
// EntityManagement.cpp defines a handle of this same name in its unnamed namespace, so including
// this header there would make plain uses of the name ambiguous.
extern CompiledBuiltin b_instance_deactivate_object;
extern CompiledBuiltin b_keyboard_check_pressed;
extern CompiledBuiltin b_mouse_check_button_released;
extern CompiledBuiltin b_string_repeat;
extern CompiledBuiltin b_string_trim;
extern CompiledBuiltin b_url_open;
extern CompiledVariable v__row;
extern CompiledVariable v_actualVersion;
// The btnButton hit test reads the four bbox edges from the instance, but mouse_x and mouse_y as
// globals.
extern CompiledVariable v_bbox_bottom;
extern CompiledVariable v_bbox_left;
extern CompiledVariable v_bbox_right;
extern CompiledVariable v_bbox_top;
extern CompiledVariable v_body;
extern CompiledVariable v_body_sprite;
extern CompiledVariable v_charname;
extern CompiledVariable v_createCharacter;
extern CompiledVariable v_createdCharacter;
extern CompiledVariable v_data;
extern CompiledVariable v_doAsterix;
extern CompiledVariable v_draw_x;
extern CompiledVariable v_draw_y;
extern CompiledVariable v_E;
extern CompiledVariable v_face_sprite;
extern CompiledVariable v_feet;
extern CompiledVariable v_feet_sprite;
extern CompiledVariable v_hand_sprite;
extern CompiledVariable v_head;
extern CompiledVariable v_head_sprite;
extern CompiledVariable v_image_alpha;
extern CompiledVariable v_image_blend;
extern CompiledVariable v_image_speed;
extern CompiledVariable v_image_xscale;
extern CompiledVariable v_image_yscale;
extern CompiledVariable v_keyboard_string;
extern CompiledVariable v_lastLogin;
extern CompiledVariable v_legs;
extern CompiledVariable v_legs_sprite;
extern CompiledVariable v_mouse_x;
extern CompiledVariable v_mouse_y;
extern CompiledVariable v_noConnection;
// Holds a function rather than a plain value: btnButton's Create binds it and its Step calls it,
// stopping there when the result is false.
extern CompiledVariable v_on_mouse;
extern CompiledVariable v_P;
extern CompiledVariable v_print;
extern CompiledVariable v_scr_get_input;
extern CompiledVariable v_textProp;
extern CompiledVariable v_txt;
extern CompiledVariable v_U;
extern CompiledVariable v_V;
extern CompiledVariable v_working_directory;
extern CompiledVariable v_xoff;
extern CompiledVariable v_yoff;
