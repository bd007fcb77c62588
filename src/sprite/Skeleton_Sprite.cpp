// Skeleton sprites: building the atlas and skeleton data from the game
// data's block or from files, binding atlas pages to textures, and the
// queries the sprite builtins make of them.
#include "sprite/Skeleton_Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "extension/File_Access.h"
#include "host/Console.h"
#include "host/Job_Manager.h"
#include "host/Memory_Manager.h"
#include "host/Timing.h"
#include "script/RValue.h"
#include "script/RefString.h"
#include "sprite/GR_Texture.h"
#include "sprite/Image_Decode.h"
#include "sprite/Sprite_Table.h"
#include "sprite/TextureLoadManager.h"
#include "sprite/Texture_PageEntry.h"
#include "sprite/skeleton/Skeleton_Pose.h"
#include "sprite/skeleton/Skeleton_Scramble.h"

// How an atlas's pages find their textures while it is read: the frame
// entries of the game data (count > 0), else the page image files.
struct SkeletonPageBinding {
    AsyncImageJob* job = nullptr;  // a background load: pages are recorded
    // The three lists run in parallel, one index per bound frame entry, so they must be filled
    // together. A width or height of 0 or less leaves the page at the size it already has.
    std::vector<const TexturePageEntry*> entries;
    std::vector<int32_t> widths, heights;
    size_t cursor = 0;
};

