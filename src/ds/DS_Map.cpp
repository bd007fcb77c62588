// ds_map (DS_Map.h).
#include "ds/DS_Map.h"

#include <cstdarg>
#include <cstring>

#include "ds/DS_List.h"
#include "ds/DS_Table.h"
#include "host/Crc32.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/GC_Barrier.h"
#include "script/RefString.h"

namespace {

// The index is built once a map holds more than this many entries per
// bucket on average (and at least kIndexMinimum): below that a chain walk
// is as short as a probe.
constexpr int32_t kIndexPerBucket = 2;
// Both limits must be passed: with up to 16 buckets the 33rd entry triggers the build, with 64
// buckets the 129th.
constexpr int32_t kIndexMinimum = 32;

// Hashes the raw bits, so two reals that compare equal within a tolerance but differ in bits
// normally get different hashes and count as different keys for Lookup.
uint32_t HashBytes(const void* bytes) { return Crc32_Buffer(bytes, 8); }

// Stored key against a looked-up key of the same hash. Two strings, the
// common case, compare by their bytes here; everything else by the
// container comparison.
bool KeyEquals(const RValue* stored, const RValue* key)
{
    if (stored->kind == VALUE_STRING && key->kind == VALUE_STRING && stored->str && key->str) {
        // The same string object needs no byte comparison. A string without text falls through to
        // the container comparison.
        if (stored->str == key->str) return true;
        const char* a = stored->str->text;
        const char* b = key->str->text;
        if (a && b) return std::strcmp(a, b) == 0;
    }
    return DsValue_Compare(stored, key) == 0;
}

bool KeyMatches(const DsMapNode* node, const RValue* key, uint32_t hash)
{
    // The stored hash is checked first, so the costlier key comparison runs only for likely
    // matches.
    return node->hash == hash && KeyEquals(&node->entry.key, key);
}

// A key as FindNext and FindPrevious compare it: marks stripped.
bool KeyEqualsStored(const RValue* key, const RValue* stored)
{
    RValue bare = *stored;
    bare.kind &= kValueKindMask;
    return DsValue_Compare(key, &bare) == 0;
}

// Takes the top bits of the product, while buckets use the low bits of the hash. With 128 slots
// the shift is 25, giving homes 0 to 127.
int32_t IndexHome(uint32_t hash, int32_t shift) { return int32_t((hash * 0x9E3779B1u) >> shift); }

}  // namespace

CDS_Map::CDS_Map(int32_t buckets) : DS_Container(DS_KIND_MAP)
{
    if (buckets < 1) buckets = 1;
    if (buckets > kDsMapMaxBuckets) buckets = kDsMapMaxBuckets;
    m_buckets = static_cast<Bucket*>(MemAlloc(uint64_t(buckets) * sizeof(Bucket), true));
    // Used as a bit mask on the hash, so each bucket can be reached only if the count is a power
    // of two.
    m_mask = buckets - 1;
}

CDS_Map::~CDS_Map()
{
    // Clear destroys the nested containers and frees the nodes; the bucket array must outlive it
    // because Clear walks it.
    Clear();
    MemoryManager::Free(m_buckets);
}

// Must give equal keys of different number kinds the same hash, or Lookup would never get to
// compare them.
uint32_t CDS_Map::KeyHash(const RValue* key)
{
    switch (key->Kind()) {
    case VALUE_REAL: return HashBytes(&key->val);
    case VALUE_STRING: return key->str ? Crc32_String(key->str->text) : 0xFFFFFFFFu;
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR: return HashBytes(&key->v64);
    case VALUE_UNDEFINED:
    case VALUE_UNSET: return 0;
    default: {
        RValue bare = *key;
        bare.kind &= kValueKindMask;
        // Kinds not listed above are hashed as reals, so such a key holding 5 lands with real 5.0.
        const double d = RValue_ToReal(&bare);
        return HashBytes(&d);
    }
    }
}

// New nodes join at the tail, so the first match is the oldest one in the chain.
DsMapNode* CDS_Map::ChainLookup(const RValue* key, uint32_t hash) const
{
    for (DsMapNode* n = m_buckets[hash & uint32_t(m_mask)].first; n; n = n->next) {
        if (KeyMatches(n, key, hash)) return n;
    }
    return nullptr;
}

