// CHashMap: the runtime's open-addressing hash map, used for every hot
// lookup: member maps (variable id to value cell), the collector's object
// container and remembered sets (object to object) and name maps (text to
// index). Every instantiation shares the layout, probing, growth and
// deletion below; only the key hash and key comparison differ, supplied by
// a key-traits class (CHashMapKey<K> for the three stock key kinds).
//
// Layout: a power-of-two array of entries {value, key, hash}. A hash of 0
// marks an empty entry; a stored hash has bit 31 clear and is never 0 (a key
// whose hash comes out 0 is stored as 1, so it cannot pass for an empty
// entry; its key still tells it apart from true hash-1 keys). A key's ideal
// entry is hash & mask, and an entry's probe distance is how far past its
// ideal entry it sits.
//
// Invariants (Robin Hood order): every live entry is reachable from its
// ideal entry through live entries only, and along that run no entry has a
// smaller probe distance than the walk so far would give it. Insertion keeps
// this by displacing entries that sit closer to home than the newcomer;
// removal keeps it by shifting the following run back one place (no
// tombstones). So a lookup may stop at the first empty entry or the first
// entry closer to home than the distance walked.
//
// Growth: before an insert counts its entry, a map holding more than
// growThreshold = (int)(capacity * 0.6f) entries doubles. Lookups and
// removals never allocate. The entry array comes from the tracked allocator
// (or the owner's storage, CHashMapStorage);
// when it cannot be had, std::bad_alloc is thrown (as by new) and the map is
// left as it was.
//
// Keys and values are plain bytes to the map (trivially copyable): it moves
// them freely while growing, shrinking and shifting. Whatever they own is
// the owner's business, through onRemove. Entry pointers handed out stay
// valid only until the next Insert, Remove, Shrink or Clear.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "host/Memory_Manager.h"

// The integer key hash: 1 - key * 0x61C8864F modulo 2^32 (the same number as
// key * 0x9E3779B1 + 1). One-to-one on the low 31 bits of the key.
inline uint32_t Hash_Int(int32_t key)
{
    return 1u - static_cast<uint32_t>(key) * 0x61C8864Fu;
}

// The object-pointer hash: (address >> 6, arithmetic) * 7 + 1 in 32 bits.
// Objects are at least 64 bytes apart, so the shift drops bits that never
// differ.
inline uint32_t Hash_Pointer(const void* pointer)
{
    const int64_t shifted = reinterpret_cast<intptr_t>(pointer) >> 6;
    return static_cast<uint32_t>(static_cast<uint64_t>(shifted) * 7u + 1u);
}

// The address hash of the pointer-keyed caches (the script lookup by
// compiled function): (address >> 8, arithmetic) + 1 in 32 bits. Addresses
// inside one 256-byte block hash alike, so keys are always compared as well
// (ComparePointers).
inline uint32_t HashPointer(const void* pointer)
{
    const int64_t shifted = reinterpret_cast<intptr_t>(pointer) >> 8;
    return static_cast<uint32_t>(static_cast<uint64_t>(shifted) + 1u);
}
inline bool ComparePointers(const void* a, const void* b) { return a == b; }

// MurmurHash3, x86 32-bit variant, of length bytes.
uint32_t MurmurHash3_x86_32(const void* data, int length, uint32_t seed);

// The name hash: MurmurHash3_x86_32 of the text's bytes without the
// terminating NUL, seed 0. The text must not be null.
uint32_t HashString(const char* text);

// Key traits: Hash gives the 32-bit key hash (bit 31 is cleared by the map),
// Equal says whether two keys are the same key.
template <class K>
struct CHashMapKey;

template <>
struct CHashMapKey<int32_t> {
    static uint32_t Hash(int32_t key) { return Hash_Int(key); }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};

template <class T>
struct CHashMapKey<T*> {
    static uint32_t Hash(const T* key) { return Hash_Pointer(key); }
    static bool Equal(const T* a, const T* b) { return a == b; }
};

// Address keys of the lookup caches: HashPointer and ComparePointers.
struct CHashMapAddressKey {
    static uint32_t Hash(const void* key) { return HashPointer(key); }
    static bool Equal(const void* a, const void* b) { return ComparePointers(a, b); }
};

// Text keys: the map holds the pointer, never a copy; two keys are the same
// when their texts are equal, wherever they lie.
template <>
struct CHashMapKey<const char*> {
    static uint32_t Hash(const char* key) { return HashString(key); }
    static bool Equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
};

// Where a map's entry array comes from: the tracked allocator (cleared
// blocks). An owner that makes many small maps at once may supply its own
// (Alloc must give zeroed bytes; Free is handed every array the map drops).
struct CHashMapStorage {
    static void* Alloc(uint64_t bytes) { return MemAlloc(bytes, true); }
    static void Free(void* block) { MemoryManager::Free(block); }
};

