// The tag store (Asset_Tags.h).
#include "data/Asset_Tags.h"

#include <cstring>
#include <memory>

#include "data/Asset_Lookup.h"
#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "script/CHashMap.h"
#include "script/RefString.h"

namespace {

constexpr int32_t kMapCapacity = 128;
constexpr size_t kListStart = 256;

// Frees only the array of pointers; the texts it points to belong to the loaded file or to the
// store's copies.
void FreeEntry(int32_t*, CHashMap<int32_t, AssetTagEntry>::Entry* entry)
{
    MemoryManager::Free(entry->value.tags);
    entry->value.tags = nullptr;
}

// Every pointer in an asset's tag array is one held in names, so two tags are equal exactly when
// their pointers are. Anything that writes to such an array must intern the text first.
struct TagStore {
    // Tag text -> its interned text (the key and the value are the same
    // pointer).
    CHashMap<const char*, const char*> names{kMapCapacity};
    CHashMap<int32_t, AssetTagEntry> assets{kMapCapacity, FreeEntry};
    // Copies of the tags added at run time, freed with the store.
    std::vector<char*> copies;

    TagStore() = default;
    ~TagStore()
    {
        // The entries go while the texts they point to still exist. Texts from the file are not in
        // copies and are not freed here.
        assets.Clear();
        for (char* copy : copies) MemoryManager::Free(copy);
    }
    // A copied store would free the same arrays and texts a second time.
    TagStore(const TagStore&) = delete;
    TagStore& operator=(const TagStore&) = delete;
};

std::unique_ptr<TagStore>& StoreSlot()
{
    static std::unique_ptr<TagStore> store;
    return store;
}

// Null until a load or a first added tag makes the store, and again after TagManager_Free, so
// readers must test it.
TagStore* Store() { return StoreSlot().get(); }

TagStore& StoreForWrite()
{
    if (!StoreSlot()) StoreSlot() = std::make_unique<TagStore>();
    return *StoreSlot();
}

// Turns a text from anywhere into the one pointer kept for it, or null when the tag is unknown.
const char* Interned(TagStore& store, const char* text)
{
    auto* entry = store.names.Find(text);
    return entry ? entry->value : nullptr;
}

// The interned form of a text of the file, entered when new.
const char* InternFileText(TagStore& store, const char* text)
{
    if (const char* interned = Interned(store, text)) return interned;
    // The pointer is kept without a copy, so the text must outlive the store.
    store.names.Insert(text, text);
    return text;
}

AssetTagEntry* FindEntry(int32_t index, int32_t kind)
{
    TagStore* store = Store();
    // A failed name lookup gives index -1, which the key's mask would turn into 0xFFFFFF, a
    // valid-looking index.
    if (!store || index < 0) return nullptr;
    auto* entry = store->assets.Find(TagManager_AssetKey(index, kind));
    return entry ? &entry->value : nullptr;
}

const char** NewTagArray(uint32_t count)
{
    return static_cast<const char**>(MemoryManager::Alloc(sizeof(char*) * count, __FILE__, __LINE__, false));
}

// Compares pointers, not characters, so the tag must already be interned.
bool Holds(const AssetTagEntry& entry, const char* tag)
{
    for (int32_t i = 0; i < entry.count; ++i)
        if (entry.tags[i] == tag) return true;
    return false;
}

bool HoldsAny(const AssetTagEntry& entry, const char* const* tags, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (Holds(entry, tags[i])) return true;
    return false;
}

// Layout: version, tag count, one offset word per tag name, then a counted offset list of asset
// records, each a key, a tag count and that many offset words. With 3 names in a 100-byte chunk
// the list starts at byte 20 and has 80 bytes left. When this returns false the store may be
// partly filled; the caller discards it.
bool ReadChunk(TagStore& store, const ChunkCheck& check, const uint8_t* data, uint32_t size)
{
    const uint32_t tagCount = Image_U32(data + 4);
    if (!check.Entries(data + 8, size - 8, tagCount, 4, "tag names")) return false;
    for (uint32_t i = 0; i < tagCount; ++i) {
        const char* name;
        if (!check.RequiredString(data + 8 + 4 * i, "tag name", &name)) return false;
        InternFileText(store, name);
    }
    const uint8_t* list = data + 8 + 4 * uint64_t(tagCount);
    const uint32_t left = size - 8 - 4 * tagCount;
    uint32_t assetCount;
    if (!check.OffsetList(list, left, "tagged asset", &assetCount)) return false;
    // Each tag of a well-formed file is an offset word of its own; records
    // overlapping in a crafted file could otherwise make far more tags than
    // the file holds.
    uint64_t tagsLeft = g_GameFile.formSize / 4;
    for (uint32_t a = 0; a < assetCount; ++a) {
        const uint8_t* record = check.Record(list + 4 + 4 * a, 8, "tagged asset");
        if (!record) return false;
        // The key is stored already packed, and lookups find it only if it has the form
        // TagManager_AssetKey builds.
        const int32_t key = Image_I32(record);
        const uint32_t n = Image_U32(record + 4);
        if (!check.Entries(record + 8, check.Remaining(record + 8), n, 4, "asset tags")) return false;
        if (n > tagsLeft) return check.Fail(record + 4, "more asset tags than the file can hold");
        tagsLeft -= n;
        // A record with no tags still gets a one-slot array, but its capacity is recorded as 0, so
        // a first added tag allocates anew.
        const char** tags = NewTagArray(n > 0 ? n : 1);
        AssetTagEntry entry{int32_t(n), int32_t(n), tags};
        for (uint32_t t = 0; t < n; ++t) {
            const char* name;
            if (!check.RequiredString(record + 8 + 4 * t, "asset tag", &name)) {
                // The array is not in the map yet, so nothing else would free it.
                MemoryManager::Free(tags);
                return false;
            }
            // Interned, so that the asset's tags compare equal to the
            // names however the file pools its texts.
            tags[t] = InternFileText(store, name);
        }
        // A later record with the same key replaces the earlier one.
        store.assets.Insert(key, entry);
    }
    return true;
}

}  // namespace