namespace {

// Decodes a page image by its first word; RGBA pixels (tracked allocator)
// or none.
uint8_t* DecodePage(const std::vector<uint8_t>& bytes, int32_t* w, int32_t* h)
{
    const uint8_t* data = bytes.data();
    const uint64_t size = bytes.size();
    // The RAW header takes 16 bytes: the tag, the width at 4, the height at 8, and the pixels from
    // 16 on. Asking for 16 bytes first also keeps size - 16 below from wrapping. A 2 x 2 image
    // needs 16 + 2 * 2 * 4 = 32 bytes.
    if (size >= 16 && std::memcmp(data, "RAW ", 4) == 0) {
        uint32_t width, height;
        std::memcpy(&width, data + 4, 4);
        std::memcpy(&height, data + 8, 4);
        // Sides from a bad header could wrap even this product (2^31 * 2^31 * 4 is 2^64, which
        // becomes 0), so the length test is only sound together with the cap of 16384 on each
        // side.
        const uint64_t pixels = uint64_t(width) * uint64_t(height) * 4;
        // Sizes in 64 bits: a short file is refused, not read past.
        if (width == 0 || height == 0 || width > 16384 || height > 16384 || pixels > size - 16) return nullptr;
        auto* out = static_cast<uint8_t*>(MemoryManager::Alloc(pixels, __FILE__, __LINE__, false));
        if (!out) return nullptr;
        std::memcpy(out, data + 16, pixels);
        *w = int32_t(width);
        *h = int32_t(height);
        return out;
    }
    switch (Image_Format(data, size)) {
    case ImageFormat::PNG: return ReadPNG_Owned(data, size, w, h, false);
    case ImageFormat::GIF: return ReadGIF(data, size, w, h, false, true);
    case ImageFormat::QOIF:
    case ImageFormat::QOIFPacked: return ReadQOIF(data, size, w, h);
    case ImageFormat::JPEG: return ReadJPEG(data, size, w, h);
    case ImageFormat::Unknown: break;
    }
    return nullptr;
}

// The callback Build hands to Atlas_Read, with the binding as `user`. A job comes first, then
// frame entries, and only without either is the image file read at once. It returns nothing, so an
// image that cannot be read or decoded does not fail the load by itself: the page just gets no
// record.
void CreatePageTexture(skel::AtlasPage& page, const std::string& path, void* user)
{
    auto* binding = static_cast<SkeletonPageBinding*>(user);
    if (binding && binding->job) {
        // Read and decoded later by the load manager; the texture comes at
        // completion on the main thread.
        binding->job->pageFiles.push_back(path);
        return;
    }
    if (binding && !binding->entries.empty()) {
        // Preset pages: the cursor stops at the last entry, which extra
        // pages share.
        const size_t i = binding->cursor;
        auto* record = new SkeletonPageTexture;
        record->entry = binding->entries[i];
        // Marks the texture as the entry's, so that DisposePageTexture deletes the record but
        // frees no texture.
        record->notOwned = true;
        page.rendererObject = record;
        if (binding->widths[i] > 0 && binding->heights[i] > 0) {
            page.width = binding->widths[i];
            page.height = binding->heights[i];
        }
        // With two entries and three pages, the pages bind entries 0, 1 and 1.
        if (binding->cursor + 1 < binding->entries.size()) ++binding->cursor;
        return;
    }
    std::vector<uint8_t> bytes;
    const std::string resolved = FileAccess_ReadSide(path.c_str());
    if (resolved.empty() || !FileAccess_ReadWhole(resolved, &bytes) || bytes.empty()) return;
    int32_t w = -1, h = -1;
    uint8_t* pixels = DecodePage(bytes, &w, &h);
    if (!pixels) return;
    auto* record = new SkeletonPageTexture;
    record->texture = GR_Texture_CreateFromRGBA(w, h, pixels);
    MemoryManager::Free(pixels);
    page.rendererObject = record;
    // The texture and the texture coordinates follow the decoded size.
    page.width = w;
    page.height = h;
}

void DisposePageTexture(skel::AtlasPage& page, void*)
{
    auto* record = static_cast<SkeletonPageTexture*>(page.rendererObject);
    if (record->texture >= 0 && !record->notOwned) GR_Texture_Free(record->texture);
    delete record;
    page.rendererObject = nullptr;
}

// An empty file fails just as a missing one does, and `text` is written only on success.
bool ReadText(const std::string& name, std::string* text)
{
    std::vector<uint8_t> bytes;
    const std::string path = FileAccess_ReadSide(name.c_str());
    if (path.empty() || !FileAccess_ReadWhole(path, &bytes) || bytes.empty()) return false;
    text->assign(bytes.begin(), bytes.end());
    return true;
}

// A job-manager worker: only this task touches the job until it publishes
// state 2 (or 13).
void ParseTask(void* user)
{
    auto* job = static_cast<AsyncImageJob*>(user);
    const std::string& folder = job->skeletonFolder;
    std::string atlas, json;
    if (!ReadText(folder + job->skeletonBase + ".atlas", &atlas) ||
        !ReadText(folder + job->skeletonBase + ".json", &json)) {
        job->state = 13;
        return;
    }
    auto* skeleton = CSkeletonSprite::CreateFromTextsForJob(json, atlas, folder, job);
    if (!skeleton->IsLoaded()) {
        DebugConsole.Output("Error: %s\n", skeleton->LastError().c_str());
        delete skeleton;
        // The atlas may have been read before the JSON failed, so page paths can already be
        // recorded. They are dropped along with the skeleton they were meant for.
        job->pageFiles.clear();
        job->state = 13;
        return;
    }
    // The result is stored before the state that announces it; the other way round, state 2 could
    // be seen with no skeleton in the job.
    job->skeleton = skeleton;
    job->state = 2;
}

void AddString(CDS_List* list, const std::string& text)
{
    RValue value = RValue_Undefined();
    RValue_InitString(&value, text.c_str());
    list->Add(&value);
    RValue_ReleaseRefs(&value);
}

}  // namespace

CSkeletonSprite::~CSkeletonSprite()
{
    // The data points into the atlas: it goes first.
    m_data.reset();
    m_atlas.reset();
}

// The atlas comes first because the skeleton data is read against it and keeps pointing into it.
// On false, m_error holds the reader's message. A JSON failure leaves m_atlas in place, which
// LoadFromFiles uses for its console lines and the destructor releases.
bool CSkeletonSprite::Build(const char* json, uint64_t jsonLength, const char* atlas, uint64_t atlasLength,
                            const std::string& folder, SkeletonPageBinding* binding)
{
    std::string error;
    m_atlas = skel::Atlas_Read(atlas, atlasLength, folder, CreatePageTexture, binding, &error);
    if (!m_atlas) {
        m_error = error;
        return false;
    }
    m_atlas->dispose = DisposePageTexture;
    // One premultiplied page is enough to set the flag for the whole sprite.
    for (const skel::AtlasPage& page : m_atlas->pages)
        if (page.premultiplied) m_premultiplied = true;
    m_data = skel::SkeletonData_ReadJson(json, jsonLength, *m_atlas, &error);
    if (!m_data) {
        m_error = error;
        return false;
    }
    return true;
}

