// The run commands behind the instance and room builtins: creating an
// instance with its creation events, destroying and changing instances,
// counting, nearest and furthest, and the room-change and game-control
// requests. They run on the main thread inside events.
//
// The destroy command is Instance_Destroy: the name CInstance::Destroy
// belongs to the script object's freeing operation.
#pragma once
#include <cstdint>

class CInstance;
class VXObjectBase;

// Query targets.
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetNoone = -4;

// Creation: Pre-Create, the variables struct's members, Create; none (null)
// when there is no room, the object does not exist (a runtime error) or
// the layer does not.
CInstance* Instance_CreateAtDepth(int32_t objectIndex, float x, float y, int32_t depth, VXObjectBase* variables);
CInstance* Instance_CreateOnLayerId(int32_t objectIndex, float x, float y, int32_t layerId,
                                    VXObjectBase* variables);
CInstance* Instance_CreateOnLayerName(int32_t objectIndex, float x, float y, const char* layerName,
                                      VXObjectBase* variables);
void Instance_RebindMethods(CInstance* instance, VXObjectBase* variables);
// Creation for a playing sequence instance that owns the new instance: at
// (0, 0), at depth 0 for layer id -1, else on the layer with that id
// ("Specified layer does not exist\n" on the console and none when there is
// no such layer). Made by, in and controlled by the owner (in_sequence,
// sequence_instance) before its creation events run.
CInstance* Instance_CreateForSequence(int32_t objectIndex, int32_t layerId, VXObjectBase* owner);

// Destroy and Clean Up once, then marked destroyed; freed by the room after
// the phase.
void Instance_Destroy(VXObjectBase* instance);
// instance_destroy of a managed instance while a rollback game runs: marks
// it (destroy pending, this rollback frame, whether its Destroy event is to
// run) once and gives true; the room completes it when the frame is
// confirmed, and a rollback to an earlier frame brings it back. False for
// any other instance (destroy it now).
bool Instance_DeferDestroy(CInstance* instance, bool runEvents);
// instance_change: with perform, the Destroy/Clean Up events of the old
// object and the Pre-Create/Create events of the new one.
void Instance_Change(VXObjectBase* instance, int32_t objectIndex, bool perform);

CInstance* Instance_Nearest(float x, float y, int32_t target);
CInstance* Instance_Furthest(float x, float y, int32_t target);
int32_t Instance_Number(int32_t target);
// The n-th (from 0) instance that is not destroyed, deactivated or pending
// destruction in the walk over the target that `with` takes (all, an
// instance id, or an object: its instances with descendants, then those
// whose object changed to it this step, then those being activated this
// step); null when there are fewer.
CInstance* Instance_FindInWalk(int32_t target, int32_t n);
// The same walk passing over the instances that have any of the skip flags
// (CInstance.h) instead.
CInstance* Instance_FindInWalk(int32_t target, int32_t n, uint32_t skip);
// Whether that walk meets such an instance.
bool Instance_Exists(int32_t target);
// The n-th active instance of an object's instances with descendants, or
// of all (-4 none); what a view follows.
CInstance* Instance_FindNth(int32_t target, int32_t n);

// Rooms and the game.
void Room_Goto(int32_t roomIndex);
void Room_GotoNext();
void Room_GotoPrevious();
void Game_RequestRestart();
void Game_End();
// True while the game-end code of Game_End runs (game_end then does nothing).
bool Game_EndCodeRunning();
// Whether the debugger link has the game stopping (a restart it asked for
// and that has not happened yet); the link installs it. While it says so,
// Game_End does nothing, and the requested restart goes ahead.
void Game_SetStoppingHook(bool (*stopping)());
