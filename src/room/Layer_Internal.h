// Helpers the layer manager's files share (Room_Layers.cpp, Room_LayerBuild.cpp,
// Layer_Instances.cpp, Layer_Script.cpp); not for use outside the manager.
#pragma once
#include <cstdint>

#include "data/GameFile_Image.h"
#include "room/Layer.h"

inline int32_t Layer_I32(const uint8_t* p) { return Image_I32(p); }
inline uint32_t Layer_U32(const uint8_t* p) { return Image_U32(p); }
inline float Layer_F32(const uint8_t* p) { return Image_F32(p); }

// A layer from the pool (the pools are made on first need).
CLayer* Layer_Take();
// A block from the pool, linked at the end of the element's block list.
LegacyTileBlock* Layer_AppendTileBlock(CLayerOldTilemapElement* element);
LegacyTile Layer_LegacyTileFromRecord(const uint8_t* record);

// The room's list: insertion after the layers of equal depth, appending,
// unlinking and moving; the first two enter the layer map too.
void Layer_InsertByDepth(CRoom* room, CLayer* layer);
void Layer_Append(CRoom* room, CLayer* layer);
void Layer_Unlink(CRoom* room, CLayer* layer);
// before null: to the end.
void Layer_MoveBefore(CRoom* room, CLayer* layer, CLayer* before);

// A layer's list: linking after an element (null: at the front) and
// unlinking; the element's layer is set, the count kept.
void Layer_LinkElementAfter(CLayer* layer, CLayerElement* element, CLayerElement* after);
// Links the element where AttachElement puts it (at the end with append,
// otherwise at the front, a non-instance element after the leading run of
// active instances), without entering it in the room's maps.
void Layer_LinkElement(CLayer* layer, CLayerElement* element, bool append);
void Layer_UnlinkElement(CLayer* layer, CLayerElement* element);
// Out of the element and instance maps (only where they lead to this
// element) and the one-entry cache.
void Layer_RemoveFromMaps(CRoom* room, CLayerElement* element);
// Frees what the element owns (background record, tile records and blocks,
// owned tile words), then resets it and returns it to its pool.
void Layer_ReleaseOwned(CLayerElement* element);
void Layer_ReturnElement(CLayerElement* element);

// The layer's collector proxy: made when an object value is stored in its
// scripts or effect; detached when the layer goes.
void Layer_NeedProxy(CLayer* layer);
void Layer_DetachProxy(CLayer* layer);
