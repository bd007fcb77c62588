// The instance-variables section and command 7 (Debug_Instance_Variables.h).
#include "debug/Debug_Instance_Variables.h"

#include "data/Game_File.h"
#include "debug/Debug_Members.h"
#include "debug/Debug_Values.h"
#include "instance/CInstance.h"
#include "script/Builtin_Variables.h"
#include "script/IBuffer.h"
#include "script/Variable_Access.h"
#include "script/Variable_Names.h"

namespace {

// Answers requests for instances by id, writing each one found as a fixed run of untagged numbers,
// then its sequence value, then its own variables. The tables below set the order and width of
// those numbers; WriteFields reads each by name through the builtin getters and writes it in its
// typed field. Own variables go by id or by name depending on Debug_DescribedVariableLimit, which
// the game description sets. The enumerators are the buffer's own type codes, so they pass
// straight to Write.
enum FieldType : int32_t { U32 = BUFFER_U32, S32 = BUFFER_S32, F32 = BUFFER_F32 };

struct Field {
    const char* name;
    FieldType type;
};

// Table order is the wire order and no names are sent, so adding, removing or moving a row shifts
// everything after it for the reader.
constexpr Field kBeforeAlarms[] = {
    {"object_index", U32}, {"x", F32},
    {"y", F32},           {"direction", F32},    {"friction", F32},
    {"gravity", F32},     {"gravity_direction", F32},
    {"hspeed", F32},      {"vspeed", F32},       {"speed", F32},
    {"xprevious", F32},   {"yprevious", F32},    {"sprite_index", U32},
    {"image_alpha", F32}, {"image_angle", F32},  {"image_blend", U32},
    {"image_index", F32}, {"image_number", U32}, {"image_speed", F32},
    {"image_xscale", F32}, {"image_yscale", F32},
};

constexpr Field kAfterAlarms[] = {
    {"path_index", U32},    {"path_position", F32},  {"path_positionprevious", F32},
    {"path_endaction", U32}, {"path_scale", F32},    {"path_speed", F32},
    {"path_orientation", F32}, {"xstart", F32},      {"ystart", F32},
    {"persistent", U32},    {"depth", F32},          {"visible", U32},
    {"mask_index", S32},    {"solid", U32},          {"bbox_top", F32},
    {"bbox_bottom", F32},   {"bbox_left", F32},      {"bbox_right", F32},
    {"sprite_width", F32},  {"sprite_height", F32},  {"sprite_xoffset", F32},
    {"sprite_yoffset", F32},
};

// These 18 fields take 4 bytes each, 72 in all, whether or not the instance has a physics object.
constexpr Field kPhysics[] = {
    {"phy_active", U32},        {"phy_fixed_rotation", U32},  {"phy_angular_velocity", F32},
    {"phy_linear_velocity_x", F32}, {"phy_linear_velocity_y", F32}, {"phy_speed_x", F32},
    {"phy_speed_y", F32},       {"phy_position_x", F32},      {"phy_position_y", F32},
    {"phy_rotation", F32},      {"phy_bullet", U32},          {"phy_com_x", F32},
    {"phy_com_y", F32},         {"phy_dynamic", U32},         {"phy_kinematic", U32},
    {"phy_inertia", F32},       {"phy_mass", F32},            {"phy_sleeping", U32},
};

constexpr Field kTimeline[] = {
    {"timeline_index", U32}, {"timeline_running", U32}, {"timeline_speed", F32},
    {"timeline_position", F32}, {"timeline_loop", U32},
};

// A number in a typed field, by the buffer's conversion rules (-1 in a u32
// field is FF FF FF FF).
void WriteNumber(IBuffer* buffer, FieldType type, double number)
{
    RValue value = RValue_Undefined();
    value.InitReal(number);
    buffer->Write(type, &value);
}

// What reading the builtin variable on the instance gives; every kind that
// is no number (undefined from a getter whose needs are not met, or no such
// variable) counts as 0.
double ReadNumber(CInstance* instance, const char* name)
{
    RValue value = RValue_Undefined();
    double number = 0;
    // A failed read leaves the number at 0 instead of skipping the field, which would move the
    // ones after it.
    if (Variable_BuiltIn_Get(instance, Variable_BuiltIn_Find(name), kNoArrayIndex, &value)) {
        switch (value.Kind()) {
        case VALUE_REAL:
        // Reals and bools both keep their number in val; the integer kinds use other members and
        // need converting.
        case VALUE_BOOL: number = value.val; break;
        case VALUE_INT32: number = double(value.v32); break;
        case VALUE_INT64: number = double(value.v64); break;
        default: break;
        }
    }
    // The getter may have returned a counted kind, such as a string, which counts as 0 here but
    // still holds a reference.
    RValue_ReleaseRefs(&value);
    return number;
}

template <size_t N>
void WriteFields(IBuffer* buffer, CInstance* instance, const Field (&fields)[N])
{
    for (const Field& field : fields) WriteNumber(buffer, field.type, ReadNumber(instance, field.name));
}

void WriteSequenceInstance(IBuffer* buffer, CInstance* instance)
{
    RValue value = RValue_Undefined();
    // A failed read is sent as undefined, so a value is present at this place in either case.
    if (!Variable_BuiltIn_Get(instance, Variable_BuiltIn_Find("sequence_instance"), kNoArrayIndex, &value))
        value = RValue_Undefined();
    Debug_WriteValue(&value, buffer);
    RValue_ReleaseRefs(&value);
}

}  // namespace

