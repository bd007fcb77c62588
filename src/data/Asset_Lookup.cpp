// Asset lookup by name and by (index, kind) (see Asset_Lookup.h).
#include "data/Asset_Lookup.h"

#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "script/Builtin_Args.h"
#include "script/RValue.h"

namespace {

// Slot 4 holds the background table's lookups for kinds 4 and 9 alike.
AssetTableLookup* Lookups()
{
    static AssetTableLookup lookups[kAssetKindCount];
    return lookups;
}

AssetKind TableOf(int32_t kind) { return kind == kAssetTileset ? kAssetBackground : AssetKind(kind); }

// The kind a background-table entry reports.
AssetKind BackgroundKind() { return Data_IsVersion2() ? kAssetTileset : kAssetBackground; }

int32_t FindInTable(int32_t kind, const char* name)
{
    if (kind == kAssetScript) return Script_FindIndexByName(name);
    const AssetTableLookup& lookup = Lookups()[TableOf(kind)];
    return lookup.findByName ? lookup.findByName(name) : -1;
}

}  // namespace

void Asset_SetTableLookup(AssetKind kind, AssetTableLookup lookup)
{
    if (kind < 0 || kind >= kAssetKindCount || kind == kAssetScript) return;
    Lookups()[TableOf(kind)] = lookup;
}

void Asset_ClearTableLookups()
{
    for (int32_t k = 0; k < kAssetKindCount; ++k) Lookups()[k] = AssetTableLookup{};
}

int32_t Asset_FindByName(const char* name, int32_t* kind)
{
    if (!name) return -1;
    const int32_t order[] = {
        kAssetObject,   kAssetSprite,   kAssetSound,    BackgroundKind(), kAssetPath,
        kAssetFont,     kAssetTimeline, kAssetScript,   kAssetRoom,       kAssetShader,
        kAssetSequence, kAssetAnimCurve, kAssetParticleSystem,
    };
    for (int32_t k : order) {
        const int32_t index = FindInTable(k, name);
        if (index >= 0) {
            *kind = k;
            return index;
        }
    }
    return -1;
}

const char* Asset_GetName(int32_t index, int32_t kind)
{
    if (kind < 0 || kind >= kAssetKindCount || index < 0) return nullptr;
    if (kind == kAssetScript) return Script_Exists(index) ? Script_Name(index) : nullptr;
    const AssetTableLookup& lookup = Lookups()[TableOf(kind)];
    return lookup.nameOf ? lookup.nameOf(index) : nullptr;
}

void F_AssetGetIndex(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    int32_t kind = kAssetNone;
    result.InitReal(Asset_FindByName(VXGS(args, 0), &kind));
}

void F_AssetGetType(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    int32_t kind = kAssetNone;
    Asset_FindByName(VXGS(args, 0), &kind);
    result.InitReal(kind);
}
