// Nine-slice settings of a bitmap sprite: four slice sizes cut a frame into
// a 3 x 3 grid whose corners keep their size when the sprite is drawn at
// another size, while the edges and the centre are stretched, repeated,
// mirrored, placed once or hidden (the tile modes). The tiled geometry is
// cached per (target size, frame, sprite) until a setting changes.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

struct CSprite;

enum : int32_t {
    NINESLICE_STRETCH = 0,
    NINESLICE_REPEAT = 1,
    NINESLICE_MIRROR = 2,
    NINESLICE_BLANK_REPEAT = 3,  // placed once
    NINESLICE_HIDE = 4,
};

class CNineSliceData {
public:
    CNineSliceData() = default;
    virtual ~CNineSliceData() = default;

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

private:
    float m_keyW = 0, m_keyH = 0;
    int32_t m_keySprite = -1, m_keyFrame = -1;
    float m_originX = 0, m_originY = 0;
    std::vector<CacheVertex> m_cache;
};

// Attaches settings to a sprite (none detaches).
void CSprite_SetNineSliceData(CSprite* sprite, CNineSliceData* data);