DsMapNode* CDS_Map::Lookup(const RValue* key, uint32_t hash) const
{
    if (!m_index) return ChainLookup(key, hash);
    DsMapNode* found = nullptr;
    int matches = 0;
    for (int32_t i = IndexHome(hash, m_indexShift);; i = (i + 1) & m_indexMask) {
        const IndexSlot& slot = m_index[i];
        // An empty slot ends the run of probes. There is always one, because the index is kept at
        // most half full. The loop does not stop at the first match, as it has to notice a second.
        if (!slot.node) break;
        if (slot.hash == hash && KeyEquals(&slot.node->entry.key, key)) {
            found = slot.node;
            ++matches;
        }
    }
    // Two nodes that both match (keys within the precision of each other
    // with one hash): the first in chain order is the answer.
    return matches > 1 ? ChainLookup(key, hash) : found;
}

// The result points into the node, so it is good only until that entry is deleted or the map is
// emptied.
DsMapEntry* CDS_Map::Find(const RValue* key)
{
    DsMapNode* n = Lookup(key, KeyHash(key));
    return n ? &n->entry : nullptr;
}

// Does not look for an existing key; Add, Set and Replace do that first. Appending at the bucket's
// tail makes chain order insertion order, which the Find walks and ChainLookup depend on.
DsMapNode* CDS_Map::Insert(uint32_t hash, const RValue* key, const RValue* value)
{
    const bool relevant = DsValue_IsCollectorKind(key) || DsValue_IsCollectorKind(value);
    if (relevant) EnsureProxy();
    DsRootScope scope(relevant ? Proxy() : nullptr);
    auto* node = static_cast<DsMapNode*>(MemAlloc(sizeof(DsMapNode), true));
    node->hash = hash;
    // Both fields become valid undefined values before DsValue_Store, which replaces what its
    // target holds.
    node->entry.key = RValue_Undefined();
    node->entry.value = RValue_Undefined();
    DsValue_Store(&node->entry.key, key);
    DsValue_Store(&node->entry.value, value);
    Bucket& bucket = m_buckets[hash & uint32_t(m_mask)];
    node->prev = bucket.last;
    node->next = nullptr;
    if (bucket.last) bucket.last->next = node;
    else bucket.first = node;
    bucket.last = node;
    ++m_count;
    if (m_index) {
        // The rebuild reads the old index, which does not hold the node yet.
        if (int64_t(m_count) * 2 > int64_t(m_indexMask) + 1) IndexRebuild((m_indexMask + 1) * 2);
        // The rebuild may have failed and left no index, hence the second test. With 128 slots the
        // 65th entry forces the step to 256.
        if (m_index) IndexInsert(node);
    } else if (!m_noIndex && m_count > kIndexMinimum && m_count > kIndexPerBucket * (m_mask + 1)) {
        // Starts at 128 slots, or more if the count needs it: 129 entries give 512. This first
        // build reads the chains, which already hold the new node, so it is not inserted
        // separately.
        IndexRebuild(1 << 7);
    }
    return node;
}

// An existing key is left untouched, value included, and the result is false.
bool CDS_Map::Add(const RValue* key, const RValue* value)
{
    const uint32_t hash = KeyHash(key);
    if (Lookup(key, hash)) return false;
    Insert(hash, key, value);
    return true;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* out)
{
    const uint32_t k = key->Kind();
    if (k == VALUE_VEC3 || k == VALUE_VEC4 || k == VALUE_VEC44 || k == VALUE_ACCESSOR || k == VALUE_NULL ||
        k == VALUE_ITERATOR || k > VALUE_REF) {
        Error_Raise("Illegal key type for ds_map");
    }
    const uint32_t hash = KeyHash(key);
    DsMapNode* node = Lookup(key, hash);
    if (!node) {
        // For a new key, out receives the value being stored; for an existing key, further down,
        // it receives the value being replaced.
        if (out) DsValue_Store(out, value);
        Insert(hash, key, value);
        return;
    }
    if (out) DsValue_Store(out, &node->entry.value);
    const bool relevant = DsValue_IsCollectorKind(key) || DsValue_IsCollectorKind(value);
    if (relevant) EnsureProxy();
    DsRootScope scope(relevant ? Proxy() : nullptr);
    // The key is rewritten too. The node's hash and bucket stay right, because Lookup only matches
    // keys with the same hash.
    DsValue_Store(&node->entry.key, key);
    DsValue_Store(&node->entry.value, value);
}

