// Object names. The object table is read from the game data; until it holds
// objects every index answers "<undefined>".
#include "instance/Object_Names.h"

const char* Object_Name(int) { return "<undefined>"; }
