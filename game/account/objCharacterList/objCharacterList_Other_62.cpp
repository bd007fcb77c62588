// objCharacterList, Async HTTP: nothing; the session object reads the
// creation request's reply.
#include "script/Compiled_Api.h"

COMPILED_FUNCTION(dvl_Object_objCharacterList_Other_62)
{
    CompiledFrame frame(dvl_Object_objCharacterList_Other_62_entry, self, result, argc, args);
    return frame.Return();
}