// Starts from an empty store, which also drops tags added at run time before the load.
bool TAGS_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    StoreSlot() = std::make_unique<TagStore>();
    const ImageView image{g_GameFile.formBase, g_GameFile.formSize};
    const ChunkCheck check{image, GameFile_Tag("TAGS")};
    if (size < 8) return check.Fail(data, "the tag table has no counts");
    const uint32_t version = Image_U32(data);
    if (version != kTagsVersion) {
        // Not a fault of the file's layout: the load goes on with no tags.
        MainConsole.Output("unknown TAGS_VERSION:%d expected:%d\n", int32_t(version), int32_t(kTagsVersion));
        return true;
    }
    if (ReadChunk(*StoreSlot(), check, data, size)) return true;
    // Names and assets read before the failure must not remain visible.
    StoreSlot() = std::make_unique<TagStore>();
    return false;
}

void TagManager_Free() { StoreSlot().reset(); }

// Kind in the top byte, index in the low 24 bits: index 5 of kind 1 gives 0x01000005. Indices up
// to 0xFFFFFF keep distinct keys.
int32_t TagManager_AssetKey(int32_t index, int32_t kind)
{
    return int32_t((uint32_t(kind) & 0xFFu) << 24 | (uint32_t(index) & 0xFFFFFFu));
}

// Rewrites the caller's array in place, packing the interned pointers at the front, and returns
// how many there are. Without add, {"red", "new", "blue"} with "new" unknown becomes red, blue and
// returns 2; slots past that count are leftovers. Repeated texts stay repeated.
int32_t TagManager_InternTags(const char** texts, int32_t count, bool add)
{
    TagStore* store = add ? &StoreForWrite() : Store();
    int32_t known = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* text = texts[i];
        if (!text || !store) continue;
        const char* interned = Interned(*store, text);
        if (!interned && add && *text) {
            // The caller's text may belong to a script string that goes away, so the store keeps
            // its own copy.
            char* copy = Code_StrDup(text);
            store->copies.push_back(copy);
            store->names.Insert(copy, copy);
            interned = copy;
        }
        if (interned) texts[known++] = interned;
    }
    return known;
}