// `texts` holds the JSON bytes directly followed by the atlas bytes, both scrambled. An object is
// returned even when the build fails, so the caller has to ask IsLoaded instead of testing for
// null.
CSkeletonSprite* CSkeletonSprite::CreateFromData(const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength,
                                                 int32_t width, int32_t height, const CSprite& sprite)
{
    auto* skeleton = new CSkeletonSprite;
    SkeletonPageBinding binding;
    // The single page of an old block binds the first frame entry.
    if (!sprite.frames.empty() && sprite.frames[0]) {
        binding.entries.push_back(sprite.frames[0]);
        binding.widths.push_back(width);
        binding.heights.push_back(height);
    }
    // Unscrambling works in place, so it is done on these copies and the caller's block stays
    // unchanged.
    skeleton->m_jsonText.assign(reinterpret_cast<const char*>(texts), jsonLength);
    skeleton->m_atlasText.assign(reinterpret_cast<const char*>(texts) + jsonLength, atlasLength);
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(skeleton->m_jsonText.data()), jsonLength);
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(skeleton->m_atlasText.data()), atlasLength);
    // With no entries, CreatePageTexture would fall through to its file branch and look for page
    // images on disk, so the build stops before that.
    if (binding.entries.empty()) {
        skeleton->m_error = "the skeleton's page has no texture-page entry";
        return skeleton;
    }
    skeleton->Build(skeleton->m_jsonText.data(), jsonLength, skeleton->m_atlasText.data(), atlasLength, "", &binding);
    return skeleton;
}

CSkeletonSprite* CSkeletonSprite::CreateFromDataPages(const uint8_t* texts, uint32_t jsonLength,
                                                      uint32_t atlasLength, const uint8_t* pageRecords,
                                                      uint32_t pageCount, const CSprite& sprite)
{
    auto* skeleton = new CSkeletonSprite;
    SkeletonPageBinding binding;
    // Page i binds frame entry i; never past the frame list.
    const uint32_t bound = std::min<uint32_t>(pageCount, uint32_t(sprite.frames.size()));
    for (uint32_t i = 0; i < bound; ++i) {
        // A missing frame ends the binding and is not skipped, since skipping would shift later
        // entries onto the wrong pages. If frames 0 and 1 exist and 2 does not, page 2 and those
        // after it share entry 1.
        if (!sprite.frames[i]) break;
        int32_t w, h;
        // Each page record is 12 bytes, with the width at 0 and the height at 4; the last 4 bytes
        // are not read here. Record 2 starts at byte 24. The copy by memcpy puts no alignment
        // demand on the block.
        std::memcpy(&w, pageRecords + 12 * uint64_t(i), 4);
        std::memcpy(&h, pageRecords + 12 * uint64_t(i) + 4, 4);
        binding.entries.push_back(sprite.frames[i]);
        binding.widths.push_back(w);
        binding.heights.push_back(h);
    }
    skeleton->m_jsonText.assign(reinterpret_cast<const char*>(texts), jsonLength);
    skeleton->m_atlasText.assign(reinterpret_cast<const char*>(texts) + jsonLength, atlasLength);
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(skeleton->m_jsonText.data()), jsonLength);
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(skeleton->m_atlasText.data()), atlasLength);
    if (binding.entries.empty()) {
        skeleton->m_error = "the skeleton's pages have no texture-page entries";
        return skeleton;
    }
    skeleton->Build(skeleton->m_jsonText.data(), jsonLength, skeleton->m_atlasText.data(), atlasLength, "", &binding);
    return skeleton;
}

// The folder keeps its trailing separator, so callers can append a file name directly; it is empty
// when the path has no separator.
void CSkeletonSprite::SplitPath(const std::string& path, std::string* folder, std::string* base)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // Only a dot after the last separator starts an extension. "data/hero.v2.json" gives "data/"
    // and "hero.v2", while in "a.b/hero" the dot at 1 lies before the name's start at 4, so the
    // base is "hero".
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < start) dot = path.size();
    *folder = path.substr(0, start);
    *base = path.substr(start, dot - start);
}

