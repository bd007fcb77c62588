// Sprites and the sprite table. A sprite is an animated image asset: a
// size, an origin, a bounding box and its mode, a frame count, per-frame
// collision masks and its content, which is bitmap frames (texture-page
// entries on pages, or textures of its own), vector shapes or a skeleton.
// Instances read a sprite's frame count, origin, size, bounding box and
// playback speed; the collision tests read its box, collision kind and
// masks; drawing reads its frames.
//
// Ownership: the table owns every sprite from the moment it is appended
// until Sprite_Delete or Sprite_Shutdown, and the names (a sprite's name
// points at the table's text). A sprite owns its run-time masks, frame
// bitmaps, textures and, when copiesOwned is set, the entry copies of its
// frame list; otherwise the frame list points into the texture-page entry
// table, which outlives it. File masks point into the game file's image.
//
// Indices are never reused: a deleted sprite leaves an empty slot.
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

class CBitmap32;
class TBitmap;
class CNineSliceData;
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

// The sprite kinds.
enum : int32_t {
    SPRITE_KIND_BITMAP = 0,
    SPRITE_KIND_VECTOR = 1,
    SPRITE_KIND_SKELETON = 2,
};

// Mask shapes of CSprite::SetCollisionMask.
enum : int32_t {
    SPRITE_MASK_PRECISE = 0,
    SPRITE_MASK_RECTANGLE = 1,
    SPRITE_MASK_ELLIPSE = 2,
    SPRITE_MASK_DIAMOND = 3,
};

constexpr int32_t kSpriteSkeletonFrames = 2147483647;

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

struct SpriteRect {
    float left, top, right, bottom;
};

struct CSprite {
    CSprite() = default;
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // The table's text; the sprite does not own it.
    const char* name = nullptr;
    int32_t index = 0;
    int32_t width = 1, height = 1;
    int32_t xorigin = 0, yorigin = 0;
    int32_t frameCount = 0;
    // Bounding box of the frames in sprite pixels (inclusive edges).
    float bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int32_t bboxMode = 0;  // 0 automatic, 1 full image, 2 manual
    int32_t collisionKind = SPRITE_COLLISION_PRECISE;
    float playbackSpeed = 30;
    int32_t playbackSpeedType = SPRITE_SPEED_FRAMES_PER_SECOND;
    int32_t kind = SPRITE_KIND_BITMAP;
    // Mirrors kind == SPRITE_KIND_SKELETON for the instance code.
    bool isSkeleton = false;
    bool hasSequence = false;
    bool fromDataFile = false;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    bool separateMasks = true;
    // The frame list holds copies the sprite owns (new'd entries).
    bool copiesOwned = false;
    // Distance from the origin to the farthest frame corner, rounded up.
    int32_t cullRadius = 0;

    // The frame list: entries of the texture-page entry table, or the
    // sprite's own copies when copiesOwned. Empty: frames are textures.
    std::vector<TexturePageEntry*> frames;
    // Textures the sprite made for itself, one per frame; -1 none.
    std::vector<int32_t> textures;
    // Frames as 32-bit bitmaps in memory (run-time sprites); owned.
    std::vector<CBitmap32*> bitmaps;

    // Collision masks: one bit per pixel, rows of (width + 7) >> 3 bytes,
    // bit 7 of a row's first byte the leftmost pixel. Run-time masks are
    // owned; file masks lie in the game file (fileMaskCount of them, each
    // MaskBytes() long). Separate masks: frame n uses mask n modulo the
    // count; else every frame uses the first.
    std::vector<std::vector<uint8_t>> masks;
    const uint8_t* fileMasks = nullptr;
    int32_t fileMaskCount = 0;

    // Nine-slice settings, or none (the collector owns the object).
    CNineSliceData* nineSlice = nullptr;
    // The skeleton content of a kind-2 sprite (owned); none when it did
    // not load.
    class CSkeletonSprite* skeleton = nullptr;
    // Vector content (kind 1), owned.
    struct VectorData* vector = nullptr;