// Adds the entry when the key is missing, so false means inserted, not failed. An existing entry
// keeps its stored key.
bool CDS_Map::Replace(const RValue* key, const RValue* value)
{
    const uint32_t hash = KeyHash(key);
    DsMapNode* node = Lookup(key, hash);
    if (!node) {
        Insert(hash, key, value);
        return false;
    }
    Store(&node->entry.value, value);
    return true;
}

void CDS_Map::Delete(const RValue* key)
{
    const uint32_t hash = KeyHash(key);
    DsMapNode* node = Lookup(key, hash);
    if (!node) return;
    // The index finds its slot through the node's hash and address, so this comes before the node
    // is freed.
    if (m_index) IndexRemove(node);
    Bucket& bucket = m_buckets[hash & uint32_t(m_mask)];
    // A node without a predecessor is the bucket's first, and one without a successor its last;
    // those ends are moved instead of a neighbour's link.
    if (node->prev) node->prev->next = node->next;
    else bucket.first = node->next;
    if (node->next) node->next->prev = node->prev;
    else bucket.last = node->prev;
    --m_count;
    DsValue_Clear(&node->entry.key);
    DsValue_Clear(&node->entry.value);
    MemoryManager::Free(node);
}

// Order here means bucket by bucket, then insertion order within a bucket; keys are not sorted.
const RValue* CDS_Map::FindFirst() const
{
    for (int32_t b = 0; b <= m_mask; ++b) {
        if (m_buckets[b].first) return &m_buckets[b].first->entry.key;
    }
    return nullptr;
}

const RValue* CDS_Map::FindLast() const
{
    for (int32_t b = m_mask; b >= 0; --b) {
        if (m_buckets[b].last) return &m_buckets[b].last->entry.key;
    }
    return nullptr;
}

// Walks from the first bucket on each call, so stepping through a whole map this way takes
// quadratic time. Null means the key is absent or is the last one.
const RValue* CDS_Map::FindNext(const RValue* key) const
{
    bool seen = false;
    for (int32_t b = 0; b <= m_mask; ++b) {
        for (DsMapNode* n = m_buckets[b].first; n; n = n->next) {
            if (seen) return &n->entry.key;
            // The flag outlives the inner loop, so the successor of a bucket's last entry is found
            // in the next non-empty bucket.
            if (KeyEqualsStored(key, &n->entry.key)) seen = true;
        }
    }
    return nullptr;
}

// Null both for the first key and for one that is absent.
const RValue* CDS_Map::FindPrevious(const RValue* key) const
{
    const RValue* previous = nullptr;
    for (int32_t b = 0; b <= m_mask; ++b) {
        for (DsMapNode* n = m_buckets[b].first; n; n = n->next) {
            if (KeyEqualsStored(key, &n->entry.key)) return previous;
            previous = &n->entry.key;
        }
    }
    return nullptr;
}

// Unlike Clear, this does not destroy containers named by marks, take the lock or let the proxy
// go. Assign uses it to empty the map before refilling it.
void CDS_Map::FreeNodes()
{
    for (int32_t b = m_mask; b >= 0; --b) {
        DsMapNode* n = m_buckets[b].first;
        m_buckets[b].first = m_buckets[b].last = nullptr;
        while (n) {
            DsMapNode* next = n->next;
            DsValue_Clear(&n->entry.key);
            DsValue_Clear(&n->entry.value);
            MemoryManager::Free(n);
            n = next;
        }
    }
    m_count = 0;
    IndexDrop();
    // An empty map holds no duplicate keys, so indexing is allowed again.
    m_noIndex = false;
}

