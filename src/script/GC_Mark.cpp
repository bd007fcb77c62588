// Marking: the roots of each call, the frozen remembered set walked in
// slices, long arrays and the cards of old arrays scanned in slices, and the
// processing of the marking queue under the time budget (the rules are at
// the top of GC_Main.cpp).
#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "host/Memory_Manager.h"

#include "host/Timing.h"
#include "script/GC_State.h"
#include "script/Object_Family.h"
#include "script/Object_Prototypes.h"
#include "script/RefArray.h"
#include "script/Script_Hooks.h"
#include "script/VXObjectBase.h"

namespace {

// The clock is read only every this many processed entries.
constexpr int64_t kTimeCheckInterval = 32;
constexpr size_t kPrefetchDistance = 16;
// Elements of an array marked by one queue entry, and remembered-set
// entries fed to the queue at a time.
constexpr int32_t kArraySlice = 512;
constexpr int32_t kRootFeed = 64;
// Elements ahead whose objects a card scan (or the walk of a frozen set)
// fetches.
constexpr int32_t kCardPrefetch = 16;
// Scanning this many elements counts as processing one entry.
constexpr int64_t kElementsPerEntry = 16;

void QueueRoot(VXObjectBase* object, int generation)
{
    if (object && object->generation <= generation) object->Mark(true);
}

void QueueElement(const RValue& v)
{
    const uint32_t k = v.Kind();
    if ((k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR) && v.obj) GC_MarkHeld(v.obj);
}

// Objects held back by GC_MarkHeld while the queue is processed: a ring of
// the last few, each fetched when it came in.
constexpr int kHeldRing = 16;
struct HeldObjects {
    VXObjectBase* ring[kHeldRing] = {};
    int head = 0;
    int count = 0;
    bool on = false;
};
HeldObjects g_held;

void FlushHeld()
{
    while (g_held.count > 0) {
        VXObjectBase* object = g_held.ring[g_held.head];
        g_held.head = (g_held.head + 1) % kHeldRing;
        --g_held.count;
        object->Mark(false);
    }
}

void QueueCards(RefDynamicArrayOfRValue* array, int32_t fromCard)
{
    array->flags |= OBJECT_FLAG_CARDS_QUEUED;
    GC_State().queue.push_back({array, fromCard, false, true});
}

// Scans the cards of an old array from `card` that may hold objects younger
// than the pass's generation, for one slice. Each card scanned gets the
// youngest generation found in it (what it still holds younger than the
// array), so a card whose young objects have grown up stops being scanned.
int64_t ScanCards(GCCollectorState& s, RefDynamicArrayOfRValue* array, int32_t card)
{
    const int g = s.collectGeneration;
    int32_t scanned = 0;
    const int32_t cards = array->cardCount;
    for (; card < cards && scanned < kArraySlice; ++card) {
        if (array->cards[card] > g) continue;
        const int32_t first = card << kGCCardShift;
        const int32_t last = std::min(array->length, first + kGCCardElements);
        uint8_t youngest = kGCCardClean;
        for (int32_t i = first; i < last; ++i) {
            // Each element's object is read for its generation: the ones a
            // few elements on are fetched meanwhile.
            if (i + kCardPrefetch < last) {
                const RValue& ahead = array->items[i + kCardPrefetch];
                const uint32_t k = ahead.Kind();
                if ((k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR) && ahead.obj) {
                    __builtin_prefetch(&ahead.obj->flags);
                }
            }
            const RValue& v = array->items[i];
            const uint32_t k = v.Kind();
            if ((k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR) && v.obj) {
                if (v.obj->generation < array->generation && v.obj->generation < youngest) {
                    youngest = uint8_t(v.obj->generation);
                }
                v.obj->Mark(false);
            }
        }
        array->cards[card] = youngest;
        scanned += kGCCardElements;
    }
    if (card < cards) QueueCards(array, card);
    return 1 + scanned / kElementsPerEntry;
}

// Takes an entry out of the frozen set: it is not merged back.
void DropRoot(GCFrozenSet& roots, GCRememberedSet::Entry& e)
{
    roots.gone.push_back(e.key);
    e.value = nullptr;
}

// Feeds the queue from the frozen remembered set, adding the work done to
// *processed (entries already marked queue nothing but cost a look). False
// when the set has been walked.
//
// The set holds objects older than the pass collects that held a younger
// one when it was stored. Each is scanned here as a root (its children
// queued); one that no longer holds anything the pass collects leaves the
// set, and so does one the pass collects itself (it is traced when it is
// reached, and recorded anew by the next store into it).
bool FeedRoots(GCCollectorState& s, int64_t* processed, uint32_t* bits, int32_t bitCount)
{
    if (!s.rootSetFrozen) return false;
    GCFrozenSet& roots = s.rootSet;
    auto* entries = roots.set.entries;
    const int32_t start = roots.cursor;
    const int g = s.collectGeneration;
    int32_t fed = 0;
    // Bounded by the entries looked at too: a set that has been larger may
    // be mostly empty.
    const int32_t stop = roots.cursor + std::min(roots.set.capacity - roots.cursor, kRootFeed * int32_t(kElementsPerEntry));
    while (roots.cursor < stop && fed < kRootFeed) {
        if (roots.cursor + kCardPrefetch < roots.set.capacity) {
            const auto& ahead = entries[roots.cursor + kCardPrefetch];
            if (ahead.hash != 0 && ahead.value) __builtin_prefetch(&ahead.value->flags);
        }
        auto& e = entries[roots.cursor++];
        if (e.hash == 0 || !e.value) continue;
        VXObjectBase* parent = e.value;
        ++fed;
        if (parent->generation <= g) {
            DropRoot(roots, e);
            continue;
        }
        // Scanned already in this pass (or waiting in the queue): what it
        // holds is not known here, so it stays.
        if (parent->lastMarkPass >= s.pass || (parent->flags & OBJECT_FLAG_QUEUED)) continue;
        g_GCScanYoungest = kGCGenerations;
        parent->MarkForGC(bits, bitCount, true);
        const int youngest = g_GCScanYoungest;
        g_GCScanYoungest = -1;
        // A long array is scanned in slices: only its first one was seen.
        const bool whole = parent->kind != OBJECT_KIND_ARRAY ||
                           static_cast<RefDynamicArrayOfRValue*>(parent)->length <= kArraySlice;
        if (whole && youngest > g) DropRoot(roots, e);
    }
    *processed += fed + (roots.cursor - start) / kElementsPerEntry;
    return roots.cursor < roots.set.capacity;
}

void ProcessEntry(GCCollectorState& s, const GCQueueEntry entry, uint32_t* bits, int32_t bitCount, int64_t* processed)
{
    // Marking an object waits mostly on memory: the objects a few entries
    // ahead, and their member maps, are fetched meanwhile.
    if (s.queuePosition + kPrefetchDistance < s.queue.size()) {
        if (const VXObjectBase* ahead = s.queue[s.queuePosition + kPrefetchDistance].object) GC_FetchRecord(ahead);
    }
    // The member map itself, then its entries: each stage reads only what
    // an earlier one fetched.
    if (s.queuePosition + kPrefetchDistance * 3 / 4 < s.queue.size()) {
        if (const VXObjectBase* near = s.queue[s.queuePosition + kPrefetchDistance * 3 / 4].object) {
            if (near->members) __builtin_prefetch(near->members);
        }
    }
    if (s.queuePosition + kPrefetchDistance / 2 < s.queue.size()) {
        if (const VXObjectBase* near = s.queue[s.queuePosition + kPrefetchDistance / 2].object) {
            if (const MemberMap* map = near->members; map && map->entries) {
                // A small map's entries span two or three lines (8 entries
                // of 16 bytes, 16-byte aligned); the stage below reads them
                // all.
                const char* entries = reinterpret_cast<const char*>(map->entries);
                __builtin_prefetch(entries);
                if (map->capacity <= 8) {
                    const size_t bytes = size_t(map->capacity) * sizeof(map->entries[0]);
                    if (bytes > 64) __builtin_prefetch(entries + 64);
                    __builtin_prefetch(entries + bytes - 1);
                }
            }
        }
    }
    // Two entries ahead, the value cells of a small member map (its
    // entries were fetched two entries ago).
    if (s.queuePosition + kPrefetchDistance / 4 < s.queue.size()) {
        const GCQueueEntry& next = s.queue[s.queuePosition + kPrefetchDistance / 4];
        if (next.object && !next.cards && next.from == 0 && next.object->members &&
            next.object->members->capacity <= 8) {
            const MemberMap* map = next.object->members;
            for (int32_t i = 0; i < map->capacity; ++i) {
                if (map->entries[i].hash != 0) __builtin_prefetch(map->entries[i].value);
            }
        }
    }
    VXObjectBase* object = entry.object;
    if (!object) {
        ++*processed;
    } else if (entry.cards) {
        object->flags &= ~uint32_t(OBJECT_FLAG_CARDS_QUEUED);
        *processed += ScanCards(s, static_cast<RefDynamicArrayOfRValue*>(object), entry.from);
    } else if (entry.from > 0) {
        object->flags &= ~uint32_t(OBJECT_FLAG_QUEUED);
        GCMark_ArrayElements(static_cast<RefDynamicArrayOfRValue*>(object), entry.from);
        *processed += kArraySlice / kElementsPerEntry;
    } else {
        // Cleared first: a long array queues the rest of itself.
        object->flags &= ~uint32_t(OBJECT_FLAG_QUEUED);
        object->MarkForGC(bits, bitCount, entry.force);
        ++*processed;
    }
}

}  // namespace

