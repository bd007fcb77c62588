// The game-wide builtin variables over the current room: its instance list
// (instance_count, instance_id), its own fields (room_width, room_speed,
// ...), its eight legacy background slots and its eight views.
//
// Without a current room the reads give -1 (background_width and
// background_height 0, view_camera 0, room_caption "") and writes do
// nothing and succeed. Slot variables take an index 0..7; any other index,
// negative ones and no index included, addresses slot 0.
#include <cmath>

#include "data/Game_File.h"
#include "host/Error.h"
#include "host/Timing.h"
#include "instance/Builtin_Variable_Values.h"
#include "instance/CInstance.h"
#include "instance/Instance_Commands.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/RefString.h"
#include "sprite/Background_Table.h"

namespace {

// How each kind of room field takes a written number: flags on/off,
// integers and colours to nearest, the rest as floats.
template <class T>
T FromNumber(double d);
// The specialisation is picked by the type of the room field being written, so a setter template
// needs no conversion of its own and a field's declared type decides how it rounds.
template <>
bool FromNumber<bool>(double d)
{
    return BuiltinVar_FlagAtLeastOne(d);
}
template <>
int32_t FromNumber<int32_t>(double d)
{
    return BuiltinVar_Nearest(d);
}
// The rounded number is signed first and then wraps to unsigned, so a written -1 is stored as
// 4294967295 and reads back as that positive number, not as -1.
template <>
uint32_t FromNumber<uint32_t>(double d)
{
    return uint32_t(BuiltinVar_Nearest(d));
}
template <>
float FromNumber<float>(double d)
{
    return BuiltinVar_Float(d);
}

// The unsigned compare catches both ends in one test: -1 turns into 4294967295, which is not below
// the slot count, and so falls to slot 0 just as 8 does. The result can therefore index the arrays
// without a further check.
int32_t Slot(int32_t index) { return uint32_t(index) < uint32_t(kRoomSlots) ? index : 0; }

// --- The instance list.

bool GV_InstanceCount(VXObjectBase*, int32_t, RValue* out)
{
    const CRoom* room = Room_Current();
    out->AssignReal(room ? double(room->activeCount) : -1.0);
    return true;
}

// Finds the instance by walking the active list from its head, so the cost grows with the index:
// index 2 takes two steps along next. A script that reads every index in turn walks the list anew
// each time.
bool GV_InstanceId(VXObjectBase*, int32_t index, RValue* out)
{
    // This answer stands unless an instance is found: with no room, with an index outside 0 to
    // activeCount - 1, or if the list ends before the index is reached.
    double id = kTargetNoone;
    const CRoom* room = Room_Current();
    if (room && index >= 0 && index < room->activeCount) {
        const CInstance* inst = room->activeHead;
        for (int32_t i = 0; inst && i < index; ++i) inst = inst->next;
        if (inst) id = double(inst->id);
    }
    out->AssignReal(id);
    return true;
}

// --- The room's own fields.

template <class T, T CRoom::*Field>
bool GV_RoomField(VXObjectBase*, int32_t, RValue* out)
{
    // The field is a template argument, not a runtime one, so each variable gets a plain function
    // of the signature that Variable_BuiltIn_Add takes. The index is ignored.
    const CRoom* room = Room_Current();
    // Every field type leaves as a real: a flag reads as 1 or 0, a colour as its unsigned value.
    out->AssignReal(room ? double(room->*Field) : -1.0);
    return true;
}

template <class T, T CRoom::*Field>
bool SV_RoomField(VXObjectBase*, int32_t, const RValue* value)
{
    double d;
    // The value is converted before the room is looked up, so a value that is no number fails the
    // write even when there is no room to write to.
    if (!BuiltinVar_Number(value, &d)) return false;
    if (CRoom* room = Room_Current()) room->*Field = FromNumber<T>(d);
    return true;
}

bool GV_RoomCaption(VXObjectBase*, int32_t, RValue* out)
{
    const CRoom* room = Room_Current();
    BuiltinVar_String(out, room ? room->caption.c_str() : "");
    return true;
}

// Here the room comes first, unlike in the numeric setters: without one the value is not looked
// at, and the write succeeds whatever its kind.
bool SV_RoomCaption(VXObjectBase*, int32_t, const RValue* value)
{
    CRoom* room = Room_Current();
    if (!room) return true;
    // Any other kind of value leaves the room without a caption.
    const char* text = RValue_StringText(value);
    // The text is copied with its stated length into the room's own string, so the caption does
    // not depend on the script's value afterwards. The null test has to come first, since a
    // std::string must not be built from a null pointer.
    room->caption = text ? std::string(text, RValue_StringLength(value)) : std::string();
    return true;
}

// Asks the frame timer and not the room, so this read gives the timer's speed even without a
// current room.
bool GV_RoomSpeed(VXObjectBase*, int32_t, RValue* out)
{
    out->AssignReal(FrameTimer::GetFPS());
    return true;
}

bool SV_RoomSpeed(VXObjectBase*, int32_t, const RValue* value)
{
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    // The check uses the rounded number while the stores below use the raw one: 0.6 rounds to 1
    // and passes, 0.4 rounds to 0 and raises the error. It runs before any room lookup, so the
    // error does not depend on there being a room.
    if (BuiltinVar_Nearest(d) <= 0) {
        Error_Raise("Trying to set the room speed to a value <= 0.");
        return false;
    }
    // The frame timer takes the number as it is (0.6 is 0.6 frames per
    // second; the frame loop waits its longest for a speed below 1).
    if (Data_IsVersion2()) {
        FrameTimer::SetFPS(d);
        return true;
    }
    // Older files: the room's own speed, truncated, so 0.6 passes the check
    // and stores 0 (the frame loop runs a speed below 1 at 1).
    if (CRoom* room = Room_Current()) room->SetSpeed(d);
    return true;
}

// --- Legacy backgrounds.

template <class T, T RoomBackground::*Field>
bool GV_Background(VXObjectBase*, int32_t index, RValue* out)
{
    const CRoom* room = Room_Current();
    // Slot is applied only once a room is known; without one the answer is -1 for any index.
    out->AssignReal(room ? double(room->backgrounds[Slot(index)].*Field) : -1.0);
    return true;
}

template <class T, T RoomBackground::*Field>
bool SV_Background(VXObjectBase*, int32_t index, const RValue* value)
{
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    // The conversion follows the field's type: 2.6 written to background_index is stored as 3,
    // while 2.6 written to background_x stays a float near 2.6.
    if (CRoom* room = Room_Current()) room->backgrounds[Slot(index)].*Field = FromNumber<T>(d);
    return true;
}

// The width or height of the slot's background asset; 0 without a room or
// when the asset does not exist.
template <bool Height>
bool GV_BackgroundSize(VXObjectBase*, int32_t index, RValue* out)
{
    // The size is looked up from the asset on each read and not kept in the slot, so it follows a
    // change of background_index at once.
    const CRoom* room = Room_Current();
    const CBackground* background = room ? Background_Data(room->backgrounds[Slot(index)].index) : nullptr;
    out->AssignReal(background ? double(Height ? background->GetHeight() : background->GetWidth()) : 0.0);
    return true;
}

// --- Views.

bool GV_ViewCurrent(VXObjectBase*, int32_t, RValue* out)
{
    // The current view comes from a callback in the frame source, which may be unset; the answer
    // is then 0. Neither the room nor the index plays a part.
    const auto viewCurrent = BuiltinVar_FrameSource().viewCurrent;
    out->AssignReal(viewCurrent ? double(viewCurrent()) : 0.0);
    return true;
}

// Same scheme as the background getters, but over the room's view slots; a missing room is told by
// -1.
template <class T, T RoomView::*Field>
bool GV_View(VXObjectBase*, int32_t index, RValue* out)
{
    const CRoom* room = Room_Current();
    out->AssignReal(room ? double(room->views[Slot(index)].*Field) : -1.0);
    return true;
}

template <class T, T RoomView::*Field>
bool SV_View(VXObjectBase*, int32_t index, const RValue* value)
{
    double d;
    if (!BuiltinVar_Number(value, &d)) return false;
    // Only the slot's field changes here; no matrix or camera is recomputed by this write.
    if (CRoom* room = Room_Current()) room->views[Slot(index)].*Field = FromNumber<T>(d);
    return true;
}

// Kept apart from GV_View only because its answer without a room is 0 instead of -1. Writing needs
// no such exception and goes through SV_View.
bool GV_ViewCamera(VXObjectBase*, int32_t index, RValue* out)
{
    const CRoom* room = Room_Current();
    out->AssignReal(room ? double(room->views[Slot(index)].cameraId) : 0.0);
    return true;
}

}  // namespace

