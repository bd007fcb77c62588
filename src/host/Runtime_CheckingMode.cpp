// Checking-mode flag and the rebinding of the builtins it selects.
#include "host/Runtime_CheckingMode.h"

namespace {

constinit bool g_checking = true;

// Gives each builtin with two bodies the one the flag selects, through
// Function_Replace: ds_grid_set, ds_grid_get, vertex_position,
// vertex_position_3d, vertex_colour, vertex_color, vertex_argb,
// vertex_texcoord, vertex_normal, vertex_float1 ... vertex_float4,
// vertex_ubyte4, vertex_submit and vertex_freeze. Until the builtin table
// exists there is nothing to rebind; the flag alone is consulted.
void Runtime_RebindCheckedBuiltins(bool checking)
{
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
