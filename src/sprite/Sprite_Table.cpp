// The sprite table.
#include "sprite/Sprite_Table.h"

#include "host/Memory_Manager.h"

namespace {

std::vector<CSprite*>& Sprites()
{
    static std::vector<CSprite*> sprites;
    return sprites;
}

}  // namespace

CSprite* Sprite_Data(int32_t index)
{
    auto& sprites = Sprites();
    return (index >= 0 && size_t(index) < sprites.size()) ? sprites[size_t(index)] : nullptr;
}

bool Sprite_Exists(int32_t index) { return Sprite_Data(index) != nullptr; }

int32_t Sprite_Count() { return int32_t(Sprites().size()); }

int32_t Sprite_Add(CSprite* sprite)
{
    Sprites().push_back(sprite);
    return int32_t(Sprites().size()) - 1;
}

int32_t Sprite_AddBox(int32_t width, int32_t height, int32_t xorigin, int32_t yorigin, int32_t frames,
                      int32_t collisionKind)
{
    auto* sprite = new CSprite;
    sprite->width = width;
    sprite->height = height;
    sprite->xorigin = xorigin;
    sprite->yorigin = yorigin;
    sprite->frameCount = frames;
    sprite->bboxLeft = 0;
    sprite->bboxTop = 0;
    sprite->bboxRight = float(width - 1);
    sprite->bboxBottom = float(height - 1);
    sprite->collisionKind = collisionKind;
    return Sprite_Add(sprite);
}

int32_t Sprite_GetAnimFrameCount(int32_t index)
{
    const CSprite* sprite = Sprite_Data(index);
    if (!sprite) return 0;
    // Skeleton sprites report their first animation's length; without
    // skeleton data that is one frame.
    if (sprite->isSkeleton) return 1;
    return sprite->frameCount;
}

void Sprite_Shutdown()
{
    for (CSprite* sprite : Sprites()) {
        if (!sprite) continue;
        MemoryManager::Free(sprite->name);
        delete sprite;
    }
    Sprites().clear();
}