void GC_MarkHeld(VXObjectBase* object)
{
    // A scan of a remembered object reads each generation at once.
    if (!g_held.on || g_GCScanYoungest >= 0) {
        object->Mark(false);
        return;
    }
    __builtin_prefetch(&object->flags);
    if (g_held.count < kHeldRing) {
        g_held.ring[(g_held.head + g_held.count++) % kHeldRing] = object;
        return;
    }
    VXObjectBase* oldest = g_held.ring[g_held.head];
    g_held.ring[g_held.head] = object;
    g_held.head = (g_held.head + 1) % kHeldRing;
    oldest->Mark(false);
}

GCMarkQueue::~GCMarkQueue()
{
    for (GCQueueEntry* chunk : m_chunks) MemoryManager::Free(chunk);
    for (GCQueueEntry* chunk : m_spare) MemoryManager::Free(chunk);
}

void GCMarkQueue::push_back(const GCQueueEntry& entry)
{
    const size_t j = m_head + m_count;
    if (j / kChunk >= m_chunks.size()) {
        GCQueueEntry* chunk;
        if (!m_spare.empty()) {
            chunk = m_spare.back();
            m_spare.pop_back();
        } else {
            chunk = static_cast<GCQueueEntry*>(MemAlloc(kChunk * sizeof(GCQueueEntry)));
            if (!chunk) throw std::bad_alloc();
        }
        m_chunks.push_back(chunk);
    }
    m_chunks[j / kChunk][j % kChunk] = entry;
    ++m_count;
}

