// objMonster, End Step: empty.
#include "script/Compiled_Api.h"

// Returns without calling event_inherited, unlike Step, so no parent End Step runs from here.
COMPILED_FUNCTION(dvl_Object_objMonster_Step_2)
{
    CompiledFrame frame(dvl_Object_objMonster_Step_2_entry, self, result, argc, args);
    return frame.Return();
}
