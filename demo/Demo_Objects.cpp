// The demo game's objects: movers that drift across each room by their
// speeds, wrapping at the room's edges, each an animated sprite (a disc
// whose colour cycles as its hand turns) tinted by where it starts, and
// turning back, each in an orange explosion, on a tap anywhere; and a
// director that draws a nine-sliced panel with a star it added at run time
// from a PNG beside the game, moves on to the next room after two seconds
// and ends the game in the last one. The director plays a short tone as
// each room starts and notes in the debug output when it has ended; in the
// middle room it also loops a compressed sound (Ogg Vorbis, fed by the
// stream service), which stops when the next room starts, and lets it snow
// (Demo_Particles.cpp). Once a second it writes a status line (room,
// instance count, seconds in the room, a seeded random pick, the banner
// sequence's loops heard through its broadcast message and counted by its
// moment, Demo_Banner.cpp, and the banner's head, which S held plays at
// double speed, Demo_BannerSteer.cpp) into the
// debug output; the window's caption shows that line and the director's
// field: the typed text, and the name that Enter asks for with an
// asynchronous dialog. The first director counts the game's runs in
// "demo.ini" in the save area. The status line also lists the attached
// gamepads by slot, name and GUID, and ends with the rooms visited so far,
// read from a list that lives for the whole run (Demo_Visits.cpp).
//
// Each mover carries a sound emitter looping a short beep, heard from its
// side of the room; in room_end the beeps ring through a reverb bus
// (Demo_Sound.cpp).
//
// At the game's start the director also plays a short phrase that it
// built in a byte buffer, through a play queue.
//
// Each room has two instance layers, "Back" and "Front", the front movers
// drawn over the back ones; the back layer's begin script draws a dark
// panel before its movers, so they pass over it and the front movers over
// both.
#include "Demo_Handles.h"
#include "data/Script_Table.h"
#include "host/Console.h"
#include "room/Layer.h"
#include "room/Room_Table.h"
#include "script/Compiled_Api.h"

using namespace demo_handles;

namespace {

constinit CompiledString s_tl_blink{"tl_blink"};

// The panel sprite's index (the second sprite of the manifest) and the
// star added at run time (-1 until it is, or when it cannot be).
constexpr double kPanelSprite = 1;
// The panel holds the director's lines of text (Demo_Text.cpp); the
// star (24 pixels, its origin in the middle) sits right of the title.
constexpr double kPanelX = 16, kPanelY = 16, kPanelWidth = 800, kPanelHeight = 190;
constexpr double kStarX = 340, kStarY = 42;
double g_starSprite = -2;
// Only the first room's director counts the run.
bool g_runCounted = false;

}  // namespace

// The phrase queued once at the game's start (Demo_Phrase.cpp).
void Demo_QueuePhrase(VXObjectBase* self, VXObjectBase* other);
// The listener, the reverb bus and the movers' emitters (Demo_Sound.cpp).
void Demo_RoomSound(VXObjectBase* self, VXObjectBase* other);
void Demo_MoverSoundStart(VXObjectBase* self, VXObjectBase* other);
void Demo_MoverSoundFollow(VXObjectBase* self, VXObjectBase* other);
// The middle room's snowfall and explosions (Demo_Particles.cpp).
void Demo_StartSnowfall(VXObjectBase* self, VXObjectBase* other);
void Demo_MiddleRoomStep(VXObjectBase* self, VXObjectBase* other, const ScriptVar& ticks);
void Demo_PhysicsRoomStep(VXObjectBase* self, VXObjectBase* other, const ScriptVar& ticks);
void Demo_PhysicsRoomDraw(VXObjectBase* self, VXObjectBase* other);
void Demo_TapExplosion(VXObjectBase* self, VXObjectBase* other);
// The banner steered from script (Demo_BannerSteer.cpp).
void Demo_BannerSteerStart(VXObjectBase* self, VXObjectBase* other);
void Demo_BannerSteerStep(VXObjectBase* self, VXObjectBase* other);
ScriptVar Demo_BannerHead(VXObjectBase* self, VXObjectBase* other);
// The rooms visited, in a list (Demo_Visits.cpp).
void Demo_VisitRoom(VXObjectBase* self, VXObjectBase* other);
ScriptVar Demo_VisitedText(VXObjectBase* self, VXObjectBase* other);
// The nine-sliced badge loaded at run time (Demo_Sprites.cpp).
void Demo_LoadBadge(VXObjectBase* self, VXObjectBase* other);
void Demo_DrawBadge(VXObjectBase* self, VXObjectBase* other);