void GCMarkQueue::DropFront(size_t n)
{
    if (n > m_count) n = m_count;
    m_head += n;
    m_count -= n;
    size_t freed = m_head / kChunk;
    if (m_count == 0) freed = m_chunks.size();
    if (freed > 0) {
        m_spare.insert(m_spare.end(), m_chunks.begin(), m_chunks.begin() + std::ptrdiff_t(freed));
        m_chunks.erase(m_chunks.begin(), m_chunks.begin() + std::ptrdiff_t(freed));
        m_head = m_count == 0 ? 0 : m_head - freed * kChunk;
    }
}

bool GCMark_IsMarkedIndex(int32_t index)
{
    const std::vector<uint32_t>& bits = GC_State().markBits;
    if (index < 0 || size_t(index >> 5) >= bits.size()) return false;
    return (bits[size_t(index >> 5)] >> (index & 31)) & 1u;
}

void GCMark_QueueRoots(int generation)
{
    GCCollectorState& s = GC_State();
    QueueRoot(Variable_GlobalObject(), generation);
    // The container is traced by every pass: what it keeps is not
    // remembered (GCContainer_Add), so that what it lets go is freed by the
    // next young pass rather than by the first old one.
    if (VXObjectBase* container = GCContainer_Get()) container->Mark(true);
    JS_MarkSharedPrototypes();
    for (VXObjectBase* object : s.rootStack) QueueRoot(object, generation);
    // The stand-by instances count whatever their generation.
    s.rootList.clear();
    if (s.rootListBuilder) s.rootListBuilder(&s.rootList);
    for (VXObjectBase* object : s.rootList) {
        if (object) object->Mark(true);
    }
}