void CDS_Map::Clear()
{
    DsMutexGuard lock;
    if (busy) return;
    busy = true;
    // One pass: a node's nested container is destroyed before the node is
    // freed. None of them can reach this map (it is busy), so the walk
    // stays valid.
    for (int32_t b = 0; b <= m_mask; ++b) {
        DsMapNode* n = m_buckets[b].first;
        // The bucket is emptied before its nodes are freed, so it never points at a freed node.
        m_buckets[b].first = m_buckets[b].last = nullptr;
        while (n) {
            DsMapNode* next = n->next;
            // Runs before the value is cleared, since the mark and the index of the nested
            // container are read from it.
            if (n->entry.value.kind & kDsMarks) DsNested_Destroy(&n->entry.value);
            DsValue_Clear(&n->entry.key);
            DsValue_Clear(&n->entry.value);
            MemoryManager::Free(n);
            n = next;
        }
    }
    m_count = 0;
    IndexDrop();
    m_noIndex = false;
    DetachProxy();
    busy = false;
}

void CDS_Map::Assign(const CDS_Map* source)
{
    if (source == this) return;
    FreeNodes();
    if (!source) return;
    if (source->Proxy()) EnsureProxy();
    DsRootScope scope(Proxy());
    // Insert places each entry by this map's own mask, so the bucket counts may differ. Nothing is
    // looked up, so duplicate keys in the source are copied as well.
    source->ForEach([this](const DsMapEntry& e) { Insert(KeyHash(&e.key), &e.key, &e.value); });
}

bool CDS_Map::AddNamed(const char* key, double real, const char* string)
{
    RValue k = RValue_Undefined();
    RValue v = RValue_Undefined();
    RValue_InitString(&k, key);
    // A non-null string takes precedence, and real is then ignored.
    if (string) RValue_InitString(&v, string);
    else v.InitReal(real);
    const bool added = Add(&k, &v);
    // The temporaries give up their own references; the map has stored its own copies if the key
    // was new.
    RValue_ReleaseRefs(&k);
    RValue_ReleaseRefs(&v);
    return added;
}

// Allows the same key twice. Lookups then walk the chain and answer with the oldest entry, until
// the map is emptied.
void CDS_Map::InsertUnchecked(const RValue* key, const RValue* value)
{
    IndexDrop();
    // Set before Insert, which could otherwise build the index again at once.
    m_noIndex = true;
    Insert(KeyHash(key), key, value);
}

// Keys are visited as well as values, as either can refer to a collected object.
void CDS_Map::MarkValues(VXObjectBase* referrer)
{
    ForEach([referrer](const DsMapEntry& e) {
        GC_MarkValue(&e.key, referrer);
        GC_MarkValue(&e.value, referrer);
    });
}

// --- The lookup index: linear probing over node pointers, kept at most half
// full; removal shifts the following run back (no tombstones).

void CDS_Map::IndexInsert(DsMapNode* node)
{
    // Expects a free slot and a node that is not yet in the index; it checks neither.
    int32_t i = IndexHome(node->hash, m_indexShift);
    while (m_index[i].node) i = (i + 1) & m_indexMask;
    m_index[i] = {node->hash, node};
}

void CDS_Map::IndexRemove(DsMapNode* node)
{
    // The node must be in the index: the walk from its home ends only when it finds it.
    int32_t i = IndexHome(node->hash, m_indexShift);
    while (m_index[i].node != node) i = (i + 1) & m_indexMask;
    for (int32_t j = (i + 1) & m_indexMask; m_index[j].node; j = (j + 1) & m_indexMask) {
        const int32_t home = IndexHome(m_index[j].hash, m_indexShift);
        // The entry at j may move back to i unless its home lies
        // cyclically in (i, j].
        const bool homeBetween = (i <= j) ? (home > i && home <= j) : (home > i || home <= j);
        // With the hole at 5, an entry at 6 whose home is 6 stays, while one whose home is 5 moves
        // and leaves the hole at 6. Across the end of 128 slots, with the hole at 127, an entry at
        // 0 with home 0 stays and one with home 127 moves.
        if (!homeBetween) {
            m_index[i] = m_index[j];
            i = j;
        }
    }
    // The last hole must read empty, as that is what ends a probe.
    m_index[i] = {0, nullptr};
}