namespace {

// Steps the director stays in a room (two seconds at 60 steps a second).
constexpr double kStepsPerRoom = 120;

// The panel behind the back layer: the middle of the room, nearly black.
constexpr double kPanel[4] = {320, 180, 959, 539};
constexpr double kPanelColour = double(0x140F0A);

}  // namespace

COMPILED_FUNCTION(dvl_Object_obj_mover_Create_0)
{
    CompiledFrame frame(dvl_Object_obj_mover_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    // Speeds from the start position, so that the movers spread out.
    ScriptVar x = Compiled_GetMember(self, v_x);
    ScriptVar y = Compiled_GetMember(self, v_y);
    Compiled_SetMember(self, v_hspeed, ScriptVar(1.0) + x % ScriptVar(4.0));
    frame.Line(2);
    Compiled_SetMember(self, v_vspeed, ScriptVar(0.5) + y % ScriptVar(3.0) - ScriptVar(1.0));
    frame.Line(3);
    // Orange, teal or pink (blue-green-red words) by the start position.
    ScriptVar pick = (x + y) % ScriptVar(3.0);
    ScriptVar colour = pick == ScriptVar(0.0) ? ScriptVar(double(0x2090F0))
                       : pick == ScriptVar(1.0) ? ScriptVar(double(0xC0C040))
                                                : ScriptVar(double(0xA040E0));
    Compiled_SetMember(self, v_colour, colour);
    // The sprite is drawn by the default drawing, tinted a little.
    Compiled_SetMember(self, v_blend, pick == ScriptVar(0.0) ? ScriptVar(double(0xFFFFFF)) : colour);
    Compiled_SetMember(self, v_image_blend, Compiled_GetMember(self, v_blend));
    frame.Line(4);
    Demo_MoverSoundStart(self, other);
    frame.Line(5);
    // The mover in the middle of the first room blinks red by the moments
    // of tl_blink (Demo_Timeline.cpp), over and over.
    if (x == ScriptVar(640.0) && y == ScriptVar(360.0)) {
        frame.Line(6);
        Compiled_SetMember(self, v_timeline_index, Compiled_CallBuiltin(b_asset_get_index, self, other, s_tl_blink));
        frame.Line(7);
        Compiled_SetMember(self, v_timeline_position, ScriptVar(0.0));
        frame.Line(8);
        Compiled_SetMember(self, v_timeline_running, ScriptVar(true));
        frame.Line(9);
        Compiled_SetMember(self, v_timeline_loop, ScriptVar(true));
    }
    return frame.Return();
}

// The director's text (Demo_Text.cpp).
RValue& dvl_Demo_DrawText(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args);

// The director's panel: nine-sliced across the top left, with the star;
// then its text. In a room seen through a following view the world matrix
// moves it along with the view's camera, so it stays on screen.
COMPILED_FUNCTION(dvl_Object_obj_director_Draw_0)
{
    CompiledFrame frame(dvl_Object_obj_director_Draw_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar matrixWorld(2.0), zero(0.0), one(1.0);
    const bool follows = Compiled_CallBuiltin(b_view_get_visible, self, other, zero).Real() == 1;
    if (follows) {
        ScriptVar camera = Compiled_CallBuiltin(b_view_get_camera, self, other, zero);
        ScriptVar cx = Compiled_CallBuiltin(b_camera_get_view_x, self, other, camera);
        ScriptVar cy = Compiled_CallBuiltin(b_camera_get_view_y, self, other, camera);
        ScriptVar shift = Compiled_CallBuiltin(b_matrix_build, self, other, cx, cy, zero, zero, zero, zero, one, one, one);
        Compiled_CallBuiltin(b_matrix_set, self, other, matrixWorld, shift);
    }
    Compiled_CallBuiltin(b_draw_sprite_stretched, self, other, ScriptVar(kPanelSprite), ScriptVar(0.0),
                         ScriptVar(kPanelX), ScriptVar(kPanelY), ScriptVar(kPanelWidth), ScriptVar(kPanelHeight));
    frame.Line(2);
    if (g_starSprite >= 0 && Compiled_CallBuiltin(b_sprite_exists, self, other, ScriptVar(g_starSprite)).Real() != 0)
        Compiled_CallBuiltin(b_draw_sprite, self, other, ScriptVar(g_starSprite), ScriptVar(0.0), ScriptVar(kStarX),
                             ScriptVar(kStarY));
    Demo_DrawBadge(self, other);
    Demo_PhysicsRoomDraw(self, other);
    frame.Line(3);
    ScriptVar text;
    dvl_Demo_DrawText(self, other, text.Value(), 0, nullptr);
    if (follows)
        Compiled_CallBuiltin(b_matrix_set, self, other, matrixWorld,
                             Compiled_CallBuiltin(b_matrix_build_identity, self, other));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_mover_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_mover_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    ScriptVar w = Compiled_GetGlobal(v_room_width);
    ScriptVar h = Compiled_GetGlobal(v_room_height);
    ScriptVar x = Compiled_GetMember(self, v_x);
    if (x > w) Compiled_SetMember(self, v_x, x - w);
    else if (x < ScriptVar(0.0)) Compiled_SetMember(self, v_x, x + w);
    frame.Line(2);
    ScriptVar y = Compiled_GetMember(self, v_y);
    if (y > h) Compiled_SetMember(self, v_y, y - h);
    else if (y < ScriptVar(0.0)) Compiled_SetMember(self, v_y, y + h);
    frame.Line(3);
    Demo_MoverSoundFollow(self, other);
    return frame.Return();
}

// A tap anywhere (the global tap event) turns every mover back, each in an
// orange explosion.
COMPILED_FUNCTION(dvl_Object_obj_mover_Gesture_64)
{
    CompiledFrame frame(dvl_Object_obj_mover_Gesture_64_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_SetMember(self, v_hspeed, ScriptVar(0.0) - Compiled_GetMember(self, v_hspeed));
    frame.Line(2);
    Compiled_SetMember(self, v_vspeed, ScriptVar(0.0) - Compiled_GetMember(self, v_vspeed));
    frame.Line(3);
    Demo_TapExplosion(self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_scr_back_panel)
{
    CompiledFrame frame(dvl_Script_scr_back_panel_entry, self, result, argc, args);
    frame.Line(1);
    // A layer's begin script runs in every draw pass: the panel belongs to
    // the Draw pass alone.
    if (Compiled_GetGlobal(v_event_number) != ScriptVar(0.0)) return frame.Return();
    Compiled_CallBuiltin(b_draw_set_colour, self, other, ScriptVar(kPanelColour));
    Compiled_CallBuiltin(b_draw_rectangle, self, other, ScriptVar(kPanel[0]), ScriptVar(kPanel[1]),
                         ScriptVar(kPanel[2]), ScriptVar(kPanel[3]), ScriptVar(false));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_director_Create_0)
{
    CompiledFrame frame(dvl_Object_obj_director_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    // The back layer draws the panel first.
    if (CLayer* back = CLayerManager::GetLayerFromName(Room_Current(), "Back")) {
        ScriptVar panel(double(Script_Find("scr_back_panel")));
        back->SetBeginScript(&panel.Value());
    }
    Compiled_SetMember(self, v_ticks, ScriptVar(0.0));
    Compiled_SetMember(self, v_banner_halves, ScriptVar(0.0));
    // The movers' sprite events count here (Demo_Banner.cpp).
    Compiled_SetMember(self, v_mover_glints, ScriptVar(0.0));
    // The banner's moment counts its middles here (Demo_Banner.cpp).
    Compiled_SetGlobal(v_banner_moments, ScriptVar(0.0));
    Demo_BannerSteerStart(self, other);
    frame.Line(2);
    // The status line's pieces: a fixed seed for each room, so the picks
    // repeat from run to run, the room's start time and the names to pick
    // from.
    Compiled_CallBuiltin(b_random_set_seed, self, other, ScriptVar(2026.0) + Compiled_GetGlobal(v_room));
    Compiled_SetMember(self, v_status_start, Compiled_CallBuiltin(b_date_current_datetime, self, other));
    ScriptVar names = Compiled_CallBuiltin(b_array_create, self, other, ScriptVar(0.0));
    Compiled_CallBuiltin(b_array_push, self, other, names, ScriptVar("amber"), ScriptVar("teal"), ScriptVar("coral"));
    Compiled_SetMember(self, v_status_names, names);
    Demo_VisitRoom(self, other);
    if (!g_runCounted) {
        frame.Line(3);
        g_runCounted = true;
        Compiled_CallBuiltin(b_ini_open, self, other, ScriptVar("demo.ini"));
        ScriptVar runs = Compiled_CallBuiltin(b_ini_read_real, self, other, ScriptVar("demo"), ScriptVar("runs"),
                                              ScriptVar(0.0)) + ScriptVar(1.0);
        Compiled_CallBuiltin(b_ini_write_real, self, other, ScriptVar("demo"), ScriptVar("runs"), runs);
        Compiled_CallBuiltin(b_ini_close, self, other);
        MainConsole.Output("Demo run %d (counted in demo.ini in the save area)\n", int(runs.Real()));
    }
    if (g_starSprite == -2) {
        // Once: the star beside the game, added as a sprite.
        g_starSprite = Compiled_CallBuiltin(b_sprite_add, self, other, ScriptVar("star.png"), ScriptVar(1.0),
                                            ScriptVar(false), ScriptVar(false), ScriptVar(12.0), ScriptVar(12.0))
                           .Real();
    }
    Demo_LoadBadge(self, other);
    frame.Line(3);
    Demo_QueuePhrase(self, other);
    Demo_RoomSound(self, other);
    // The room's tone: the sound asset by its name, priority 0, once.
    Compiled_CallBuiltin(b_audio_play_sound, self, other,
                         Compiled_CallBuiltin(b_asset_get_index, self, other, ScriptVar("snd_tone")), ScriptVar(0.0),
                         ScriptVar(false));
    // The middle room's loop.
    ScriptVar loop = Compiled_CallBuiltin(b_asset_get_index, self, other, ScriptVar("snd_loop"));
    if (Compiled_CallBuiltin(b_room_get_name, self, other, Compiled_GetGlobal(v_room)) == ScriptVar("room_middle")) {
        Compiled_CallBuiltin(b_audio_play_sound, self, other, loop, ScriptVar(0.0), ScriptVar(true));
        // And its snowfall.
        Demo_StartSnowfall(self, other);
    } else {
        Compiled_CallBuiltin(b_audio_stop_sound, self, other, loop);
    }
    frame.Line(4);
    Compiled_SetMember(self, v_answer, ScriptVar(""));
    Compiled_SetMember(self, v_status_line, ScriptVar(""));
    return frame.Return();
}

// Enter: the button that asks for a name.
COMPILED_FUNCTION(dvl_Object_obj_director_KeyPress_13)
{
    CompiledFrame frame(dvl_Object_obj_director_KeyPress_13_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_get_string_async, self, other, ScriptVar("Your name?"),
                         Compiled_GetGlobal(v_keyboard_string));
    return frame.Return();
}

// T held down shows the texture groups' debug page.
COMPILED_FUNCTION(dvl_Object_obj_director_KeyPress_84)
{
    CompiledFrame frame(dvl_Object_obj_director_KeyPress_84_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_texturegroup_set_mode, self, other, ScriptVar(false), ScriptVar(true));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_director_KeyRelease_84)
{
    CompiledFrame frame(dvl_Object_obj_director_KeyRelease_84_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_CallBuiltin(b_texturegroup_set_mode, self, other, ScriptVar(false), ScriptVar(false));
    return frame.Return();
}

// The Dialog event: the answer goes into the field.
COMPILED_FUNCTION(dvl_Object_obj_director_Other_63)
{
    CompiledFrame frame(dvl_Object_obj_director_Other_63_entry, self, result, argc, args);
    frame.Line(1);
    // A runner built without the map builtins leaves the field as it is.
    if (b_ds_map_find_value.Id() < 0) return frame.Return();
    frame.Line(2);
    Compiled_SetMember(self, v_answer,
                       Compiled_CallBuiltin(b_ds_map_find_value, self, other, Compiled_GetGlobal(v_async_load),
                                            ScriptVar("result")));
    return frame.Return();
}

// The Audio Playback event: the director's tone (snd_tone, sound 0) has
// ended; the banner's chime ends too, unnoted.
//     if (async_load[? "asset_id"] != snd_tone) exit;
//     show_debug_message("tone ended, was_stopped " + string(async_load[? "was_stopped"]));
COMPILED_FUNCTION(dvl_Object_obj_director_Other_80)
{
    CompiledFrame frame(dvl_Object_obj_director_Other_80_entry, self, result, argc, args);
    frame.Line(1);
    if (b_ds_map_find_value.Id() < 0) return frame.Return();
    if (!(Compiled_CallBuiltin(b_ds_map_find_value, self, other, Compiled_GetGlobal(v_async_load),
                               ScriptVar("asset_id")) == ScriptVar(0.0)))
        return frame.Return();
    frame.Line(2);
    ScriptVar stopped = Compiled_CallBuiltin(b_ds_map_find_value, self, other, Compiled_GetGlobal(v_async_load),
                                             ScriptVar("was_stopped"));
    Compiled_CallBuiltin(b_show_debug_message, self, other,
                         ScriptVar("tone ended, was_stopped ") + Compiled_CallBuiltin(b_string, self, other, stopped));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_obj_director_Step_0)
{
    CompiledFrame frame(dvl_Object_obj_director_Step_0_entry, self, result, argc, args);
    frame.Line(1);
    ScriptVar ticks = Compiled_GetMember(self, v_ticks) + ScriptVar(1.0);
    Compiled_SetMember(self, v_ticks, ticks);
    Demo_BannerSteerStep(self, other);
    frame.Line(2);
    if (Compiled_CallBuiltin(b_floor, self, other, ticks / ScriptVar(60.0)) * ScriptVar(60.0) == ticks) {
        // room <name> | instances <n> | <seconds> s | pick <NAME> | banner <n> | moment <n> | glint <n> | head <h>
        //     | visited <room>, <room>, ...
        ScriptVar names = Compiled_GetMember(self, v_status_names);
        ScriptVar last = Compiled_CallBuiltin(b_array_length, self, other, names) - ScriptVar(1.0);
        ScriptVar pick = Compiled_CallBuiltin(b_array_get, self, other, names,
                                              Compiled_CallBuiltin(b_irandom, self, other, last));
        ScriptVar seconds = Compiled_CallBuiltin(b_date_second_span, self, other, Compiled_GetMember(self, v_status_start),
                                                 Compiled_CallBuiltin(b_date_current_datetime, self, other));
        ScriptVar line = Compiled_CallBuiltin(
            b_string_join, self, other, ScriptVar(" | "),
            Compiled_CallBuiltin(b_string, self, other, ScriptVar("room {0}"),
                                 Compiled_CallBuiltin(b_room_get_name, self, other, Compiled_GetGlobal(v_room))),
            Compiled_CallBuiltin(b_string, self, other, ScriptVar("instances {0}"),
                                 Compiled_CallBuiltin(b_instance_number, self, other, ScriptVar(-3.0))),
            Compiled_CallBuiltin(b_string_format, self, other, seconds, ScriptVar(0.0), ScriptVar(0.0)) + ScriptVar(" s"),
            ScriptVar("pick ") + Compiled_CallBuiltin(b_string_upper, self, other, pick),
            Compiled_CallBuiltin(b_string, self, other, ScriptVar("banner {0}"),
                                 Compiled_GetMember(self, v_banner_halves)),
            Compiled_CallBuiltin(b_string, self, other, ScriptVar("moment {0}"), Compiled_GetGlobal(v_banner_moments)),
            Compiled_CallBuiltin(b_string, self, other, ScriptVar("glint {0}"), Compiled_GetMember(self, v_mover_glints)),
            Demo_BannerHead(self, other), Demo_VisitedText(self, other));
        // The attached pads by slot, name and GUID.
        if (b_gamepad_get_device_count.Id() >= 0) {
            const double slots = Compiled_CallBuiltin(b_gamepad_get_device_count, self, other).Real();
            for (double slot = 0; slot < slots; ++slot) {
                if (!Compiled_CallBuiltin(b_gamepad_is_connected, self, other, ScriptVar(slot)).Real()) continue;
                line = line + ScriptVar(" | pad ") + Compiled_CallBuiltin(b_string, self, other, ScriptVar(slot)) +
                       ScriptVar(": ") + Compiled_CallBuiltin(b_gamepad_get_description, self, other, ScriptVar(slot)) +
                       ScriptVar(" ") + Compiled_CallBuiltin(b_gamepad_get_guid, self, other, ScriptVar(slot));
            }
        }
        Compiled_SetMember(self, v_status_line, line);
        Compiled_CallBuiltin(b_show_debug_message, self, other, line);
    }
    // The caption: the status line and the field, every step, so typing
    // shows at once.
    Compiled_CallBuiltin(b_window_set_caption, self, other,
                         Compiled_GetMember(self, v_status_line) + ScriptVar(" | typed: ") +
                             Compiled_GetGlobal(v_keyboard_string) + ScriptVar(" | name: ") +
                             Compiled_GetMember(self, v_answer));
    if (Compiled_CallBuiltin(b_room_get_name, self, other, Compiled_GetGlobal(v_room)) == ScriptVar("room_middle"))
        Demo_MiddleRoomStep(self, other, ticks);
    if (Compiled_CallBuiltin(b_room_get_name, self, other, Compiled_GetGlobal(v_room)) == ScriptVar("room_physics"))
        Demo_PhysicsRoomStep(self, other, ticks);
    frame.Line(3);
    if (ticks >= ScriptVar(kStepsPerRoom)) {
        frame.Line(4);
        if (Compiled_GetGlobal(v_room) == Compiled_GetGlobal(v_room_last)) {
            Compiled_CallBuiltin(b_game_end, self, other);
        } else {
            Compiled_CallBuiltin(b_room_goto_next, self, other);
        }
    }
    return frame.Return();
}
