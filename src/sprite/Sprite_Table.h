// The sprite table: sprite records by index. Instances read a sprite's
// frame count, origin, size, bounding box and playback speed; the collision
// tests read its bounding box, collision kind and per-frame masks.
//
// Sprites belong to the table from Sprite_Add until Sprite_Shutdown.
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

struct TexturePageEntry;

enum : int32_t {
    SPRITE_SPEED_FRAMES_PER_SECOND = 0,
    SPRITE_SPEED_FRAMES_PER_GAME_FRAME = 1,
};

// How a sprite collides once the bounding boxes overlap.
enum : int32_t {
    SPRITE_COLLISION_RECTANGLE = 0,  // the bounding box is the shape
    SPRITE_COLLISION_PRECISE = 1,    // the per-frame masks decide
    SPRITE_COLLISION_ROTATED = 2,    // the box, scaled and rotated with the instance
    SPRITE_COLLISION_SKELETON = 3,   // the instance's skeleton decides
};

// Where an instance stands with its sprite, as the mask tests need it: the
// room position, scales and angle (degrees, counter-clockwise on screen), the
// frame (image_index truncated) and the instance's bounding box.
struct SpritePose {
    float x, y;
    float xscale, yscale;
    float angle;
    int32_t frame;
    float left, top, right, bottom;
};

struct CSprite {
    CSprite() = default;
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    char* name = nullptr;  // tracked allocator, owned
    int32_t width = 0, height = 0;
    int32_t xorigin = 0, yorigin = 0;
    int32_t frameCount = 0;
    // Bounding box of the frames in sprite pixels (inclusive edges).
    float bboxLeft = 0, bboxTop = 0, bboxRight = -1, bboxBottom = -1;
    int32_t bboxMode = 0;  // 0 automatic, 1 full image, 2 manual
    int32_t collisionKind = SPRITE_COLLISION_RECTANGLE;
    float playbackSpeed = 1;
    int32_t playbackSpeedType = SPRITE_SPEED_FRAMES_PER_GAME_FRAME;
    bool isSkeleton = false;
    bool hasSequence = false;
    // The texture-page entry of each frame (none for vector sprites); the
    // entries belong to the entry table.
    std::vector<TexturePageEntry*> frames;

    // Collision masks: one bit per pixel, rows padded to whole bytes, bit 7
    // of a row's first byte the leftmost pixel. Either one mask shared by
    // every frame or one per frame. A sprite without masks, or one that does
    // not collide precisely, covers every pixel of its bounding box.
    std::vector<std::vector<uint8_t>> masks;

    int32_t MaskRowBytes() const { return (width + 7) / 8; }
    // Makes room for `count` masks of width x height, all clear.
    void AllocateMasks(int32_t count);
    void SetMaskPixel(int32_t mask, int32_t px, int32_t py, bool on);
    // Whether the sprite pixel (px, py) of the frame collides.
    bool MaskPixel(int32_t frame, int32_t px, int32_t py) const;

    // The per-pixel tests. Each walks the room pixels where the shapes may
    // meet and samples each pixel's centre in the sprite's own pixels.
    // `integerPositions` rounds the instance positions first (the integer
    // collision option).
    bool MaskCollideInstances(const SpritePose& own, const CSprite& other, const SpritePose& otherPose,
                              bool integerPositions) const;
    bool MaskCollidePoint(const SpritePose& own, float px, float py) const;
    bool MaskCollideRectangle(const SpritePose& own, float x1, float y1, float x2, float y2) const;
    // The ellipse inscribed in the rectangle.
    bool MaskCollideEllipse(const SpritePose& own, float x1, float y1, float x2, float y2) const;
    bool MaskCollideLine(const SpritePose& own, float x1, float y1, float x2, float y2) const;

private:
    // Whether the room point (rx, ry) lands on a set mask pixel.
    bool SampleRoom(const SpritePose& pose, float rx, float ry) const;
};

// The sprite of an index, or null.
CSprite* Sprite_Data(int32_t index);
bool Sprite_Exists(int32_t index);
int32_t Sprite_Count();
// Appends a sprite (the table owns it from now on); returns its index.
int32_t Sprite_Add(CSprite* sprite);
// Appends a sprite of the given size, origin and frame count whose box is
// the whole image, colliding as `collisionKind` (sprites made at run time
// and tests).
int32_t Sprite_AddBox(int32_t width, int32_t height, int32_t xorigin, int32_t yorigin, int32_t frames,
                      int32_t collisionKind);
// The frame count used to wrap animation indices: 0 for no sprite.
int32_t Sprite_GetAnimFrameCount(int32_t index);

// At the end of a run: frees every sprite with its textures and names and
// empties the table.
void Sprite_Shutdown();
