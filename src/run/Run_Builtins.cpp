// Registration of every builtin group, in the order that fixes the builtin
// table's indices; called by the header pass of the game file.
#include "host/Console.h"
#include "run/Run_Main.h"
#include "run/Run_Services.h"

void InitDVLFunctions()
{
    for (const BuiltinGroup& group : Builtin_Groups()) {
        DebugConsole.Output("%s", group.label);
        group.registrar();
    }
    DebugConsole.Output("Fini\n");
}
