// objCamera, User Event 0: empty.
#include "script/Compiled_Api.h"
// Only opens its call frame and returns, leaving the camera unchanged.
COMPILED_FUNCTION(dvl_Object_objCamera_Other_10)
{
    CompiledFrame frame(dvl_Object_objCamera_Other_10_entry, self, result, argc, args);
    return frame.Return();
}