int32_t& Debug_DescribedVariableLimit()
{
    // Starts at 0, so until the names have been described no id from 0 up falls below the limit
    // and variables are sent with their names.
    static int32_t limit = 0;
    return limit;
}

void Debug_WriteInstanceVariables(IBuffer* buffer, CInstance* instance)
{
    // The id itself (reading `id` gives a reference to the instance).
    WriteNumber(buffer, U32, double(instance->id));
    WriteFields(buffer, instance, kBeforeAlarms);
    // The alarms sit between the two tables, without a count; the reader has to know how many
    // there are.
    for (int32_t i = 0; i < kInstanceAlarms; ++i) WriteNumber(buffer, U32, double(instance->GetAlarm(i)));
    WriteFields(buffer, instance, kAfterAlarms);
    if (instance->physicsObject) {
        WriteFields(buffer, instance, kPhysics);
    } else {
        // Zeros stand in for the physics variables without calling their getters, and keep the
        // timeline fields at the same offset.
        for (const Field& field : kPhysics) WriteNumber(buffer, field.type, 0);
    }
    WriteFields(buffer, instance, kTimeline);
    // Present just for version 2 data, so the reader must know the game's version to find what
    // follows.
    if (Data_IsVersion2()) WriteNumber(buffer, F32, ReadNumber(instance, "layer"));
    WriteSequenceInstance(buffer, instance);
    Debug_WriteInstanceMembers(buffer, instance, true);
}

void Debug_WriteInstanceMembers(IBuffer* buffer, CInstance* instance, bool enabled)
{
    DebugCountedSection section(buffer);
    // With no instance, or with the section switched off, the visit is skipped and an empty
    // section is still written.
    if (instance && enabled) {
        const int32_t limit = Debug_DescribedVariableLimit();
        Debug_VisitOwnMembers(instance, [&](int32_t id, const RValue* value) {
            // Unset members are neither written nor counted.
            if (value->Kind() == VALUE_UNSET) return;
            // With a limit of 100, id 99 goes out as the id alone, while id 100 goes out as -1
            // followed by its name, because the debugger has not been told that name.
            if (id < limit) {
                Debug_WriteS32(buffer, id);
            } else {
                Debug_WriteS32(buffer, -1);
                Debug_WriteString(buffer, Variable_GetName(id));
            }
            Debug_WriteValue(value, buffer);
            section.Add();
        });
    }
    section.Finish();
}

void Debug_AnswerInstances(IBuffer* reply, IBuffer* packet)
{
    const uint32_t count = Debug_ReadU32(packet);
    // Echoes the count as asked, not the number answered: a count of 3 with 8 bytes of ids left
    // gives two answers after a 3.
    Debug_WriteU32(reply, count);
    // A count beyond the ids sent stops where they end.
    for (int32_t i = 0; i < int32_t(count) && packet->BytesLeft() >= 4; ++i) {
        const uint32_t word = Debug_ReadU32(packet);
        Debug_WriteU32(reply, word);
        const int32_t id = int32_t(word);
        // Negative ids are not looked up; they get the same 0 flag as an id that is not found,
        // with nothing after it.
        CInstance* instance = id < 0 ? nullptr : CInstance_Find(id);
        Debug_WriteU32(reply, instance ? 1 : 0);
        if (instance) Debug_WriteInstanceVariables(reply, instance);
    }
}
