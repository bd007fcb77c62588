// The layer builtin group: its families in table order (compiled code may
// reach a builtin by its place in the table).
#include "room/Room_Builtins.h"

#include "room/Layer_Builtins.h"

void Layer_RegisterBuiltins()
{
    Layer_RegisterLayerBuiltins();
    Layer_RegisterGeneralBuiltins();
    Layer_RegisterQueryBuiltins();
    Layer_RegisterDepthBuiltins();
    Layer_RegisterBackgroundBuiltins();
    Layer_RegisterSpriteBuiltins();
    Layer_RegisterActivationBuiltins();
    Tilemap_RegisterBuiltins();
    TileElement_RegisterBuiltins();
    Layer_RegisterInstanceElementBuiltins();
    Layer_RegisterSequenceBuiltins();
}
