// Asset lookup by name over every kind of asset, the reverse lookup of an
// asset's name, and the asset kind numbers the whole runner uses (lookup,
// the tag store, asset_get_type).
//
// An asset is (index, kind). Indices are the tables' slots from 0, except
// for scripts, whose index here is the script id (slot + 100000). Names are
// compared byte for byte, case-sensitive.
//
// Each asset table is owned by its subsystem, which hands its two lookups
// over with Asset_SetTableLookup when it builds the table (scripts are this
// subsystem's own and need none). A kind whose table has not handed its
// lookups over has no assets. Main thread only.
//
// Answers by name are kept once found (misses too), so that a name asked
// for again costs one hash lookup instead of a walk over every table. Every
// table calls Asset_NamesChanged whenever an asset of it appears, goes or
// is renamed, which forgets them all.
#pragma once
#include <cstdint>

enum AssetKind : int32_t {
    kAssetNone = -1,
    kAssetObject = 0,
    kAssetSprite = 1,
    kAssetSound = 2,
    kAssetRoom = 3,
    kAssetBackground = 4,  // a version-1 data file's backgrounds
    kAssetPath = 5,
    kAssetScript = 6,
    kAssetFont = 7,
    kAssetTimeline = 8,
    kAssetTileset = 9,  // the same table as kind 4, in a version-2 data file
    kAssetShader = 10,
    kAssetSequence = 11,
    kAssetAnimCurve = 12,
    kAssetParticleSystem = 13,
    kAssetKindCount = 14,
};

struct AssetTableLookup {
    // The index of the asset with that name (the table's own rule decides
    // among equal names), or -1.
    int32_t (*findByName)(const char* name) = nullptr;
    // The name of the asset at index, or null when there is none there.
    const char* (*nameOf)(int32_t index) = nullptr;
};

// Kinds 4 and 9 share one table: hand it over as kAssetBackground (or
// kAssetTileset; both name it). kAssetScript and kAssetNone are ignored.
void Asset_SetTableLookup(AssetKind kind, AssetTableLookup lookup);
// Forgets every table's lookups (tests, shutdown).
void Asset_ClearTableLookups();
// An asset table's names changed: an asset was added, removed or renamed,
// or the table was loaded or emptied.
void Asset_NamesChanged();

// The index of the first asset named `name` in the fixed kind order:
// object, sprite, sound, background (kind 9 in a version-2 data file, else
// 4), path, font, timeline, script, room, shader, sequence, animation curve,
// particle system. Writes its kind to *kind; -1, leaving *kind alone, when
// nothing has that name.
int32_t Asset_FindByName(const char* name, int32_t* kind);
// The name of asset (index, kind), or null when there is none.
const char* Asset_GetName(int32_t index, int32_t kind);

// The builtins asset_get_index and asset_get_type.
class VXObjectBase;
struct RValue;
void F_AssetGetIndex(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                     RValue* args);
void F_AssetGetType(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc,
                    RValue* args);
