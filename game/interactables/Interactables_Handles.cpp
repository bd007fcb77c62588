/*
 * Defines the name handles through which this area's code sets instance and message fields, each
 * bound to its script name.
 */
#include "interactables/Interactables_Handles.h"

CompiledVariable v_idLever{"idLever"};
CompiledVariable v_idQuest{"idQuest"};
CompiledVariable v_idStatue{"idStatue"};
CompiledVariable v_onField{"onField"};
CompiledVariable v_playerId{"playerId"};
CompiledVariable v_posX{"posX"};
CompiledVariable v_posY{"posY"};
CompiledVariable v_stepIn{"stepIn"};
