// The registrar of the resource builtins ("Resource.." group). The groups
// are registered in their fixed order; each asset family's group joins at
// its place as that family is built (sprites, textures, fonts, scripts,
// paths, timelines, objects and rooms come before the asset lookup;
// sequences, curves, effects and tags after it), and each group keeps
// its own order. Textures, sequences, curves and effects, the sprites'
// playback speed and the rooms' viewports and cameras exist in version-2
// games only; a version-1 game's table has no entries for them.
#include "run/Asset_Builtins.h"

#include "data/Asset_Lookup.h"
#include "data/Asset_Tag_Builtins.h"
#include "data/Game_File.h"
#include "data/Script_Builtins.h"
#include "draw/Font_Builtins.h"
#include "function/Function_Path.h"
#include "function/Function_Timeline.h"
#include "instance/Object_Builtins.h"
#include "room/Effect_Manager.h"
#include "room/Room_Builtins.h"
#include "sequence/Sequence_Builtins.h"
#include "script/Builtin_Table.h"
#include "sprite/Sprite_Builtins.h"
#include "sprite/Texture_Builtins.h"

void Function_Resource_Register()
{
    // Group by group in the documented order: the builtins' indices follow it.
    Sprite_RegisterBuiltins();
    if (g_GameFile.version2) Texture_RegisterBuiltins();
    Font_RegisterResourceBuiltins();
    Script_RegisterBuiltins();
    Path_RegisterBuiltins();
    Timeline_RegisterBuiltins();
    Object_RegisterBuiltins();
    Room_RegisterResourceBuiltins();
    Function_Add("asset_get_index", F_AssetGetIndex, 1, 0);
    Function_Add("asset_get_type", F_AssetGetType, 1, 0);
    if (g_GameFile.version2) Sequence_RegisterBuiltins();  // the curves' builtins among them
    if (g_GameFile.version2) Effect_RegisterBuiltins();
    AssetTags_RegisterBuiltins();
}
