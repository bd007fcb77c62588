// The gamepad builtins: the slots and the mapping database for game code.
// A bad slot never raises an error; each builtin gives its own failure value.
#include <cstdio>
#include <string>

#include "host/Console.h"
#include "host/Error.h"
#include "io/Gamepad_Mapping.h"
#include "io/Gamepad_Slots.h"
#include "io/IO_Builtins.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"
#include "script/RValue.h"

namespace {

// Exposes the gamepad slots and the mapping database to game scripts, and registers each function
// under its script name. A call turns its first argument into a slot pointer, checks it for null,
// then reads or changes the pad and writes the answer to result. Button and axis reads first
// translate the requested number through the slot's mapping, while hat reads pass it on unchanged.
// Start-up registers the functions, fills the mapping database and only then starts the platform's
// gamepad support.
#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

bool g_warned = false;

// Reads that need a device say once per run that there is no controller
// support to read from.
void WarnMissing()
{
    // The flag is set only when the message is printed, so calls made while the backend runs don't
    // use up the one warning.
    if (Gamepad_Backend()->Running() || g_warned) return;
    g_warned = true;
    MainConsole.Output("!!!!! %s not found. Gamepad support disabled\n", "SDL game controller support");
}

// Argument 0 is the slot number in the builtins that use this; they must check the pointer for
// null before using it.
CGamepad* Slot(RValue* args) { return Gamepad_Slot(VXGI32(args, 0)); }

BUILTIN(F_IsSupported) { result.AssignReal(Gamepad_Backend()->Running() ? 1.0 : 0.0); }
BUILTIN(F_DeviceCount) { result.AssignReal(Gamepad_SlotCount()); }
BUILTIN(F_IsConnected)
{
    CGamepad* pad = Slot(args);
    result.AssignReal(pad && pad->Connected() ? 1.0 : 0.0);
}
BUILTIN(F_GetDescription)
{
    CGamepad* pad = Slot(args);
    RValue_SetString(&result, pad ? pad->Description() : "");
}
BUILTIN(F_GetThreshold)
{
    CGamepad* pad = Slot(args);
    result.AssignReal(pad ? pad->buttonThreshold : 0.0);
}
BUILTIN(F_SetThreshold)
{
    // Set first, so that a bad slot and a rejected value both leave 0 as the answer.
    result.AssignReal(0.0);
    CGamepad* pad = Slot(args);
    if (!pad) return;
    const float v = VXGF(args, 1);
    // The limits themselves are accepted: 1.0 is stored, while 1.5 raises the error and keeps the
    // old threshold. The slot is checked earlier, so a bad slot with a bad value stays silent.
    if (v < 0.0f || v > 1.0f) {
        Error_Raise("Button threshold is outside the accepted range");
        return;
    }
    pad->buttonThreshold = v;
}
BUILTIN(F_GetDeadzone)
{
    CGamepad* pad = Slot(args);
    result.AssignReal(pad ? pad->axisDeadzone : 0.0);
}
BUILTIN(F_SetDeadzone)
{
    result.AssignReal(0.0);
    CGamepad* pad = Slot(args);
    if (!pad) return;
    const float v = VXGF(args, 1);
    // Same inclusive range as the button threshold; a rejected value leaves the old dead zone in
    // place.
    if (v < 0.0f || v > 1.0f) {
        Error_Raise("Axis dead zone is outside the accepted range");
        return;
    }
    pad->axisDeadzone = v;
}
BUILTIN(F_ButtonCount)
{
    CGamepad* pad = Slot(args);
    result.AssignReal(pad ? pad->ButtonCount() : 0);
}
BUILTIN(F_AxisCount)
{
    CGamepad* pad = Slot(args);
    result.AssignReal(pad ? pad->AxisCount() : 0);
}
BUILTIN(F_HatCount)
{
    CGamepad* pad = Slot(args);
    result.AssignReal(pad ? pad->HatCount() : 0);
}

// One body for the three yes/no button reads; the template argument picks the CGamepad method, so
// slot handling and button translation can't differ between them.
template <bool (CGamepad::*Read)(int32_t) const>
void ButtonRead(RValue& result, RValue* args)
{
    WarnMissing();
    const int32_t slot = VXGI32(args, 0);
    CGamepad* pad = Gamepad_Slot(slot);
    // The null test comes first, so the button is translated and read only for a slot that exists.
    // The translation needs the slot number as well, because the mapping belongs to the slot.
    result.AssignReal(pad && (pad->*Read)(Gamepad_MapButton(slot, VXGI32(args, 1))) ? 1.0 : 0.0);
}
BUILTIN(F_ButtonCheck) { ButtonRead<&CGamepad::ButtonDown>(result, args); }
BUILTIN(F_ButtonPressed) { ButtonRead<&CGamepad::ButtonPressed>(result, args); }
BUILTIN(F_ButtonReleased) { ButtonRead<&CGamepad::ButtonReleased>(result, args); }
BUILTIN(F_ButtonValue)
{
    WarnMissing();
    const int32_t slot = VXGI32(args, 0);
    CGamepad* pad = Gamepad_Slot(slot);
    result.AssignReal(pad ? pad->GetButtonValue(Gamepad_MapButton(slot, VXGI32(args, 1))) : 0.0);
}
BUILTIN(F_AxisValue)
{
    WarnMissing();
    const int32_t slot = VXGI32(args, 0);
    CGamepad* pad = Gamepad_Slot(slot);
    result.AssignReal(pad ? pad->GetAxisValue(Gamepad_MapAxis(slot, VXGI32(args, 1))) : 0.0);
}
BUILTIN(F_HatValue)
{
    WarnMissing();
    CGamepad* pad = Slot(args);
    // The hat number goes to the pad as given, without the mapping step that buttons and axes
    // take.
    result.AssignReal(pad ? pad->HatValue(VXGI32(args, 1)) : 0);
}
BUILTIN(F_RemoveMapping)
{
    if (CGamepad* pad = Slot(args)) pad->RemoveMapping();
}
BUILTIN(F_TestMapping)
{
    if (CGamepad* pad = Slot(args)) pad->SetMapping(VXGS(args, 1));
}
BUILTIN(F_GetMapping)
{
    CGamepad* pad = Slot(args);
    if (!pad) return RValue_SetString(&result, "device index out of range");
    // Scripts can tell the cases apart by text: a bad slot, a slot without a mapping, and the
    // mapping itself.
    RValue_SetString(&result, pad->Mapping() ? pad->GetMappingText().c_str() : "no mapping");
}
BUILTIN(F_GetGuid)
{
    CGamepad* pad = Slot(args);
    if (!pad) return RValue_SetString(&result, "device index out of range");
    // A null GUID becomes "none", so a valid slot still answers with text.
    RValue_SetString(&result, pad->GetGUID() ? pad->GetGUID() : "none");
}
BUILTIN(F_SetVibration)
{
    WarnMissing();
    result.AssignReal(0.0);
    CGamepad* pad = Slot(args);
    if (!pad) return;
    // The strengths are read only after the slot is known to exist.
    const float left = VXGF(args, 1), right = VXGF(args, 2);
    pad->SetVibration(left, right);
}
// The returned record pointer is dropped because the database owns the record; the script gets no
// success value, only the console message on a parse failure.
BUILTIN(F_AddMappingString) { Gamepad_AddMapping(VXGS(args, 0)); }
// The answer is the number of records added, so 0 means either no such file or a file without a
// usable row.
BUILTIN(F_AddMappingFile) { result.AssignReal(Gamepad_LoadMappingFile(VXGS(args, 0))); }
BUILTIN(F_GetHardwareMappings)
{
    std::string text;
    // Walks the list from its head, so the newest record comes first, and records for other
    // platforms are listed too.
    for (const GamepadMapping* m = Gamepad_MappingDatabase(); m; m = m->next) {
        text += Gamepad_MappingText(*m);
        text += '\n';
    }
    RValue_SetString(&result, text.c_str());
}
BUILTIN(F_SetColour)
{
    WarnMissing();
    result.AssignReal(0.0);
    if (Slot(args)) VXGI32(args, 1);
}
// No slot of this runner has options: every request fails with its message.
BUILTIN(F_SetOption)
{
    WarnMissing();
    const int32_t slot = VXGI32(args, 0);
    // Set before the slot check, so a bad slot answers false without a message.
    result.AssignBool(false);
    if (!Gamepad_Slot(slot)) return;
    const char* name = RValue_StringText(&args[1]);
    // A null name is replaced by empty text, since printing a null pointer with %s is undefined.
    MainConsole.Output("Failed to set option '%s' for gamepad %d.\n", name ? name : "", slot);
}
BUILTIN(F_GetOption)
{
    WarnMissing();
    const int32_t slot = VXGI32(args, 0);
    if (!Gamepad_Slot(slot)) return;
    const char* name = RValue_StringText(&args[1]);
    MainConsole.Output("Could not get option '%s' for gamepad %d.\n", name ? name : "", slot);
}

}  // namespace