void GCMark_StartRoots(int generation)
{
    GCCollectorState& s = GC_State();
    // The set is walked in slices while the program goes on adding to it:
    // additions go to a fresh set (the barrier queues what they need).
    GCRememberedSet& live = s.generations[generation].remembered;
    s.rootSet.set = std::move(live);
    s.rootSet.gone.clear();
    s.rootSet.cursor = 0;
    s.rootSet.target = generation;
    s.rootSetFrozen = true;
    live = GCRememberedSet(16);
    // Old arrays: the objects of generation g or younger they hold are in
    // no set this pass walks; the cards tell where they are.
    for (RefDynamicArrayOfRValue* array : s.cardArrays) {
        if (array->generation <= generation || (array->flags & OBJECT_FLAG_CARDS_QUEUED)) continue;
        for (int32_t c = 0; c < array->cardCount; ++c) {
            if (array->cards[c] <= generation) {
                QueueCards(array, c);
                break;
            }
        }
    }
}

void GCMark_ArrayElements(RefDynamicArrayOfRValue* array, int32_t from)
{
    const int32_t end = std::min(array->length, from + kArraySlice);
    for (int32_t i = from; i < end; ++i) QueueElement(array->items[i]);
    if (end < array->length) {
        array->flags |= OBJECT_FLAG_QUEUED;
        GC_State().queue.push_back({array, end, false, false});
    }
}

bool GCMark_Drain(const GCCallLimits& limits)
{
    GCCollectorState& s = GC_State();
    uint32_t* bits = s.markBits.data();
    const int32_t bitCount = int32_t(s.markBits.size() * 32);
    int64_t processed = 0;
    int64_t nextCheck = kTimeCheckInterval;
    // Held objects are queued before the processing stops: nothing else
    // would see them (and an object freed between calls must not be held).
    // An exception ends the pass (the caller abandons it), so what is held
    // then is dropped.
    struct HoldScope {
        HoldScope() { g_held.on = true; }
        ~HoldScope()
        {
            g_held.count = 0;
            g_held.on = false;
        }
    } hold;
    for (;;) {
        if (s.queuePosition >= s.queue.size()) {
            s.queue.clear();
            s.queuePosition = 0;
            FlushHeld();
            if (s.queue.empty() && !FeedRoots(s, &processed, bits, bitCount) && s.queue.empty()) break;
        } else {
            // Copied out: the entry is gone once the front is dropped.
            ProcessEntry(s, s.queue[s.queuePosition++], bits, bitCount, &processed);
        }
        if (!limits.forced && processed >= nextCheck) {
            nextCheck = processed + kTimeCheckInterval;
            if (limits.Stop(Timing_Time(), processed * kGCMarkUnits)) {
                FlushHeld();
                // The processed front goes, so a pass spread over many
                // calls does not keep every entry.
                s.queue.DropFront(s.queuePosition);
                s.queuePosition = 0;
                s.passDone += processed * kGCMarkUnits;
                return false;
            }
        }
    }
    s.passDone += processed * kGCMarkUnits;
    return true;
}

void GCMark_ClearQueue()
{
    GCCollectorState& s = GC_State();
    for (size_t i = s.queuePosition; i < s.queue.size(); ++i) {
        if (VXObjectBase* object = s.queue[i].object) {
            object->flags &= ~uint32_t(OBJECT_FLAG_QUEUED | OBJECT_FLAG_CARDS_QUEUED);
        }
    }
    s.queue.clear();
    s.queuePosition = 0;
    GCMark_ThawRoots();
}