// Takes plain texts, without unscrambling. The null binding sends the pages through the file
// branch of CreatePageTexture, so their images are read and their textures made before this
// returns. As with the other creators, a failed build still returns an object.
CSkeletonSprite* CSkeletonSprite::CreateFromTexts(const std::string& json, const std::string& atlas,
                                                  const std::string& folder)
{
    auto* skeleton = new CSkeletonSprite;
    skeleton->m_jsonText = json;
    skeleton->m_atlasText = atlas;
    skeleton->Build(skeleton->m_jsonText.data(), json.size(), skeleton->m_atlasText.data(), atlas.size(), folder,
                    nullptr);
    return skeleton;
}

CSkeletonSprite* CSkeletonSprite::CreateFromTextsForJob(const std::string& json, const std::string& atlas,
                                                        const std::string& folder, AsyncImageJob* job)
{
    auto* skeleton = new CSkeletonSprite;
    skeleton->m_jsonText = json;
    skeleton->m_atlasText = atlas;
    // With the job set, CreatePageTexture only records paths, so no texture is made on the worker.
    // The pages stay without records until CompleteAsyncPages runs.
    SkeletonPageBinding binding;
    binding.job = job;
    skeleton->Build(skeleton->m_jsonText.data(), json.size(), skeleton->m_atlasText.data(), atlas.size(), folder,
                    &binding);
    return skeleton;
}

bool CSkeletonSprite::StartAsyncLoad(AsyncImageJob* job, const std::string& path)
{
    if (!job) return false;
    // The folder and base must be in the job before it is queued, because ParseTask may start at
    // once and reads them. False means that there was no job or that it could not be queued.
    SplitPath(path, &job->skeletonFolder, &job->skeletonBase);
    return JobManager::AddJob(ParseTask, job, -1, nullptr, 0, false) >= 0;
}

void CSkeletonSprite::CompleteAsyncPages(AsyncImageJob* job)
{
    if (!m_atlas) return;
    // CreatePageTexture pushed one path per page in reading order, so index i means the same page
    // in the atlas and in the job's lists. The smaller count bounds the loop should the two
    // differ.
    const size_t pages = std::min(m_atlas->pages.size(), job->pageFiles.size());
    for (size_t i = 0; i < pages; ++i) {
        skel::AtlasPage& page = m_atlas->pages[i];
        // A page that already has a record keeps it, so a repeated call neither replaces nor leaks
        // one.
        if (page.rendererObject) continue;
        auto* record = new SkeletonPageTexture;
        if (i < job->pixels.size() && job->pixels[i]) {
            record->texture = GR_Texture_CreateFromRGBA(job->widths[i], job->heights[i], job->pixels[i]);
            page.width = job->widths[i];
            page.height = job->heights[i];
            // Clearing the pointer after the free keeps the job from holding a buffer that is
            // gone.
            MemoryManager::Free(job->pixels[i]);
            job->pixels[i] = nullptr;
        } else if (i < job->pageData.size() && job->pageData[i]) {
            // Not decoded here (no upload asked): the texture decodes the
            // file when first used.
            record->texture = GR_Texture_CreateFromImageFile(job->pageData[i], int64_t(job->pageSizes[i]));
        }
        page.rendererObject = record;
    }
    // Coordinates are fractions of the page size, which the loop may have changed: x = 256 is 0.25
    // of a page 1024 wide but 0.5 of one 512 wide. The atlas goes first, then the skeleton data
    // that was built from it.
    m_atlas->UpdateUVs();
    if (m_data) skel::SkeletonData_RefreshUVs(*m_data);
}