// Ties each script name to a getter and a setter; a null setter is given where there is no routine
// to write the value. Getter and setter of a name must be given the same field, which the compiler
// does not check. It does check that the type argument matches the field, so the conversion cannot
// drift from the declaration.
void Variable_BuiltIn_InitRoomVariables()
{
    using B = RoomBackground;
    using V = RoomView;
    Variable_BuiltIn_Add("instance_count", GV_InstanceCount, nullptr, false);
    Variable_BuiltIn_Add("instance_id", GV_InstanceId, nullptr, false);
    Variable_BuiltIn_Add("room_width", GV_RoomField<int32_t, &CRoom::width>, SV_RoomField<int32_t, &CRoom::width>,
                         false);
    Variable_BuiltIn_Add("room_height", GV_RoomField<int32_t, &CRoom::height>,
                         SV_RoomField<int32_t, &CRoom::height>, false);
    Variable_BuiltIn_Add("room_caption", GV_RoomCaption, SV_RoomCaption, true);
    Variable_BuiltIn_Add("room_speed", GV_RoomSpeed, SV_RoomSpeed, true);
    Variable_BuiltIn_Add("room_persistent", GV_RoomField<bool, &CRoom::persistent>,
                         SV_RoomField<bool, &CRoom::persistent>, true);
    // The two spellings share their routines.
    const auto getColour = GV_RoomField<uint32_t, &CRoom::colour>;
    // Held in a local so that both spellings are registered with the very same function; a change
    // to one cannot miss the other.
    const auto setColour = SV_RoomField<uint32_t, &CRoom::colour>;
    const auto getShowColour = GV_RoomField<bool, &CRoom::showColour>;
    const auto setShowColour = SV_RoomField<bool, &CRoom::showColour>;
    Variable_BuiltIn_Add("background_color", getColour, setColour, true);
    Variable_BuiltIn_Add("background_showcolor", getShowColour, setShowColour, true);
    Variable_BuiltIn_Add("background_colour", getColour, setColour, true);
    Variable_BuiltIn_Add("background_showcolour", getShowColour, setShowColour, true);
    Variable_BuiltIn_Add("background_visible", GV_Background<bool, &B::visible>, SV_Background<bool, &B::visible>,
                         true);
    Variable_BuiltIn_Add("background_foreground", GV_Background<bool, &B::foreground>,
                         SV_Background<bool, &B::foreground>, true);
    Variable_BuiltIn_Add("background_index", GV_Background<int32_t, &B::index>, SV_Background<int32_t, &B::index>,
                         true);
    Variable_BuiltIn_Add("background_x", GV_Background<float, &B::x>, SV_Background<float, &B::x>, true);
    Variable_BuiltIn_Add("background_y", GV_Background<float, &B::y>, SV_Background<float, &B::y>, true);
    // No setter: the size belongs to the asset, and a script changes it by choosing another
    // background_index.
    Variable_BuiltIn_Add("background_width", GV_BackgroundSize<false>, nullptr, false);
    Variable_BuiltIn_Add("background_height", GV_BackgroundSize<true>, nullptr, false);
    Variable_BuiltIn_Add("background_htiled", GV_Background<bool, &B::tileH>, SV_Background<bool, &B::tileH>, true);
    Variable_BuiltIn_Add("background_vtiled", GV_Background<bool, &B::tileV>, SV_Background<bool, &B::tileV>, true);
    Variable_BuiltIn_Add("background_xscale", GV_Background<float, &B::xscale>, SV_Background<float, &B::xscale>,
                         true);
    Variable_BuiltIn_Add("background_yscale", GV_Background<float, &B::yscale>, SV_Background<float, &B::yscale>,
                         true);
    Variable_BuiltIn_Add("background_hspeed", GV_Background<float, &B::hspeed>, SV_Background<float, &B::hspeed>,
                         true);
    Variable_BuiltIn_Add("background_vspeed", GV_Background<float, &B::vspeed>, SV_Background<float, &B::vspeed>,
                         true);
    Variable_BuiltIn_Add("background_blend", GV_Background<uint32_t, &B::blend>,
                         SV_Background<uint32_t, &B::blend>, true);
    Variable_BuiltIn_Add("background_alpha", GV_Background<float, &B::alpha>, SV_Background<float, &B::alpha>,
                         true);
    // A field of the room itself, not of a view slot, so view_enabled[3] and view_enabled address
    // the same flag.
    Variable_BuiltIn_Add("view_enabled", GV_RoomField<bool, &CRoom::viewsEnabled>,
                         SV_RoomField<bool, &CRoom::viewsEnabled>, true);
    Variable_BuiltIn_Add("view_current", GV_ViewCurrent, nullptr, false);
    Variable_BuiltIn_Add("view_visible", GV_View<bool, &V::enabled>, SV_View<bool, &V::enabled>, true);
    // The rectangle in the room is kept in floats, so 10.6 stays fractional, while the port fields
    // below are integers and store 11.
    Variable_BuiltIn_Add("view_xview", GV_View<float, &V::viewX>, SV_View<float, &V::viewX>, true);
    Variable_BuiltIn_Add("view_yview", GV_View<float, &V::viewY>, SV_View<float, &V::viewY>, true);
    Variable_BuiltIn_Add("view_wview", GV_View<float, &V::viewW>, SV_View<float, &V::viewW>, true);
    Variable_BuiltIn_Add("view_hview", GV_View<float, &V::viewH>, SV_View<float, &V::viewH>, true);
    Variable_BuiltIn_Add("view_xport", GV_View<int32_t, &V::portX>, SV_View<int32_t, &V::portX>, true);
    Variable_BuiltIn_Add("view_yport", GV_View<int32_t, &V::portY>, SV_View<int32_t, &V::portY>, true);
    Variable_BuiltIn_Add("view_wport", GV_View<int32_t, &V::portW>, SV_View<int32_t, &V::portW>, true);
    Variable_BuiltIn_Add("view_hport", GV_View<int32_t, &V::portH>, SV_View<int32_t, &V::portH>, true);
    Variable_BuiltIn_Add("view_angle", GV_View<float, &V::angle>, SV_View<float, &V::angle>, true);
    Variable_BuiltIn_Add("view_hborder", GV_View<int32_t, &V::hborder>, SV_View<int32_t, &V::hborder>, true);
    Variable_BuiltIn_Add("view_vborder", GV_View<int32_t, &V::vborder>, SV_View<int32_t, &V::vborder>, true);
    // Integers, unlike background_hspeed: a view speed of 0.4 is stored as 0.
    Variable_BuiltIn_Add("view_hspeed", GV_View<int32_t, &V::hspeed>, SV_View<int32_t, &V::hspeed>, true);
    Variable_BuiltIn_Add("view_vspeed", GV_View<int32_t, &V::vspeed>, SV_View<int32_t, &V::vspeed>, true);
    Variable_BuiltIn_Add("view_object", GV_View<int32_t, &V::followObject>, SV_View<int32_t, &V::followObject>,
                         true);
    Variable_BuiltIn_Add("view_surface_id", GV_View<int32_t, &V::surfaceId>, SV_View<int32_t, &V::surfaceId>, true);
    // The one view variable whose getter and setter come from different routines; both address
    // cameraId.
    Variable_BuiltIn_Add("view_camera", GV_ViewCamera, SV_View<int32_t, &V::cameraId>, true);
}