template <class K, class V, class Traits = CHashMapKey<K>, class Storage = CHashMapStorage>
class CHashMap {
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>,
                  "the map moves keys and values as bytes");

public:
    struct Entry {
        V value;
        K key;
        uint32_t hash;  // 0: empty
    };

    // Called with the entry's key and the entry when the entry is replaced
    // by an insert of the same key, removed, or cleared, before its bytes
    // are overwritten; the owner releases what the key or value owns.
    // Entries moved by growth or shrinking are not removed and are not
    // passed.
    using OnRemove = void (*)(K* key, Entry* entry);

    // Fields in layout order. Owners read them (iteration below) and may set
    // onRemove; the rest change only through the functions.
    int32_t capacity = 0;
    int32_t used = 0;
    int32_t mask = 0;
    int32_t growThreshold = 0;
    Entry* entries = nullptr;
    OnRemove onRemove = nullptr;

    // capacity: a power of two (anything else is rounded up to one).
    explicit CHashMap(int32_t initialCapacity = 8, OnRemove removed = nullptr) : onRemove(removed)
    {
        Init(initialCapacity);
    }
    // Frees the entry array only: an owner whose entries own something
    // calls Clear first.
    ~CHashMap() { Storage::Free(entries); }

    // A moved-from map holds no entry array: only Init, assignment or
    // destruction may follow.
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;
    CHashMap(CHashMap&& other) noexcept { Take(other); }
    CHashMap& operator=(CHashMap&& other) noexcept
    {
        if (this != &other) {
            Storage::Free(entries);
            Take(other);
        }
        return *this;
    }

    // Makes the map empty at the given capacity with a cleared entry array.
    // Entries held before are dropped without onRemove (Clear passes them).
    void Init(int32_t newCapacity)
    {
        newCapacity = RoundUpToPowerOfTwo(newCapacity);
        Entry* fresh = AllocEntries(newCapacity);
        Storage::Free(entries);
        UseArray(fresh, newCapacity);
    }

    // Inserts the key with the value, or, when the key is present, passes
    // the old entry to onRemove and overwrites its value and key (used stays
    // the same). Returns the entry now holding the key.
    Entry* Insert(const K& key, const V& value) { return Place(key, value, true); }

    // Inserts the key with the value when the key is absent and returns the
    // new entry; when it is present, changes nothing and returns null. One
    // probe either way.
    Entry* InsertNew(const K& key, const V& value) { return Place(key, value, false); }

    // The entry holding the key, or null.
    Entry* Find(const K& key) const
    {
        const uint32_t h = StoredHash(key);
        uint32_t i = h & uint32_t(mask);
        for (uint32_t distance = 0;; ++distance, i = (i + 1) & uint32_t(mask)) {
            Entry& e = entries[i];
            if (e.hash == 0) return nullptr;
            // Keys are compared as well as hashes: a key whose hash came
            // out 0 shares the stored hash 1 with other keys.
            if (e.hash == h && Traits::Equal(e.key, key)) return &e;
            if (distance > ProbeDistance(e, i)) return nullptr;
        }
    }

    // Removes the key's entry, passing it to onRemove first; false when the
    // key is absent.
    bool Remove(const K& key)
    {
        Entry* found = Find(key);
        if (!found) return false;
        if (onRemove) onRemove(&found->key, found);
        // Backward shift: the run after the hole moves back one place until
        // an empty entry or one that sits at its ideal entry.
        uint32_t hole = uint32_t(found - entries);
        for (;;) {
            const uint32_t next = (hole + 1) & uint32_t(mask);
            const Entry& e = entries[next];
            if (e.hash == 0 || ProbeDistance(e, next) == 0) break;
            entries[hole] = e;
            hole = next;
        }
        std::memset(static_cast<void*>(&entries[hole]), 0, sizeof(Entry));
        --used;
        return true;
    }

    // Passes every live entry to onRemove and empties the map, keeping its
    // capacity.
    void Clear()
    {
        if (onRemove) {
            for (Entry& e : *this) onRemove(&e.key, &e);
        }
        std::memset(static_cast<void*>(entries), 0, sizeof(Entry) * size_t(capacity));
        used = 0;
    }

    // Rebuilds the map at the smallest power of two that is at least
    // max(minimum, (int)(used * 1.6666666f)), when that is smaller than the
    // capacity; otherwise leaves it as it is.
    void Shrink(int32_t minimum)
    {
        int32_t wanted = static_cast<int32_t>(static_cast<float>(used) * 1.6666666f);
        if (wanted < minimum) wanted = minimum;
        const int32_t target = RoundUpToPowerOfTwo(wanted);
        if (target < capacity) Rebuild(target);
    }

    // Range-for over the live entries in array order. The map must not
    // change while a walk is under way.
    class Iterator {
    public:
        Iterator(Entry* at, int32_t left) : m_at(at), m_left(left)
        {
            if (m_left > 0) SkipEmpty();
        }
        Entry& operator*() const { return *m_at; }
        Entry* operator->() const { return m_at; }
        Iterator& operator++()
        {
            if (--m_left > 0) {
                ++m_at;
                SkipEmpty();
            }
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_left == other.m_left; }

    private:
        void SkipEmpty()
        {
            while (m_at->hash == 0) ++m_at;
        }
        Entry* m_at;
        int32_t m_left;  // live entries not yet passed; 0 at the end
    };
    Iterator begin() const { return Iterator(entries, used); }
    Iterator end() const { return Iterator(entries, 0); }

    static uint32_t StoredHash(const K& key)
    {
        const uint32_t h = Traits::Hash(key) & 0x7FFFFFFFu;
        return h ? h : 1u;
    }
    uint32_t ProbeDistance(const Entry& e, uint32_t index) const { return (index - e.hash) & uint32_t(mask); }