void Function_Gamepad_Init()
{
    // The last column is the argument count. The builtins index args without looking at argc, so a
    // count must cover the highest index its function reads: F_SetVibration reads args[2] and is
    // registered with 3.
    static const struct {
        const char* name;
        BuiltinFunction function;
        int args;
    } table[] = {
        {"gamepad_is_supported", F_IsSupported, 0},
        {"gamepad_get_device_count", F_DeviceCount, 0},
        {"gamepad_is_connected", F_IsConnected, 1},
        {"gamepad_get_description", F_GetDescription, 1},
        {"gamepad_get_button_threshold", F_GetThreshold, 1},
        {"gamepad_set_button_threshold", F_SetThreshold, 2},
        {"gamepad_get_axis_deadzone", F_GetDeadzone, 1},
        {"gamepad_set_axis_deadzone", F_SetDeadzone, 2},
        {"gamepad_button_count", F_ButtonCount, 1},
        {"gamepad_button_check", F_ButtonCheck, 2},
        {"gamepad_button_check_pressed", F_ButtonPressed, 2},
        {"gamepad_button_check_released", F_ButtonReleased, 2},
        {"gamepad_button_value", F_ButtonValue, 2},
        {"gamepad_axis_count", F_AxisCount, 1},
        {"gamepad_axis_value", F_AxisValue, 2},
        {"gamepad_hat_count", F_HatCount, 1},
        {"gamepad_hat_value", F_HatValue, 2},
        {"gamepad_remove_mapping", F_RemoveMapping, 1},
        {"gamepad_test_mapping", F_TestMapping, 2},
        {"gamepad_get_mapping", F_GetMapping, 1},
        {"gamepad_get_guid", F_GetGuid, 1},
        {"gamepad_set_vibration", F_SetVibration, 3},
        {"gamepad_add_hardware_mapping_from_string", F_AddMappingString, 1},
        {"gamepad_add_hardware_mapping_from_file", F_AddMappingFile, 1},
        {"gamepad_get_hardware_mappings", F_GetHardwareMappings, 0},
        {"gamepad_set_color", F_SetColour, 2},
        {"gamepad_set_colour", F_SetColour, 2},
        {"gamepad_set_option", F_SetOption, 3},
        {"gamepad_get_option", F_GetOption, 2},
    };
    for (const auto& b : table) Function_Add(b.name, b.function, b.args, 0);
    // Emptied before loading, so running this function again doesn't stack a second copy of each
    // start-up record.
    Gamepad_ClearMappingDatabase();
    Gamepad_LoadStartupMappings();
    // The slots themselves come with the window.
    PlatformGamepad_Init();
}
