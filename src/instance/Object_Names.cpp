// Object names (see Object_Names.h).
#include "instance/Object_Names.h"

#include "instance/CObject.h"
#include "instance/Object_Table.h"

// Resolves the index through the table's bounds-checked lookup, so negative indices are accepted
// too.
const char* Object_Name(int objectIndex)
{
    const CObject* object = Object_Data(objectIndex);
    return object ? object->name : "<undefined>";
}
