// The layer builtin group: its families in table order. The layer,
// background-element, sprite-element and sequence-element families take
// their places here as they arrive.
#include "room/Room_Builtins.h"

#include "room/Effect_Manager.h"
#include "room/Layer_Builtins.h"

void Layer_RegisterBuiltins()
{
    Layer_RegisterGeneralBuiltins();
    Layer_RegisterDepthBuiltins();
    Tilemap_RegisterBuiltins();
    TileElement_RegisterBuiltins();
    Effect_RegisterBuiltins();
}
