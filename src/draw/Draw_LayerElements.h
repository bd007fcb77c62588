// Drawing the background and sprite elements of a layer, at the current
// drawing depth into the frame's batch.
#pragma once

class CRoom;
struct CLayer;
struct CLayerBackgroundElement;
struct CLayerOldTilemapElement;
struct CLayerSpriteElement;

// A background: its sprite from the layer's offset, tiled across the
// visible bounds as it asks, or stretched over the room; without a sprite,
// its colour and alpha over the whole target.
void Draw_BackgroundElement(const CRoom* room, const CLayer* layer, const CLayerBackgroundElement* e);
// A sprite element at its position plus the layer's offset.
void Draw_SpriteElement(const CLayer* layer, const CLayerSpriteElement* e);
// A legacy tile list: each visible tile whose sprite exists and whose
// rectangle meets the visible bounds (touching counts) draws its part of
// frame 0 at its position plus the layer's offset, scaled, in its colour
// and alpha.
void Draw_LegacyTiles(const CLayer* layer, const CLayerOldTilemapElement* e);
