// Checking-mode flag and the rebinding of the builtins it selects.
#include "script/Runtime_CheckingMode.h"

#include "script/Builtin_Table.h"

namespace {

constinit bool g_checking = true;

// A builtin with a checking and an unchecked body (grid cell access, the
// vertex writers). A row whose bodies its subsystem does not provide yet is
// skipped, leaving the registered body alone.
struct CheckedBuiltin {
    const char* name;
    BuiltinFunction checked;
    BuiltinFunction unchecked;
};

// vertex_colour and vertex_color share one implementation per variant.
constexpr CheckedBuiltin kCheckedBuiltins[] = {
    {"ds_grid_set", nullptr, nullptr},
    {"ds_grid_get", nullptr, nullptr},
    {"vertex_position", nullptr, nullptr},
    {"vertex_position_3d", nullptr, nullptr},
    {"vertex_colour", nullptr, nullptr},
    {"vertex_color", nullptr, nullptr},
    {"vertex_argb", nullptr, nullptr},
    {"vertex_texcoord", nullptr, nullptr},
    {"vertex_normal", nullptr, nullptr},
    {"vertex_float1", nullptr, nullptr},
    {"vertex_float2", nullptr, nullptr},
    {"vertex_float3", nullptr, nullptr},
    {"vertex_float4", nullptr, nullptr},
    {"vertex_ubyte4", nullptr, nullptr},
    {"vertex_submit", nullptr, nullptr},
    {"vertex_freeze", nullptr, nullptr},
};

// Gives each builtin with two bodies the one the flag selects. A name not
// registered (the table is empty before the header pass) is left alone by
// Function_Replace.
void Runtime_RebindCheckedBuiltins(bool checking)
{
    for (const CheckedBuiltin& b : kCheckedBuiltins) {
        BuiltinFunction body = checking ? b.checked : b.unchecked;
        if (body) Function_Replace(b.name, body);
    }
}

}  // namespace

void Runtime_SetCheckingMode(bool checking)
{
    g_checking = checking;
    Runtime_RebindCheckedBuiltins(checking);
}

bool Runtime_GetCheckingMode()
{
    return g_checking;
}