bool TagManager_AddTags(int32_t index, int32_t kind, const char** texts, int32_t count)
{
    if (index < 0) return false;
    TagStore& store = StoreForWrite();
    const int32_t key = TagManager_AssetKey(index, kind);
    auto* found = store.assets.Find(key);
    // The entry is made before the texts are looked at, so it stays, with no tags, even when none
    // is usable.
    if (!found) found = store.assets.Insert(key, AssetTagEntry{0, 0, nullptr});
    const int32_t known = TagManager_InternTags(texts, count, true);
    // Interning may have grown the name map, never the asset map: the entry
    // pointer still holds.
    AssetTagEntry& entry = found->value;
    const int32_t before = entry.count;
    // Makes room as if no text were a duplicate: 2 tags in a full array plus 3 texts, one already
    // held, gives capacity 5 and count 4.
    if (entry.count + known > entry.capacity) {
        const int32_t capacity = entry.count + known;
        const char** grown = NewTagArray(uint32_t(capacity));
        if (entry.count > 0) std::memcpy(grown, entry.tags, sizeof(char*) * size_t(entry.count));
        MemoryManager::Free(entry.tags);
        entry.tags = grown;
        entry.capacity = capacity;
    }
    // Testing against the growing entry also drops repeats within texts.
    for (int32_t i = 0; i < known; ++i)
        if (!Holds(entry, texts[i])) entry.tags[entry.count++] = texts[i];
    return entry.count > before;
}

bool TagManager_RemoveTags(int32_t index, int32_t kind, const char** texts, int32_t count)
{
    AssetTagEntry* entry = FindEntry(index, kind);
    if (!entry) return false;
    const int32_t known = TagManager_InternTags(texts, count, false);
    bool removed = false;
    for (int32_t i = 0; i < known; ++i) {
        for (int32_t j = 0; j < entry->count; ++j) {
            if (entry->tags[j] != texts[i]) continue;
            --entry->count;
            // The last tag fills the gap, so order is not kept: removing a from a, b, c leaves c,
            // b.
            if (j != entry->count) entry->tags[j] = entry->tags[entry->count];
            removed = true;
            break;
        }
    }
    return removed;
}

// Keeps the array for later adds, and returns true for an existing entry even if it had no tags.
bool TagManager_ClearTags(int32_t index, int32_t kind)
{
    AssetTagEntry* entry = FindEntry(index, kind);
    if (!entry) return false;
    entry->count = 0;
    return true;
}

bool TagManager_HasTags(int32_t index, int32_t kind, const char** texts, int32_t count, bool all)
{
    const AssetTagEntry* entry = FindEntry(index, kind);
    if (!entry) return false;
    const int32_t known = TagManager_InternTags(texts, count, false);
    // A text that was dropped is a tag no asset holds, so not all can be present.
    if (all && known < count) return false;
    for (int32_t i = 0; i < known; ++i) {
        const bool holds = Holds(*entry, texts[i]);
        if (all && !holds) return false;
        if (!all && holds) return true;
    }
    // An empty list on an asset with an entry is therefore true for all and false for any.
    return all;
}

// Null when the asset has no entry; a cleared one gives an entry with count 0. The pointer leads
// into the store, so it must not be kept past a load or TagManager_Free.
const AssetTagEntry* TagManager_GetTags(int32_t index, int32_t kind) { return FindEntry(index, kind); }

std::vector<const char*> TagManager_GetAssetNames(const char** texts, int32_t count)
{
    std::vector<const char*> names;
    TagStore* store = Store();
    const int32_t known = TagManager_InternTags(texts, count, false);
    if (!store || known == 0) return names;
    names.reserve(kListStart);
    for (const auto& slot : store->assets) {
        if (!HoldsAny(slot.value, texts, known)) continue;
        const uint32_t key = uint32_t(slot.key);
        // Splits the key back into index and kind; a tagged asset whose table has no name for it
        // is left out.
        if (const char* name = Asset_GetName(int32_t(key & 0xFFFFFFu), int32_t(key >> 24)))
            names.push_back(name);
    }
    return names;
}

// Kind -1 takes every kind, and the ids carry no kind: object 5 and sprite 5 both give 5. Unlike
// the names, ids are not checked against the asset tables.
std::vector<int32_t> TagManager_GetAssetIds(const char** texts, int32_t kind, int32_t count)
{
    std::vector<int32_t> ids;
    TagStore* store = Store();
    const int32_t known = TagManager_InternTags(texts, count, false);
    if (!store || known == 0) return ids;
    ids.reserve(kListStart);
    for (const auto& slot : store->assets) {
        const uint32_t key = uint32_t(slot.key);
        if (kind != -1 && int32_t(key >> 24) != (kind & 0xFF)) continue;
        if (HoldsAny(slot.value, texts, known)) ids.push_back(int32_t(key & 0xFFFFFFu));
    }
    return ids;
}
