// The room resource builtins: querying and changing room definitions before
// they start, adding, copying and assigning rooms, and adding instance
// records.
#include "room/Room_Builtins.h"

#include "data/Game_File.h"
#include "host/Error.h"
#include "instance/Game_Builtin_Args.h"
#include "instance/Instance_Builtins.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

// Lets scripts read and change room definitions by room index. Most handlers turn their first
// argument into a room pointer here and, for view calls, into one of its view slots; setters then
// do nothing when that lookup gives null, while the viewport and camera getters answer with
// fallback values. Adding, copying and assigning rooms go to the room table by index instead. The
// registration function at the end binds the handlers to their script names and must run before
// scripts can call them.
CRoom* RoomArg(RValue* args, int n) { return Room_Data(VXGI32(args, n)); }

// The view record n of the room, or null for a view number outside 0..7.
RoomView* ViewArg(CRoom* room, RValue* args, int n)
{
    const int32_t v = VXGI32(args, n);
    // The unsigned comparison covers both ends of the range at once: -1 becomes 4294967295 and
    // fails just as 8 does. A null room also gives null, so callers can pass RoomArg's result
    // straight in.
    return (room && uint32_t(v) < uint32_t(kRoomSlots)) ? &room->views[v] : nullptr;
}

void F_RoomExists(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    Builtin_ResultReal(result, Room_Exists(VXGI32(args, 0)) ? 1 : 0);
}

void F_RoomGetName(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    RValue_SetString(&result, Room_Name(VXGI32(args, 0)));
}

void F_RoomSetWidth(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args, 0)) room->width = VXGI32(args, 1);
}

void F_RoomSetHeight(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args, 0)) room->height = VXGI32(args, 1);
}

void F_RoomSetCaption(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args, 0)) {
        const char* text = VXGS(args, 1);
        // A null text is stored as an empty caption, since a string cannot be assigned from a null
        // pointer.
        room->caption = text ? text : "";
    }
}

void F_RoomSetPersistent(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args, 0)) room->persistent = VXGB(args, 1);
}

void F_RoomSetBackgroundColour(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args, 0)) {
        // The cast keeps the bit pattern, so a negative script number such as -1 is stored as
        // 0xFFFFFFFF.
        room->colour = uint32_t(VXGI32(args, 1));
        room->showColour = VXGB(args, 2);
    }
}

void F_RoomSetViewEnabled(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args, 0)) room->viewsEnabled = VXGB(args, 1);
}

void F_RoomSetViewport(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    RoomView* view = ViewArg(RoomArg(args, 0), args, 1);
    // Leaves before the remaining arguments are read, so a bad room or view number changes
    // nothing.
    if (!view) return;
    view->enabled = VXGB(args, 2);
    view->portX = VXGI32(args, 3);
    view->portY = VXGI32(args, 4);
    view->portW = VXGI32(args, 5);
    view->portH = VXGI32(args, 6);
}

void F_RoomGetViewport(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const RoomView* view = ViewArg(RoomArg(args, 0), args, 1);
    // The order matches the arguments of F_RoomSetViewport from index 2 on: enabled, x, y, width,
    // height. Without a view all five values are 0, so a script still gets a full array and cannot
    // tell a missing view from a disabled, zero-sized one.
    const double values[5] = {view && view->enabled ? 1.0 : 0.0, view ? double(view->portX) : 0.0,
                              view ? double(view->portY) : 0.0, view ? double(view->portW) : 0.0,
                              view ? double(view->portH) : 0.0};
    // Whatever the result held is released before it is overwritten; making it undefined first
    // gives the array set-up a value that owns nothing.
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    RValue_InitArray(&result);
    // Runs from index 4 down to 0, so the highest element is asked for first and the later writes
    // fall below it.
    for (int i = 4; i >= 0; --i) {
        if (RValue* slot = RValue_ArrayGetForWrite(&result, i)) {
            // The slot's old value is released before the number replaces it, and a slot that
            // could not be had is skipped.
            RValue_ReleaseRefs(slot);
            slot->InitReal(values[i]);
        }
    }
}

void F_RoomGetCamera(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const RoomView* view = ViewArg(RoomArg(args, 0), args, 1);
    // A missing room or view reads as camera -1.
    Builtin_ResultReal(result, view ? view->cameraId : -1);
}

void F_RoomSetCamera(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // The camera number is stored as given, without a check that such a camera exists.
    if (RoomView* view = ViewArg(RoomArg(args, 0), args, 1)) view->cameraId = VXGI32(args, 2);
}

void F_RoomAdd(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { Builtin_ResultReal(result, Room_Add()); }

void F_RoomDuplicate(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // The copy's view cameras lose their room-copy mark there, so that no
    // room end destroys them.
    Builtin_ResultReal(result, Room_Duplicate(VXGI32(args, 0)));
}

void F_RoomAssign(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    // Unlike the setters, which ignore a missing room silently, a refused assignment is reported
    // to the script as an error.
    if (!Room_Assign(VXGI32(args, 0), VXGI32(args, 1))) Error_Raise("Error assigning a room.");
}

void F_RoomInstanceAdd(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    CRoom* room = RoomArg(args, 0);
    // The position and the last argument are read only when the room exists; otherwise the id is
    // -1.
    const int32_t id = room ? room->AddInstanceRecord(VXGF(args, 1), VXGF(args, 2), VXGI32(args, 3)) : -1;
    // The id is returned as an instance reference, not as a plain number like the room indices
    // above, and this holds for the -1 of a missing room too.
    RValue_SetInstanceRef(result, id);
}

void F_RoomInstanceClear(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args, 0)) room->ClearInstances();
}

}  // namespace

void Room_RegisterResourceBuiltins()
{
    // The first number is the argument count and has to cover the highest index its handler reads:
    // F_RoomSetViewport reads up to args[6], hence 7.
    Function_Add("room_exists", F_RoomExists, 1, 0);
    Function_Add("room_get_name", F_RoomGetName, 1, 0);
    Function_Add("room_set_width", F_RoomSetWidth, 2, 0);
    Function_Add("room_set_height", F_RoomSetHeight, 2, 0);
    Function_Add("room_set_caption", F_RoomSetCaption, 2, 0);
    Function_Add("room_set_persistent", F_RoomSetPersistent, 2, 0);
    Function_Add("room_set_background_color", F_RoomSetBackgroundColour, 3, 0);
    // Both spellings share one handler, so a change to it reaches both names.
    Function_Add("room_set_background_colour", F_RoomSetBackgroundColour, 3, 0);
    // The flag is read once, at registration, so the game file's version must be known before this
    // function runs; otherwise the viewport and camera names would be left out.
    if (g_GameFile.version2) {
        Function_Add("room_set_viewport", F_RoomSetViewport, 7, 0);
        Function_Add("room_get_viewport", F_RoomGetViewport, 2, 0);
    }
    Function_Add("room_set_view_enabled", F_RoomSetViewEnabled, 2, 0);
    Function_Add("room_add", F_RoomAdd, 0, 0);
    Function_Add("room_duplicate", F_RoomDuplicate, 1, 0);
    Function_Add("room_assign", F_RoomAssign, 2, 0);
    Function_Add("room_instance_add", F_RoomInstanceAdd, 4, 0);
    Function_Add("room_instance_clear", F_RoomInstanceClear, 1, 0);
    if (g_GameFile.version2) {
        Function_Add("room_get_camera", F_RoomGetCamera, 2, 0);
        Function_Add("room_set_camera", F_RoomSetCamera, 3, 0);
    }
}
