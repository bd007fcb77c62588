// ds_map: the hash map of script values that scripts use through the
// ds_map_* builtins and that carries every asynchronous result.
//
// Layout: a fixed array of buckets (256 unless asked otherwise), never
// resized; each bucket is a chain of nodes in insertion order. A node holds
// the key's 32-bit hash and the entry (key and value slots). Iteration runs
// over the buckets in order and each chain from its first node, so the order
// depends on the bucket count and on insertion, and a delete or an
// overwrite leaves the order of the others unchanged.
//
// Key identity: a key matches when its hash equals the node's and the
// values compare equal within g_DsPrecision. Numbers of every integer kind
// hash as the real they convert to, so int32, int64 and real 1 are one key;
// two reals within the precision but with other bits are two keys.
//
// Large maps also keep a lookup index beside the buckets (open addressing
// over the node hashes). It only finds nodes faster: when more than one
// node could match a key, the lookup falls back to the chain walk, so it
// changes no answer and no order. A map read from the plain-text form, which
// may hold repeated keys, keeps no index.
//
// Threads: main thread, apart from CreateDsMap, which builds its map
// privately and takes "DsMutex" only to store it in the table.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "ds/DS_Value.h"

struct DsMapEntry {
    RValue key;
    RValue value;
};

struct DsMapNode {
    DsMapNode* prev;
    DsMapNode* next;
    uint32_t hash;
    DsMapEntry entry;
};

class CDS_Map final : public DS_Container {
public:
    explicit CDS_Map(int32_t buckets = 256);
    ~CDS_Map() override;

    static uint32_t KeyHash(const RValue* key);

    DsMapEntry* Find(const RValue* key);
    bool Exists(const RValue* key) { return Find(key) != nullptr; }
    // False and no change when the key is there.
    bool Add(const RValue* key, const RValue* value);
    // Adds or overwrites; out (may be null) takes the previous value, or the
    // new one when the key was absent. Key kinds that maps refuse raise
    // "Illegal key type for ds_map" (and the store goes on).
    void Set(const RValue* key, const RValue* value, RValue* out);
    // True when the key was there and was overwritten; else added, false.
    bool Replace(const RValue* key, const RValue* value);
    void Delete(const RValue* key);
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    int32_t BucketCount() const { return m_mask + 1; }

    // Key slots in iteration order, or null.
    const RValue* FindFirst() const;
    const RValue* FindLast() const;
    const RValue* FindNext(const RValue* key) const;
    const RValue* FindPrevious(const RValue* key) const;

    // Removes every entry, destroying the maps and lists its marks name;
    // detaches the proxy. Holds "DsMutex".
    void Clear();
    // A shallow copy of source, in this map's bucket order.
    void Assign(const CDS_Map* source);
    // Add of a string key and a string (when given) or real value.
    bool AddNamed(const char* key, double real, const char* string);
    // Appends an entry without a key search (the plain-text form).
    void InsertUnchecked(const RValue* key, const RValue* value);

    // Visits every entry in iteration order.
    template <class F>
    void ForEach(F&& visit) const
    {
        for (int32_t b = 0; b <= m_mask; ++b) {
            for (DsMapNode* n = m_buckets[b].first; n; n = n->next) visit(n->entry);
        }
    }

    // The text form (DS_Text.cpp): a new tracked text / fill from a text.
    char* Write() const;
    bool Read(const char* text);

    void MarkValues(VXObjectBase* referrer) override;

    // True while the map is being cleared: nested destruction skips it.
    bool busy = false;

private:
    struct Bucket {
        DsMapNode* first;
        DsMapNode* last;
    };
    DsMapNode* Lookup(const RValue* key, uint32_t hash) const;
    DsMapNode* ChainLookup(const RValue* key, uint32_t hash) const;
    DsMapNode* Insert(uint32_t hash, const RValue* key, const RValue* value);
    void FreeNodes();
    void IndexInsert(DsMapNode* node);
    void IndexRemove(DsMapNode* node);
    void IndexRebuild(int32_t capacity);
    void IndexDrop();

    Bucket* m_buckets;
    int32_t m_mask;
    int32_t m_count = 0;
    struct IndexSlot {
        uint32_t hash;    // the node's, so a probe skips other keys unread
        DsMapNode* node;  // null: empty
    };
    IndexSlot* m_index = nullptr;  // null below the threshold
    int32_t m_indexMask = 0;
    int32_t m_indexShift = 0;
    bool m_noIndex = false;          // repeated keys possible
};

// Builds a new map from `count` triples (key text, real, string text or
// null) and stores it in the map table; any thread. Returns the index.
int32_t CreateDsMap(int32_t count, ...);
int32_t CreateDsMapV(int32_t count, va_list triples);
// The adders of asynchronous producers: false for a missing key text or a
// dead index, else true (also when the key was there and nothing changed).
bool DsMap_AddRealThreadSafe(int32_t index, const char* key, double value);
bool DsMap_AddBoolThreadSafe(int32_t index, const char* key, bool value);

// Destroys the nested container a marked value names, unless it is already
// being cleared or destroyed (so a cycle of marks destroys each once).
void DsNested_Destroy(const RValue* value);
