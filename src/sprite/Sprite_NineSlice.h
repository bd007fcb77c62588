// Nine-slice settings of a bitmap sprite: four slice sizes cut a frame into
// a 3 x 3 grid whose corners keep their size when the sprite is drawn at
// another size, while the edges and the centre are stretched, repeated,
// mirrored, placed once or hidden (the tile modes). The tiled geometry is
// cached per (target size, frame, sprite) until a setting changes.
//
// The settings are also a script struct (class "NineSlice", object kind
// 20) with the properties left, top, right, bottom, enabled and tilemode.
// Ownership: settings that scripts have never seen belong to the sprite
// holding them (deleted when it lets go); once made script-visible
// (NineSlice_MakeScriptObject) they belong to the collector, and the
// sprites holding them keep them in the collector's keep-alive container.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "script/VXObjectBase.h"

struct CSprite;

enum : int32_t {
    NINESLICE_STRETCH = 0,
    NINESLICE_REPEAT = 1,
    NINESLICE_MIRROR = 2,
    NINESLICE_BLANK_REPEAT = 3,  // placed once
    NINESLICE_HIDE = 4,
};

constexpr int32_t kObjectKindNineSlice = 20;

class CNineSliceData final : public VXSelfDeletingObject {
public:
    CNineSliceData();

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = false;
    // Left edge, top edge, right edge, bottom edge, centre.
    int32_t tileMode[5] = {0, 0, 0, 0, 0};
    // Set after construction and by every write of a size or a mode.
    bool dirty = true;

    // Draws frame `frame` of a bitmap sprite over a target of w x h pixels
    // (negative sizes mirror); angle in degrees.
    void Draw(float x, float y, float w, float h, float angle, uint32_t colour, float alpha, int32_t frame,
              const CSprite* sprite, bool ignoreOrigin);

    // One cached vertex: position and texture coordinate.
    struct CacheVertex {
        float x, y, u, v;
    };
    // The tiled geometry for a key, rebuilt when dirty or the key differs
    // (exposed for tests).
    const std::vector<CacheVertex>& Geometry(float w, float h, int32_t frame, const CSprite* sprite);

    // The sprites holding these settings (the keep-alive container holds
    // script-visible settings while this is above 0).
    int32_t holders = 0;

private:
    float m_keyW = 0, m_keyH = 0;
    int32_t m_keySprite = -1, m_keyFrame = -1;
    float m_originX = 0, m_originY = 0;
    std::vector<CacheVertex> m_cache;
};

// Attaches settings to a sprite (none detaches), passing ownership as
// described at the top.
void CSprite_SetNineSliceData(CSprite* sprite, CNineSliceData* data);
// Registers the settings with the collector and gives them their script
// properties (once); the collector owns them from then on.
void NineSlice_MakeScriptObject(CNineSliceData* data);
// The settings as a script value (made a script object first).
struct RValue;
void NineSlice_ToValue(RValue& result, CNineSliceData* data);
// sprite_nineslice_create, sprite_get_nineslice, sprite_set_nineslice.
void NineSlice_RegisterBuiltins();