CSkeletonSprite* CSkeletonSprite::LoadFromFiles(const std::string& path)
{
    std::string folder, base;
    SplitPath(path, &folder, &base);
    std::vector<uint8_t> atlasBytes, jsonBytes;
    // The extension of `path` is dropped, so naming either file, or just the base, finds the same
    // pair. Both must be readable, or the answer is null.
    const std::string atlasPath = FileAccess_ReadSide((folder + base + ".atlas").c_str());
    const std::string jsonPath = FileAccess_ReadSide((folder + base + ".json").c_str());
    if (atlasPath.empty() || jsonPath.empty() || !FileAccess_ReadWhole(atlasPath, &atlasBytes) ||
        !FileAccess_ReadWhole(jsonPath, &jsonBytes))
        return nullptr;
    // Page images are read beside the atlas that was found.
    std::string pageFolder, unused;
    SplitPath(atlasPath, &pageFolder, &unused);
    CSkeletonSprite* skeleton = CreateFromTexts(std::string(jsonBytes.begin(), jsonBytes.end()),
                                                std::string(atlasBytes.begin(), atlasBytes.end()), pageFolder);
    // These lines come before the IsLoaded test on purpose of order: when only the JSON is bad,
    // the atlas is still there and its first region and page are printed ahead of the error.
    if (const skel::Atlas* atlas = skeleton->m_atlas.get()) {
        if (!atlas->regions.empty()) {
            const skel::AtlasRegion& r = atlas->regions[0];
            DebugConsole.Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
        }
        if (!atlas->pages.empty()) {
            const skel::AtlasPage& p = atlas->pages[0];
            DebugConsole.Output("First page name: %s, size: %d, %d\n", p.name.c_str(), p.width, p.height);
        }
    }
    if (!skeleton->IsLoaded()) {
        DebugConsole.Output("Error: %s\n", skeleton->m_error.c_str());
        delete skeleton;
        return nullptr;
    }
    if (const skel::Skin* skin = skeleton->m_data->defaultSkin)
        DebugConsole.Output("Default skin name: %s\n", skin->name.c_str());
    return skeleton;
}

int32_t CSkeletonSprite::GetAtlasPageCount() const { return m_atlas ? int32_t(m_atlas->pages.size()) : 0; }

// An index out of range falls back to page 0: with two pages, both -5 and 7 answer for page 0. The
// answer is -1 without an atlas, without pages, or when the page has no record. A bound entry's
// texture page takes precedence over the record's own texture.
int32_t CSkeletonSprite::GetAtlasPageTexture(int32_t n) const
{
    if (!m_atlas || m_atlas->pages.empty()) return -1;
    if (n <= 0 || size_t(n) >= m_atlas->pages.size()) n = 0;
    const auto* record = static_cast<const SkeletonPageTexture*>(m_atlas->pages[size_t(n)].rendererObject);
    if (!record) return -1;
    return record->entry ? record->entry->texturePage : record->texture;
}

// This and the listings below append in the data's order without clearing the list first, and do
// nothing when the list or the skeleton data is missing.
void CSkeletonSprite::ListAnimations(CDS_List* list) const
{
    if (!list || !m_data) return;
    for (const skel::Animation& a : m_data->animations) AddString(list, a.name);
}

void CSkeletonSprite::ListSkins(CDS_List* list) const
{
    if (!list || !m_data) return;
    for (const auto& s : m_data->skins) AddString(list, s->name);
}

void CSkeletonSprite::ListBones(CDS_List* list) const
{
    if (!list || !m_data) return;
    for (const skel::BoneData& b : m_data->bones) AddString(list, b.name);
}

void CSkeletonSprite::ListSlots(CDS_List* list) const
{
    if (!list || !m_data) return;
    for (const skel::SlotData& s : m_data->slots) AddString(list, s.name);
}

void CSkeletonSprite::ListSlotData(CDS_List* list) const
{
    if (!list || !m_data) return;
    for (const skel::SlotData& s : m_data->slots) {
        const std::string& bone = m_data->bones[size_t(s.bone)].name;
        // Each slot gets a new map on each call, and the list receives only its index, as a real.
        // A slot with no attachment in its setup data reports "(none)", not an empty text.
        const int32_t map = CreateDsMap(3, "name", 0.0, s.name.c_str(), "bone", 0.0, bone.c_str(), "attachment", 0.0,
                                        s.attachment.empty() ? "(none)" : s.attachment.c_str());
        RValue value = RValue_Undefined();
        value.InitReal(double(map));
        list->Add(&value);
    }
}