// Capacity has to be a power of two for the mask and shift to work; callers pass 128 or double the
// current size, and the loop only doubles.
void CDS_Map::IndexRebuild(int32_t capacity)
{
    while (capacity < 2 * m_count) capacity *= 2;
    IndexSlot* old = m_index;
    const int32_t oldSize = old ? m_indexMask + 1 : 0;
    m_index = static_cast<IndexSlot*>(MemAlloc(uint64_t(capacity) * sizeof(IndexSlot), true));
    if (!m_index) {
        // Without memory the map goes on with its chains alone, which hold every node. A later
        // Insert may try again.
        MemoryManager::Free(old);
        m_indexMask = 0;
        return;
    }
    m_indexMask = capacity - 1;
    int32_t bits = 0;
    while ((1 << bits) < capacity) ++bits;
    // Keeps as many top bits as the capacity needs: 128 slots take 7 bits, so the shift is 25. It
    // must be set before any IndexInsert below.
    m_indexShift = 32 - bits;
    if (old) {
        // From the old index, not the chains: a sequential read.
        for (int32_t i = 0; i < oldSize; ++i) {
            if (old[i].node) IndexInsert(old[i].node);
        }
        MemoryManager::Free(old);
        return;
    }
    for (int32_t b = 0; b <= m_mask; ++b) {
        for (DsMapNode* n = m_buckets[b].first; n; n = n->next) IndexInsert(n);
    }
}

// Frees only the table, not the nodes it points to; Lookup falls back to the chains.
void CDS_Map::IndexDrop()
{
    if (m_index) MemoryManager::Free(m_index);
    m_index = nullptr;
    m_indexMask = 0;
}

// --- Index-level creation and adders.

int32_t CreateDsMapV(int32_t count, va_list triples)
{
    // The map is filled without the lock because no other thread can know it until the table gives
    // it an index.
    auto* map = new CDS_Map();
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(triples, const char*);
        // Each triple is read in full even when its key is null, so the next one starts in the
        // right place. The argument must really be a double: an int such as 0 would be read
        // wrongly.
        const double real = va_arg(triples, double);
        const char* string = va_arg(triples, const char*);
        if (key) map->AddNamed(key, real, string);
    }
    DsMutexGuard lock;
    return DsMap_Table().Add(map);
}

// Takes three arguments per entry, so a count of 2 needs six. When a key repeats, the first triple
// wins.
int32_t CreateDsMap(int32_t count, ...)
{
    va_list triples;
    va_start(triples, count);
    const int32_t index = CreateDsMapV(count, triples);
    va_end(triples);
    return index;
}

namespace {

bool AddThreadSafe(int32_t index, const char* key, const RValue& value)
{
    if (!key || index < 0) return false;
    // The whole add under the lock: scripts read the same map under it.
    DsMutexGuard lock;
    CDS_Map* map = DsMap_Table().Get(index);
    if (!map) return false;
    RValue k = RValue_Undefined();
    RValue_InitString(&k, key);
    // An existing key keeps its value, yet the result is still true: it reports that the map was
    // found, not that the entry was new.
    map->Add(&k, &value);
    RValue_ReleaseRefs(&k);
    return true;
}

}  // namespace

bool DsMap_AddRealThreadSafe(int32_t index, const char* key, double value)
{
    RValue v = RValue_Undefined();
    v.InitReal(value);
    return AddThreadSafe(index, key, v);
}

bool DsMap_AddBoolThreadSafe(int32_t index, const char* key, bool value)
{
    RValue v = RValue_Undefined();
    v.InitBool(value);
    return AddThreadSafe(index, key, v);
}

void DsNested_Destroy(const RValue* value)
{
    // The marks are stripped from a copy so that the conversion sees a plain number, while the
    // original still tells which table the index belongs to.
    RValue bare = *value;
    bare.kind &= kValueKindMask;
    const int32_t index = RValue_ToInt32(&bare);
    if (value->kind & kDsMarkMap) {
        CDS_Map* map = DsMap_Table().Get(index);
        // A container that is being cleared is skipped, so a map that holds itself, directly or
        // through others, does not recurse forever. An index with no container is ignored.
        if (map && !map->busy) DsMap_DestroyIndex(index);
    } else if (value->kind & kDsMarkList) {
        CDS_List* list = DsList_Table().Get(index);
        if (list && !list->busy) DsList_DestroyIndex(index);
    }
}
