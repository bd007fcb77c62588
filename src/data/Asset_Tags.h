// The tag store (TagManager): tag names, and per asset an ordered list of
// distinct tags, read from the "TAGS" chunk and changed at run time by the
// asset-tag builtins.
//
// A tag is identified by its interned text: the one pointer the tag-name
// map holds for that text (a text of the game file's image, or a copy in
// runner memory for a tag added at run time), so two equal tags always
// share one pointer and tags are compared by pointer.
//
// An asset is keyed (kind << 24) | (index & 0xFFFFFF), kind in 8 bits (the
// asset kinds of Asset_Lookup.h); an index below 0 names no asset.
//
// The maps are made by TAGS_Load, or empty by the first run-time add in a
// game without the chunk; until then every query finds nothing. Pointers
// handed out (entries, interned texts) stay valid until the store is next
// changed or freed. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

struct AssetTagEntry {
    int32_t count;
    int32_t capacity;
    const char** tags;  // capacity slots, count used, insertion order
};

constexpr uint32_t kTagsVersion = 1;

// "TAGS": {version, tag count T, T tag names, asset count A, A offsets of
// {asset key, tag count n, n tag names}}. A version other than 1 prints
// "unknown TAGS_VERSION:%d expected:%d" and leaves the store empty (the
// load goes on). False, with a refusal, for a chunk that does not fit.
bool TAGS_Load(uint8_t* data, uint32_t size, uint8_t* base);
// Forgets the store (shutdown, tests).
void TagManager_Free();

int32_t TagManager_AssetKey(int32_t index, int32_t kind);
// Rewrites texts[0 .. m) in place with the interned pointers of the texts
// the store knows, in list order, and returns m. With add, unknown
// non-empty texts are copied and added first; empty texts are dropped.
int32_t TagManager_InternTags(const char** texts, int32_t count, bool add);
// True when at least one tag was added (the asset gets an entry if it had
// none). The texts are interned in place.
bool TagManager_AddTags(int32_t index, int32_t kind, const char** texts, int32_t count);
// True when at least one tag was removed; a removed tag's place is taken by
// the entry's last tag.
bool TagManager_RemoveTags(int32_t index, int32_t kind, const char** texts, int32_t count);
// True when the asset had an entry, which is emptied.
bool TagManager_ClearTags(int32_t index, int32_t kind);
// all: the asset has every listed tag (an unknown tag makes it false);
// else at least one. False for an asset without an entry.
bool TagManager_HasTags(int32_t index, int32_t kind, const char** texts, int32_t count, bool all);
// The asset's entry, or null.
const AssetTagEntry* TagManager_GetTags(int32_t index, int32_t kind);
// The names (Asset_GetName) of the assets that still exist and carry at
// least one listed tag, each once, in the store's order.
std::vector<const char*> TagManager_GetAssetNames(const char** texts, int32_t count);
// The indices of the assets of that kind (-1: any kind) that carry at
// least one listed tag, each once, in the store's order.
std::vector<int32_t> TagManager_GetAssetIds(const char** texts, int32_t kind, int32_t count);
