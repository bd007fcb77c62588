// The game builtins' registrar ("Game.." group) and the per-frame update.
#pragma once
#include <cstdint>

void Function_Game_Init();
// event_inherited, event_perform, event_perform_object and event_user, in
// that order (registered with the variable builtins of the "Misc.." group).
void Function_Event_Init();
// The update phases of one game step: event passes, motion, collisions.
void Run_Update();
// The networking pass Run_Update runs after the begin-step events; the run
// layer installs it at start-up (none: no pass).
void Run_SetNetworkPass(void (*pass)());
// The passes of the update phases.
void HandleStep(int32_t kind);  // 0 step, 1 begin step, 2 end step
void HandleAlarm();
void HandleTimelines();
void HandleOther();
void HandleAsync();
// The map of the async event that is running, or -1 (async_load).
int32_t Async_LoadMap();
// The legacy joystick events of the two joysticks found (DirectInput game
// controllers); nothing unless some object has one.
void HandleJoystick();
// Asks the next joystick pass to find the joysticks anew (the window's
// device-change message).
void Joystick_Scan();
// The time-source phase Run_Update runs after the timelines; the run layer
// installs it at start-up (none: no phase).
void Run_SetTimeSourcePass(void (*pass)());
// The particles phase; installed the same way.
void Run_SetParticlePass(void (*pass)());
// The update's last phase, the live-wallpaper link; installed the same way.
// A stop for a room change skips it with the phases before it.
void Run_SetWallpaperPass(void (*pass)());
// Runs the asynchronous event of one kind (async_load already set).
void Async_Dispatch(int32_t kind);
// The map of the asynchronous event running now (async_load), -1 outside.
int32_t Async_LoadMap();
// Raised by the window when its client size changes; phase 1 runs the
// window-resized draw event.
bool& Run_WindowResizedFlag();

class CInstance;
// The animation step of one instance: its image index advances by its
// speed, wrapping once and raising Animation End on a wrap; with a
// version-2 game, a sprite carrying a sequence plays that instead
// (CInstance_SetSequencePlayhead).
void CInstance_AdvanceAnimation(CInstance* instance);
// Moves the instance's playhead in the sequence its sprite carries (a
// version-2 game's sprite): the loop mode brings it back into the
// sequence, image_index takes the frame the sequence shows there, and,
// unless the move only follows an image_index that game code set
// (fromImageIndex), the moment keyframes crossed run for the instance and
// the message keyframes go out; when the loop mode wrapped or finished the
// playback, Animation End runs. Only the playhead is stored for a sprite
// without one.
void CInstance_SetSequencePlayhead(CInstance* instance, float playhead, bool fromImageIndex);

#include "script/RValue.h"
// result (released first) := an instance reference to the id.
void RValue_SetInstanceRef(RValue& result, int64_t id);
// The exit code game_end was last given (0 by default).
int& Game_EndExitCode();
// Where that code goes when game_end or game_change ends the game: the
// process host above installs its exit-code setter at start-up; without
// one the code is only kept here.
void Game_SetExitCodeHook(void (*setExitCode)(int code));
// Calls the installed setter with the code.
void Game_SetExitCode(int code);
