// A skeleton sprite's content: the atlas (pages bound to textures), the
// skeleton data read from the JSON text over it, and the texts themselves
// (unscrambled copies the sprite owns; the game data's bytes stay as read).
//
// Pages take their textures in one of two ways while the atlas is read:
// preset from the sprite's frame entries (the game data: page i binds frame
// entry i, and pages past the list reuse the last entry), or read from the
// page image files beside the atlas (file loads). Only textures made from
// files are the sprite's own and freed with it.
//
// Main thread only (the background load of sprite_add_ext builds one on a
// worker and hands it over once finished).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sprite/skeleton/Skeleton_Data.h"

struct CSprite;
class CDS_List;
struct TexturePageEntry;
struct AsyncImageJob;

// The renderer object of an atlas page.
struct SkeletonPageTexture {
    const TexturePageEntry* entry = nullptr;  // a data-file page
    int32_t texture = -1;                     // a page read from a file
    bool notOwned = false;
};

class CSkeletonSprite {
public:
    CSkeletonSprite() = default;
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // The game data's block: the texts (scrambled, J then A bytes at
    // `texts`) and, for formats 2 and 3, the pages bound to the sprite's
    // frame entries; a format-0/1 block's single page binds entry 0. The
    // result is never null: IsLoaded tells whether it read, LastError why
    // not.
    static CSkeletonSprite* CreateFromData(const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength,
                                           int32_t width, int32_t height, const CSprite& sprite);
    static CSkeletonSprite* CreateFromDataPages(const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength,
                                                const uint8_t* pageRecords, uint32_t pageCount,
                                                const CSprite& sprite);
    // Reads "<folder><base>.atlas" and "<folder><base>.json" of a resolved
    // path and the page images beside them (synchronously). Null when the
    // files are missing or do not read.
    static CSkeletonSprite* LoadFromFiles(const std::string& path);
    // Splits a path on its last separator and last '.': folder (with the
    // separator) and base name.
    static void SplitPath(const std::string& path, std::string* folder, std::string* base);
    // Starts the background load of sprite_add_ext bound to the job: a
    // worker reads the atlas and JSON, parses them (recording the page
    // files in the job) and moves the job to state 2, or 13 when a file is
    // missing or does not read. False when the work cannot be queued.
    static bool StartAsyncLoad(AsyncImageJob* job, const std::string& path);
    // Main thread, once the job's pages are read and decoded: gives each
    // page its texture (owned) and sizes the pages as decoded.
    void CompleteAsyncPages(AsyncImageJob* job);
    // From texts already in memory (unscrambled); pages read from `folder`.
    static CSkeletonSprite* CreateFromTexts(const std::string& json, const std::string& atlas,
                                            const std::string& folder);

    bool IsLoaded() const { return m_atlas && m_data; }
    const std::string& LastError() const { return m_error; }
    const skel::SkeletonData* Data() const { return m_data.get(); }
    const skel::Atlas* GetAtlas() const { return m_atlas.get(); }

    int32_t GetAtlasPageCount() const;
    // Page n's texture (page 0 for n <= 0 or past the end): the entry's page
    // index, else the page's own texture; -1 when there is none.
    int32_t GetAtlasPageTexture(int32_t n) const;
    bool IsPremultiplied() const { return m_premultiplied; }

    // Names in data order, appended to the list as strings; nothing without
    // a list or data.
    void ListAnimations(CDS_List* list) const;
    void ListSkins(CDS_List* list) const;
    void ListBones(CDS_List* list) const;
    void ListSlots(CDS_List* list) const;
    // One new ds_map {"name", "bone", "attachment" or "(none)"} per slot.
    void ListSlotData(CDS_List* list) const;
    // Every distinct attachment name any skin holds for the slot, sorted
    // byte-wise; empty for an unknown slot.
    std::vector<std::string> GetSlotAttachmentNames(const std::string& slot) const;
    // The setup pose's attachment bounds, else the first skin's that shows
    // any; false when none does (the size stays).
    bool ComputeSize(int32_t* width, int32_t* height) const;
    // Duration in seconds of the first animation; 0 without one.
    float FirstAnimationDuration() const;

    // The parse of a background load (worker): pages are recorded in the job.
    static CSkeletonSprite* CreateFromTextsForJob(const std::string& json, const std::string& atlas,
                                                  const std::string& folder, AsyncImageJob* job);

private:
    bool Build(const char* json, uint64_t jsonLength, const char* atlas, uint64_t atlasLength,
               const std::string& folder, struct SkeletonPageBinding* binding);

    std::string m_jsonText, m_atlasText;
    std::unique_ptr<skel::Atlas> m_atlas;
    std::unique_ptr<skel::SkeletonData> m_data;
    std::string m_error;
    bool m_premultiplied = false;
};

// A skeleton sprite's content, or none (any sprite).
CSkeletonSprite* Sprite_Skeleton(const CSprite* sprite);
// Seconds per frame at the sprite's rate: its playback speed, or the game
// speed for a speed per game frame (or no sprite); 0 for a rate of 0.
double Sprite_SkeletonSecondsPerFrame(const CSprite* sprite);
// The first animation's length in frames at the sprite's rate; 1 without
// skeleton data, 0 without an animation or a rate.
int32_t Sprite_SkeletonFrameCount(const CSprite* sprite);