    int32_t MaskRowBytes() const { return (width + 7) / 8; }
    int64_t MaskBytes() const { return int64_t(MaskRowBytes()) * (height > 0 ? height : 0); }
    // Makes room for `count` run-time masks of width x height, all clear.
    void AllocateMasks(int32_t count);
    void SetMaskPixel(int32_t mask, int32_t px, int32_t py, bool on);
    // The mask a frame uses, or none.
    const uint8_t* GetFrameMask(int32_t frame) const;
    static bool TestMaskBit(int32_t x, int32_t y, const uint8_t* mask, int32_t rowBytes);
    // Whether the sprite pixel (px, py) of the frame is solid: inside the
    // frame and, with a mask, its bit set; without a mask inside the box.
    bool MaskPixel(int32_t frame, int32_t px, int32_t py) const;
    void FreeMasks();

    // --- Record and derived values (Sprite_Class.cpp).
    // Frees every owned part and returns to the state after construction
    // (the name and index stay with the table).
    void Clear();
    void ComputeBoundingRadius();
    void CreateFrameTextures();
    void BuildFrameTPEs();
    void FreeTextures();
    // The frame's texture handle: an entry handle with a frame list, else a
    // texture id; -1 for a vector sprite or one without frames.
    int32_t GetFrameTexture(int32_t frame) const;
    // The frame's content rectangle in frame pixels; (0, 0, 0, 0) out of
    // range.
    SpriteRect GetFrameBounds(int32_t frame) const;
    // A copy of the frame's bitmap, or none (caller deletes).
    CBitmap32* GetFrameBitmap(int32_t frame) const;
    bool HasFrameList() const { return !frames.empty(); }
    // Frame index wrapped into [0, frameCount).
    int32_t WrapFrame(int32_t frame) const;

    // --- Masks and boxes (Sprite_Mask.cpp).
    void BuildPreciseMasks();
    void ComputeBoundingBox();
    // sprite_collision_mask's body.
    void SetCollisionMask(bool separate, int32_t mode, SpriteRect manual, int32_t shape, int32_t tolerance);
    SpriteRect GetScaledBoundingBox(float xscale, float yscale, bool integerCollision) const;
    void BuildFrameMask(const uint8_t* merged, uint8_t* mask, const CBitmap32* bitmap, int32_t shape) const;
    void SetManualBoundingBox(SpriteRect box);
    void SetBoundingBoxMode(int32_t mode);
    // Decodes count run-length streams into run-time masks.
    void LoadRunLengthMasks(const uint8_t* const* streams, const int32_t* lengths, int32_t count);

    // The precise tests. Instance boxes are the instances' bounding boxes in
    // room pixels; positions and scales as the instance has them.
    bool CollisionSprite(int32_t frame, const SpriteRect& box, float x, float y, float xscale, float yscale,
                         float angle, const CSprite* other, int32_t otherFrame, const SpriteRect& otherBox,
                         float ox, float oy, float oxscale, float oyscale, float oangle) const;
    bool CollisionSpritePixels(int32_t frame, const SpriteRect& box, float x, float y, float xscale, float yscale,
                               float angle, const CSprite* other, int32_t otherFrame, const SpriteRect& otherBox,
                               float ox, float oy, float oxscale, float oyscale, float oangle) const;
    bool CollisionEllipse(int32_t frame, const SpriteRect& box, float x, float y, float xscale, float yscale,
                          float angle, const SpriteRect& ellipse) const;
    bool CollisionLine(int32_t frame, const SpriteRect& box, float x, float y, float xscale, float yscale, float angle,
                       float x1, float y1, float x2, float y2) const;
    bool CollisionPoint(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px,
                        float py) const;
    bool CollisionRectangle(int32_t frame, const SpriteRect& box, float x, float y, float xscale, float yscale,
                            float angle, const SpriteRect& rect) const;