private:
    // Insert's walk: a present key is replaced (replace) or left alone
    // (null returned).
    Entry* Place(const K& key, const V& value, bool replace)
    {
        // Tested before the new entry is counted, so a replacing insert
        // may grow the map too.
        if (used > growThreshold) Rebuild(int64_t(capacity) * 2);
        const uint32_t h = StoredHash(key);
        uint32_t i = h & uint32_t(mask);
        uint32_t distance = 0;
        for (;;) {
            Entry& e = entries[i];
            if (e.hash == 0) {
                e.value = value;
                e.key = key;
                e.hash = h;
                ++used;
                return &e;
            }
            const uint32_t theirs = ProbeDistance(e, i);
            if (theirs < distance) {
                // The newcomer takes the entry; the entry it displaces goes
                // on to find a place further along. Keys are unique, so no
                // match can lie past this point.
                Entry displaced = e;
                e.value = value;
                e.key = key;
                e.hash = h;
                ++used;
                PlaceMoved(displaced, (i + 1) & uint32_t(mask), theirs + 1);
                return &e;
            }
            if (theirs == distance && e.hash == h && Traits::Equal(e.key, key)) {
                if (!replace) return nullptr;
                if (onRemove) onRemove(&e.key, &e);
                e.value = value;
                e.key = key;
                return &e;
            }
            i = (i + 1) & uint32_t(mask);
            ++distance;
        }
    }

    static int32_t RoundUpToPowerOfTwo(int32_t wanted)
    {
        int32_t size = 1;
        while (size < wanted) size *= 2;
        return size;
    }

    static Entry* AllocEntries(int64_t count)
    {
        // 2^30 is the largest power of two the int32 fields can hold.
        if (count > (int64_t(1) << 30)) throw std::bad_alloc();
        void* block = Storage::Alloc(uint64_t(count) * sizeof(Entry));
        if (!block) throw std::bad_alloc();
        return static_cast<Entry*>(block);
    }

    void UseArray(Entry* fresh, int32_t newCapacity)
    {
        entries = fresh;
        capacity = newCapacity;
        mask = newCapacity - 1;
        growThreshold = static_cast<int32_t>(static_cast<float>(newCapacity) * 0.6f);
        used = 0;
    }

    // Moves every live entry, in array order, into a fresh array of the new
    // capacity. The stored hashes are reused: they are what the keys would
    // hash to again. Only entries with a positive hash are live: one with
    // bit 31 set (which no insert stores) is not carried over.
    void Rebuild(int64_t newCapacity)
    {
        Entry* fresh = AllocEntries(newCapacity);
        Entry* old = entries;
        const int32_t oldCapacity = capacity;
        UseArray(fresh, int32_t(newCapacity));
        for (int32_t i = 0; i < oldCapacity; ++i) {
            if (old[i].hash == 0 || (old[i].hash & 0x80000000u)) continue;
            PlaceMoved(old[i], old[i].hash & uint32_t(mask), 0);
            ++used;
        }
        Storage::Free(old);
    }

    // Robin Hood placement of an entry known not to match any key present,
    // starting at index i where it would sit at the given probe distance.
    void PlaceMoved(Entry carried, uint32_t i, uint32_t distance)
    {
        for (;; i = (i + 1) & uint32_t(mask), ++distance) {
            Entry& e = entries[i];
            if (e.hash == 0) {
                e = carried;
                return;
            }
            const uint32_t theirs = ProbeDistance(e, i);
            if (theirs < distance) {
                std::swap(carried, e);
                distance = theirs;
            }
        }
    }

    void Take(CHashMap& other)
    {
        capacity = other.capacity;
        used = other.used;
        mask = other.mask;
        growThreshold = other.growThreshold;
        entries = other.entries;
        onRemove = other.onRemove;
        other.capacity = other.used = other.mask = other.growThreshold = 0;
        other.entries = nullptr;
    }
};