std::vector<std::string> CSkeletonSprite::GetSlotAttachmentNames(const std::string& slot) const
{
    std::vector<std::string> names;
    if (!m_data) return names;
    const int32_t index = m_data->FindSlot(slot);
    if (index < 0) return names;
    // Entries are gathered over all skins, so a name that several skins hold for this slot turns
    // up more than once.
    for (const auto& skin : m_data->skins)
        for (const skel::Skin::Entry& e : skin->entries)
            if (e.slot == index) names.push_back(e.name);
    // std::unique drops only neighbouring repeats, so the sort has to come first. "sword", "axe",
    // "sword" becomes "axe", "sword"; the skins' own order is lost.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool CSkeletonSprite::ComputeSize(int32_t* width, int32_t* height) const
{
    if (!m_data) return false;
    skel::Skeleton pose(*m_data);
    // Measures the setup pose with whatever skin the skeleton holds at that moment. The outputs
    // are written only when there are bounds, so they stay untouched if ComputeSize answers false.
    // Adding 0.5 before the cut rounds to the nearest whole: an extent of 10.6 gives 11.
    auto measure = [&]() {
        pose.SetToSetupPose();
        pose.UpdateWorldTransform();
        const skel::Bounds b = pose.AttachmentBounds();
        if (!b.any) return false;
        *width = int32_t(b.maxX - b.minX + 0.5f);
        *height = int32_t(b.maxY - b.minY + 0.5f);
        return true;
    };
    if (measure()) return true;
    // The attachments may exist only in named skins, leaving the first attempt with nothing to
    // measure. The skins are then tried in order and the first with bounds decides the size; it is
    // not the largest of them.
    for (const auto& skin : m_data->skins) {
        // Cleared so that each SetSkin starts from no skin and not from the one tried before.
        pose.skin = nullptr;
        pose.SetSkin(skin.get());
        if (measure()) return true;
    }
    return false;
}

// In seconds, and 0 when there is no data or no animation.
float CSkeletonSprite::FirstAnimationDuration() const
{
    return m_data && !m_data->animations.empty() ? m_data->animations[0].duration : 0;
}

double Sprite_SkeletonSecondsPerFrame(const CSprite* sprite)
{
    // The game rate: game_get_speed's frames per second.
    double fps = FrameTimer::GetFPS();
    // A speed in frames per game frame is relative to the game's rate, so that rate stays;
    // otherwise the sprite's own speed is the rate.
    if (sprite && sprite->playbackSpeedType != SPRITE_SPEED_FRAMES_PER_GAME_FRAME) fps = sprite->playbackSpeed;
    // A rate that is zero, negative, infinite or not a number gives 0, which callers must check
    // before dividing by it. A rate of 50 gives 0.02.
    return fps > 0 && std::isfinite(fps) ? 1.0 / fps : 0.0;
}

// Answers 1 when the sprite has no skeleton data, but 0 when the data has no animations or there
// is no usable rate. Only the first animation is counted.
int32_t Sprite_SkeletonFrameCount(const CSprite* sprite)
{
    const CSkeletonSprite* skeleton = Sprite_Skeleton(sprite);
    if (!skeleton || !skeleton->Data()) return 1;
    if (skeleton->Data()->animations.empty()) return 0;
    const double perFrame = Sprite_SkeletonSecondsPerFrame(sprite);
    if (perFrame <= 0) return 0;
    const double frames = double(skeleton->FirstAnimationDuration()) / perFrame;
    // The fraction is cut off: 1.26 s at 30 frames per second is 37.8 frames and answers 37, and
    // an animation shorter than one frame answers 0. The clamp comes before the cast because
    // converting a double beyond the range of int32_t is undefined.
    return frames >= 2147483647.0 ? INT32_MAX : int32_t(frames);
}

CSkeletonSprite* Sprite_Skeleton(const CSprite* sprite)
{
    // The kind is tested before the pointer is read, so `skeleton` counts only for skeleton
    // sprites. A null sprite is accepted and answers null.
    return sprite && sprite->kind == SPRITE_KIND_SKELETON ? sprite->skeleton : nullptr;
}