    // The instance code's entry points (a pose per instance); they hand
    // over to the tests above.
    bool MaskCollideInstances(const SpritePose& own, const CSprite& other, const SpritePose& otherPose,
                              bool integerPositions) const;
    bool MaskCollidePoint(const SpritePose& own, float px, float py) const;
    bool MaskCollideRectangle(const SpritePose& own, float x1, float y1, float x2, float y2) const;
    // The ellipse inscribed in the rectangle.
    bool MaskCollideEllipse(const SpritePose& own, float x1, float y1, float x2, float y2) const;
    bool MaskCollideLine(const SpritePose& own, float x1, float y1, float x2, float y2) const;

    // --- Drawing (Sprite_Draw.cpp). Colours blue-green-red, angles degrees.
    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha) const;
    // An instance's default drawing: the image index truncated.
    void DrawInstance(float imageIndex, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha) const;
    void DrawSimple(float frame, float x, float y) const;
    void DrawInstanceSimple(float imageIndex, float x, float y) const;
    void DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) const;
    void DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha) const;
    void DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                     float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                     float alpha) const;
    void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha) const;
    void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                   float left, float top, float w, float h, uint32_t colour, float alpha) const;

    // --- Building (Sprite_Build.cpp).
    bool LoadFromFile(const char* path, int32_t frames, int32_t collision, bool removeBack, bool smooth,
                      int32_t xorig, int32_t yorig, bool plainCopy);
    bool LoadFromData(const uint8_t* bytes, uint64_t length, int32_t frames, int32_t collision, bool removeBack,
                      bool smooth, int32_t xorig, int32_t yorig, bool plainCopy);
    bool LoadFromPixels(const uint8_t* rgba, int32_t w, int32_t h, int32_t frames, int32_t collision,
                        bool removeBack, bool smooth, int32_t xorig, int32_t yorig, bool plainCopy);
    void LoadStrip(const CBitmap32* image, bool removeBack, bool smooth, int32_t frames, bool plainCopy);
    void CreateFromBitmap(const CBitmap32& bitmap, int32_t collision, bool removeBack, bool smooth, bool preloadIt,
                          int32_t xorig, int32_t yorig, bool plainCopy);
    void AddFromBitmap(const CBitmap32& bitmap, bool removeBack, bool smooth, bool plainCopy);
    // sprite_merge's body; false (with the runtime error) for a data-file
    // destination.
    bool AddFromSprite(const CSprite& source);
    void Assign(const CSprite& source);
    bool GenerateFrameBitmaps();

private:
    void DrawFrame(int32_t n, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha, const char* message, const char* messageIds) const;
    void CopyOwnedTextures(const CSprite& source, float ax, float ay, const char* message);
};

// A new bitmap of frame n read back from its page; none when it cannot be.
CBitmap32* GenerateBitmapDataForFrame(const CSprite* sprite, int32_t n);

// What the sprite code needs of the layers above, registered at start-up.
struct SpriteHooks {
    // Marks the boxes of every instance showing the sprite stale.
    void (*invalidateBBoxes)(int32_t sprite) = nullptr;
    // The culling switch: when on, nothing is culled.
    bool (*cullingOff)() = nullptr;
    // The current room's size for draw_sprite_tiled.
    void (*roomSize)(int32_t* width, int32_t* height) = nullptr;
    // Whole-pixel collisions (options chunk).
    bool (*integerCollision)() = nullptr;
    // A new 32-bit bitmap of a surface's rectangle (the caller's), or none.
    TBitmap* (*surfacePart)(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h) = nullptr;
    // Draws a skeleton sprite posed at a frame (fractions pose between
    // frames); the skeleton drawer installs it. It uses the animation state
    // of SkeletonDrawInstance when that has one.
    void (*drawSkeleton)(const CSprite* sprite, float frame, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) = nullptr;
};
SpriteHooks& Sprite_Hooks();

// The instance whose skeleton-animation state a skeleton sprite's draw
// uses: set by draw_self and draw_sprite_ext (and their direct entries)
// for the length of the call only, none otherwise.
class VXObjectBase;
extern VXObjectBase* SkeletonDrawInstance;

// Whether a sphere (position transformed by the world matrix) lies inside
// the current view volume.
bool GR_SphereInView(const float* position, float radius);

// --- The table (Sprite_Table.cpp).
// The sprite of an index, or null.
CSprite* Sprite_Data(int32_t index);
bool Sprite_Exists(int32_t index);
int32_t Sprite_Count();
int32_t Sprite_CountLive();
// "<undefined>" for an index outside the table or an empty slot.
const char* Sprite_Name(int32_t index);
int32_t Sprite_Find(const char* name);
// Appends a sprite (the table owns it from now on) named "__newsprite<n>";
// returns its index.
int32_t Sprite_Add(CSprite* sprite);
// Appends a sprite of the given size, origin and frame count whose box is
// the whole image, colliding as `collisionKind` (tests and stand-ins);
// it animates one frame per game frame.
int32_t Sprite_AddBox(int32_t width, int32_t height, int32_t xorigin, int32_t yorigin, int32_t frames,
                      int32_t collisionKind);
// The frame count used to wrap animation indices: 0 for no sprite.
int32_t Sprite_GetAnimFrameCount(int32_t index);

// Run-time sprites.
int32_t Sprite_AddFile(const char* name, int32_t frames, bool collisionFlag, bool removeBack, bool smooth,
                       int32_t xorig, int32_t yorig);
int32_t Sprite_AddExt(const char* name, int32_t frames, int32_t xorig, int32_t yorig, bool upload);
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool collisionFlag, bool removeBack,
                    bool smooth, int32_t xorig, int32_t yorig);
int32_t Sprite_AddEmpty();
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t dest, int32_t src);
bool Sprite_Delete(int32_t index);

// The user record of a sprite download (sprite_add and sprite_replace of a
// URL, and downloads extensions start): 20 bytes whose layout extensions
// rely on. flags: bit 0 collision kind, bit 1 remove background, bit 2
// smooth.
struct SpriteDownloadRecord {
    int32_t sprite;
    int32_t frames;
    int32_t xorigin;
    int32_t yorigin;
    int32_t flags;
};
static_assert(sizeof(SpriteDownloadRecord) == 20);
class HTTP_REQ_CONTEXT;
// The download's completion (main thread, in the async pass): builds the
// Image Loaded map ("filename", "id", "http_status", "status") and fills
// the sprite from a 200 reply; returns the event kind (60).
int32_t Sprite_AddAsyncComplete(HTTP_REQ_CONTEXT* request, void* user, int32_t* map);
// The download's cleanup: frees its record.
void Sprite_FreeDownloadRecord(HTTP_REQ_CONTEXT* request);
// Appends an empty sprite (its name entered at once) for a download an
// extension starts; its index goes to *index.
SpriteDownloadRecord* Sprite_PrepareAsyncAdd(int32_t* index, int32_t xorig, int32_t yorig, int32_t frames,
                                             int32_t flags);
// Installs the hooks of the texture load manager through which
// sprite_add_ext loads finish.
void Sprite_InstallLoadHooks();

// The SPRT chunk (Sprite_Load.cpp). TPAG must have been read first.
bool SPRT_Load(uint8_t* data, uint32_t size, uint8_t* base);
void Sprite_RegisterChunkReaders();
// Once the device exists: textures for sprites held as bitmaps.
void Sprite_InitTextures();

// At the end of a run: frees every sprite with its textures and names and
// empties the table.
void Sprite_Shutdown();
// When the game file goes: a table read from it is emptied (its sprites
// point into the image); one built without a file is kept.
void Sprite_ReleaseGameFile();

// Shared helpers.
float WrapFloat(float value, float n);
