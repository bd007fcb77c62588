#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "script/CHashMap.h"

namespace {

using IntMap = CHashMap<int32_t, int32_t>;

// Keys whose hash has only bit 31 set, or nothing, so that masking it leaves
// 0: they are stored with hash 1, next to the keys that really hash to 1.
constexpr int32_t kIntKeyHashingToZero = 0x7174D0AF;
const int32_t kIntKeyHashingToTopBit = int32_t(0xF174D0AFu);

// What a removal callback saw, collected through a plain function pointer.
std::vector<std::pair<int32_t, int32_t>> g_removed;
void RecordRemoved(int32_t* key, IntMap::Entry* entry)
{
    EXPECT_EQ(key, &entry->key);
    g_removed.emplace_back(*key, entry->value);
}

// The layout and ordering every operation must leave behind: used counts the
// live entries, each live entry holds its key's hash and is what Find gives
// for its key, and Robin Hood order holds (the next entry of a run is at most
// one step further from home than the one before it, and never empty-gapped
// from home).
template <class Map>
void ExpectConsistent(const Map& map)
{
    int32_t live = 0;
    for (int32_t i = 0; i < map.capacity; ++i) {
        const auto& e = map.entries[i];
        if (e.hash == 0) continue;
        ++live;
        ASSERT_EQ(e.hash, Map::StoredHash(e.key)) << "entry " << i;
        ASSERT_EQ(map.Find(e.key), &e) << "entry " << i;
        const uint32_t distance = map.ProbeDistance(e, uint32_t(i));
        if (distance > 0) {
            const auto& before = map.entries[(i - 1) & map.mask];
            ASSERT_NE(before.hash, 0u) << "entry " << i << " is cut off from its ideal entry";
            ASSERT_GE(map.ProbeDistance(before, uint32_t((i - 1) & map.mask)) + 1, distance)
                << "entry " << i << " breaks Robin Hood order";
        }
    }
    ASSERT_EQ(live, map.used);
}

int32_t ValueOf(const IntMap& map, int32_t key)
{
    const IntMap::Entry* e = map.Find(key);
    return e ? e->value : INT_MIN;
}

TEST(CHashMap, IntAndPointerHashes)
{
    const struct {
        int32_t key;
        uint32_t masked;
    } ints[] = {
        {0, 1},
        {1, 0x1E3779B2},
        {2, 0x3C6EF363},
        {100000, 0x660FB4A1},
        {-1, 0x61C88650},
        {kIntKeyHashingToZero, 0},
    };
    for (const auto& c : ints) EXPECT_EQ(Hash_Int(c.key) & 0x7FFFFFFF, c.masked) << c.key;

    // The shift is arithmetic: addresses with the top bit set count as
    // negative before the multiply.
    const struct {
        uintptr_t address;
        uint32_t hash;
    } pointers[] = {
        {0, 1}, {0x1000, 449}, {0x103F, 449}, {0xFFFFFFFFFFFFFFC0u, 0xFFFFFFFA}, {0x1249249240u, 0},
    };
    for (const auto& c : pointers)
        EXPECT_EQ(Hash_Pointer(reinterpret_cast<const void*>(c.address)), c.hash) << std::hex << c.address;
}

// The lookup caches' address hash: one step per 256-byte block, the
// block's own addresses alike (so the keys are compared too).
TEST(CHashMap, AddressKeysHashByTheirBlock)
{
    const auto at = [](uintptr_t address) { return reinterpret_cast<const void*>(address); };
    EXPECT_EQ(HashPointer(at(0)), 1u);
    EXPECT_EQ(HashPointer(at(0x1200)), 0x13u);
    EXPECT_EQ(HashPointer(at(0x1300)), HashPointer(at(0x1200)) + 1);
    EXPECT_EQ(HashPointer(at(0x12FF)), HashPointer(at(0x1200)));
    EXPECT_EQ(HashPointer(at(0xFFFFFFFFFFFFFF00u)), 0u);  // -1 + 1: arithmetic shift
    EXPECT_EQ(HashPointer(at(0x123456789A00u)), 0x3456789Bu);  // cut to 32 bits
    EXPECT_TRUE(ComparePointers(at(0x1200), at(0x1200)));
    EXPECT_FALSE(ComparePointers(at(0x1200), at(0x1201)));

    // Addresses of one block share a hash and stay distinct keys.
    CHashMap<const void*, int32_t, CHashMapAddressKey> map(8);
    for (uintptr_t i = 0; i < 12; ++i) map.Insert(at(0x4000 + 8 * i), int32_t(i));
    EXPECT_EQ(map.capacity, 32);
    for (uintptr_t i = 0; i < 12; ++i) {
        const auto* e = map.Find(at(0x4000 + 8 * i));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->value, int32_t(i));
    }
    EXPECT_EQ(map.Find(at(0x4000 + 8 * 12)), nullptr);
}

// Growth carries over only entries with a positive hash: one whose hash has
// bit 31 set (no insert stores such a hash) is left behind.
TEST(CHashMap, GrowthLeavesEntriesWithTheTopBitBehind)
{
    IntMap map(8);
    for (int32_t key = 1; key <= 5; ++key) map.Insert(key, key * 10);
    IntMap::Entry* marked = map.Find(3);
    ASSERT_NE(marked, nullptr);
    marked->hash |= 0x80000000u;
    map.Insert(6, 60);  // 5 entries are above the threshold of 4: doubles
    EXPECT_EQ(map.capacity, 16);
    EXPECT_EQ(map.used, 5);
    EXPECT_EQ(map.Find(3), nullptr);
    for (int32_t key : {1, 2, 4, 5, 6}) EXPECT_EQ(ValueOf(map, key), key * 10);
    ExpectConsistent(map);
}

TEST(CHashMap, MurmurHash3KnownVectors)
{
    // Worked from the published algorithm; they cover every tail length,
    // several blocks, and bytes above 0x7F (which must not be sign-extended).
    const struct {
        std::string text;
        uint32_t seed;
        uint32_t hash;
    } cases[] = {
        {"", 0, 0x00000000},
        {"", 1, 0x514E28B7},
        {"", 0xFFFFFFFF, 0x81F16F39},
        {std::string(4, '\0'), 0, 0x2362F9DE},
        {"a", 0, 0x3C2569B2},
        {"ab", 0, 0x9BBFD75F},
        {"abc", 0, 0xB3DD93FA},
        {"abcd", 0, 0x43ED676A},
        {"abcde", 0, 0xE89B9AF6},
        {"Hello, world!", 1234, 0xFAF6CDB3},
        {"The quick brown fox jumps over the lazy dog", 0, 0x2E4FF723},
        {"\xFF", 0, 0xFD6CF10D},
        {"\xFF\xFE\x80", 0, 0x12CB5F1F},
        {"\xC3\xA9t\xC3\xA9", 0, 0x3393660F},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MurmurHash3_x86_32(c.text.data(), int(c.text.size()), c.seed), c.hash)
            << '"' << c.text << "\" seed " << c.seed;
        if (c.seed == 0 && c.text.find('\0') == std::string::npos) {
            EXPECT_EQ(HashString(c.text.c_str()), c.hash);
        }
    }
}

TEST(CHashMap, GrowsPastSixtyPercentBeforeCountingTheNewEntry)
{
    // (entries inserted, capacity then) for maps starting at 8 and at 1.
    const struct {
        int32_t start;
        std::vector<std::pair<int, int32_t>> points;
    } cases[] = {
        {8, {{1, 8}, {5, 8}, {6, 16}, {10, 16}, {11, 32}, {20, 32}, {21, 64}, {39, 64}, {40, 128}, {77, 128}, {78, 256}}},
        {1, {{1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 8}, {6, 16}}},
    };
    for (const auto& c : cases) {
        IntMap map(c.start);
        int inserted = 0;
        for (const auto& [count, capacity] : c.points) {
            while (inserted < count) map.Insert(inserted * 7919, inserted), ++inserted;
            EXPECT_EQ(map.capacity, capacity) << "start " << c.start << ", " << count << " entries";
            EXPECT_EQ(map.mask, capacity - 1);
        }
        ExpectConsistent(map);
        for (int i = 0; i < inserted; ++i) EXPECT_EQ(ValueOf(map, i * 7919), i);
    }

    IntMap map(8);
    for (int i = 0; i < 6; ++i) map.Insert(i, i);
    EXPECT_EQ(map.growThreshold, 9);

    // A full capacity-1 map still answers a miss.
    IntMap single(1);
    single.Insert(3, 30);
    EXPECT_EQ(single.Find(4), nullptr);
    EXPECT_EQ(ValueOf(single, 3), 30);

    // The test comes before the insert looks for its key, so replacing a
    // key in a map at its threshold grows it too.
    IntMap full(8);
    for (int i = 0; i < 5; ++i) full.Insert(i, i);
    full.Insert(2, 20);
    EXPECT_EQ(full.capacity, 16);
    EXPECT_EQ(full.used, 5);
    EXPECT_EQ(ValueOf(full, 2), 20);
}

TEST(CHashMap, InsertingAPresentKeyReplacesInPlace)
{
    g_removed.clear();
    IntMap map(8, RecordRemoved);
    map.Insert(1, 10);
    map.Insert(2, 20);
    IntMap::Entry* before = map.Find(2);
    IntMap::Entry* after = map.Insert(2, 21);
    EXPECT_EQ(after, before);
    EXPECT_EQ(after->value, 21);
    EXPECT_EQ(map.used, 2);
    EXPECT_EQ(g_removed, (std::vector<std::pair<int32_t, int32_t>>{{2, 20}}));
    IntMap::Entry* added = map.Insert(3, 30);
    EXPECT_EQ(added, map.Find(3));
}

// InsertNew adds an absent key (one sharing a present key's stored hash
// too) and leaves a present one as it was, without a removal, also when the
// map is due to grow; the map stays in order throughout.
TEST(CHashMap, InsertNewAddsOnlyAbsentKeys)
{
    g_removed.clear();
    IntMap map(8, RecordRemoved);
    // Key 0 hashes to 1, and so is stored like kIntKeyHashingToZero.
    ASSERT_NE(map.InsertNew(0, 10), nullptr);
    ASSERT_NE(map.InsertNew(kIntKeyHashingToZero, 20), nullptr);
    EXPECT_EQ(map.InsertNew(0, 11), nullptr);
    EXPECT_EQ(map.InsertNew(kIntKeyHashingToZero, 21), nullptr);
    EXPECT_EQ(ValueOf(map, 0), 10);
    EXPECT_EQ(ValueOf(map, kIntKeyHashingToZero), 20);
    EXPECT_EQ(map.used, 2);
    for (int32_t key = 1; key <= 40; ++key) {
        IntMap::Entry* added = map.InsertNew(key, key * 10);
        ASSERT_NE(added, nullptr) << key;
        EXPECT_EQ(added, map.Find(key));
        EXPECT_EQ(map.InsertNew(key / 2, -1), nullptr) << key;
        ASSERT_NO_FATAL_FAILURE(ExpectConsistent(map));
    }
    EXPECT_EQ(map.used, 42);
    for (int32_t key = 1; key <= 40; ++key) EXPECT_EQ(ValueOf(map, key), key * 10);
    EXPECT_TRUE(g_removed.empty());
}

// Removes each key in turn from a map whose runs collide and wrap past the
// end of the array (slots 15 to 8 all live, 8 at its ideal entry).
TEST(CHashMap, RemovalShiftsTheRunBackAndKeepsEveryKey)
{
    std::vector<int32_t> keys;
    auto take = [&keys](uint32_t ideal, int count) {
        for (int32_t k = 0; count > 0; ++k)
            if ((IntMap::StoredHash(k) & 15) == ideal) keys.push_back(k), --count;
    };
    take(15, 4);
    take(0, 2);
    take(1, 1);
    take(5, 2);
    take(8, 1);  // at home right after the run: must stay put

    auto build = [&keys](IntMap& map) {
        for (int32_t k : keys) map.Insert(k, k + 1);
        ASSERT_EQ(map.capacity, 16);
    };
    {
        IntMap map(16);
        build(map);
        ASSERT_NE(map.entries[0].hash & 15, 0u) << "the fixture should wrap a run past the end";
    }

    for (int32_t gone : keys) {
        g_removed.clear();
        IntMap map(16, RecordRemoved);
        build(map);
        std::unordered_map<int32_t, uint32_t> distance;
        for (int32_t i = 0; i < map.capacity; ++i)
            if (map.entries[i].hash) distance[map.entries[i].key] = map.ProbeDistance(map.entries[i], uint32_t(i));

        ASSERT_TRUE(map.Remove(gone));
        EXPECT_EQ(g_removed, (std::vector<std::pair<int32_t, int32_t>>{{gone, gone + 1}}));
        EXPECT_EQ(map.used, int32_t(keys.size()) - 1);
        EXPECT_EQ(map.Find(gone), nullptr);
        ExpectConsistent(map);
        for (int32_t i = 0; i < map.capacity; ++i) {
            const auto& e = map.entries[i];
            if (!e.hash) continue;
            EXPECT_EQ(e.value, e.key + 1);
            EXPECT_LE(map.ProbeDistance(e, uint32_t(i)), distance[e.key]) << "removing " << gone;
        }
        EXPECT_FALSE(map.Remove(gone));
        EXPECT_EQ(g_removed.size(), 1u);
    }
}

TEST(CHashMap, ShrinkRebuildsAtTheSmallestFittingPowerOfTwo)
{
    const struct {
        int live;
        int32_t minimum;
        int32_t capacity;
    } cases[] = {
        {5, 8, 8},
        {5, 1, 8},  // (int)(5 * 1.6666666f) is 8
        {3, 1, 8},  // (int)(3 * 1.6666666f) is 5
        {2, 1, 4},
        {0, 16, 16},
        {10, 8, 16},
        {39, 8, 128},   // 65 wanted: the capacity already fits
        {5, 256, 128},  // never grows
    };
    for (const auto& c : cases) {
        g_removed.clear();
        IntMap map(8, RecordRemoved);
        for (int i = 0; i < 40; ++i) map.Insert(i, -i);
        ASSERT_EQ(map.capacity, 128);
        for (int i = c.live; i < 40; ++i) map.Remove(i);
        g_removed.clear();

        map.Shrink(c.minimum);
        EXPECT_EQ(map.capacity, c.capacity) << c.live << " live, minimum " << c.minimum;
        EXPECT_EQ(map.used, c.live);
        // Moving entries is not removing them: a callback that releases
        // values must not see them.
        EXPECT_TRUE(g_removed.empty());
        ExpectConsistent(map);
        for (int i = 0; i < c.live; ++i) EXPECT_EQ(ValueOf(map, i), -i);
    }

    IntMap map(8);
    for (int i = 0; i < 12; ++i) map.Insert(i, i);
    for (int i = 2; i < 12; ++i) map.Remove(i);
    map.Shrink(1);
    EXPECT_EQ(map.capacity, 4);
    EXPECT_EQ(map.growThreshold, 2);
}

TEST(CHashMap, KeysHashingToZeroAreHeldApartFromEmptyEntries)
{
    // 0 is stored with hash 1 as it is; the other two are moved there.
    const int32_t keys[] = {0, kIntKeyHashingToZero, kIntKeyHashingToTopBit};
    IntMap map(8);
    for (int32_t k : keys) map.Insert(k, k ^ 0x55);
    EXPECT_EQ(map.used, 3);
    for (int32_t k : keys) EXPECT_EQ(ValueOf(map, k), k ^ 0x55) << k;
    int seen = 0;
    for (auto& e : map) {
        EXPECT_EQ(e.value, e.key ^ 0x55);
        ++seen;
    }
    EXPECT_EQ(seen, 3);
    EXPECT_TRUE(map.Remove(kIntKeyHashingToZero));
    EXPECT_EQ(map.Find(kIntKeyHashingToZero), nullptr);
    EXPECT_EQ(ValueOf(map, 0), 0x55);
    EXPECT_EQ(ValueOf(map, kIntKeyHashingToTopBit), kIntKeyHashingToTopBit ^ 0x55);
    ExpectConsistent(map);
}

using TextMap = CHashMap<const char*, int32_t>;

std::vector<const char*> g_removedTexts;
void RecordRemovedText(const char** key, TextMap::Entry*) { g_removedTexts.push_back(*key); }

TEST(CHashMap, TextKeysMatchByContent)
{
    // Many names, so that the map grows, plus the empty name (its hash is 0)
    // and names that differ only past a block boundary or in high bytes.
    std::vector<std::string> names = {"", "speed", "speed_x", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA8"};
    for (int i = 0; i < 200; ++i) names.push_back("member_" + std::to_string(i));

    g_removedTexts.clear();
    TextMap map(8, RecordRemovedText);
    for (size_t i = 0; i < names.size(); ++i) map.Insert(names[i].c_str(), int32_t(i));
    EXPECT_EQ(map.used, int32_t(names.size()));
    ExpectConsistent(map);

    // Lookups go by the text, not by where it lies.
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string copy = names[i];
        const TextMap::Entry* e = map.Find(copy.c_str());
        ASSERT_NE(e, nullptr) << '"' << copy << '"';
        EXPECT_EQ(e->value, int32_t(i));
        EXPECT_EQ(e->key, names[i].c_str());
    }
    EXPECT_EQ(map.Find("member_200"), nullptr);
    EXPECT_EQ(map.Find("spee"), nullptr);

    // Replacing by an equal text stores the new pointer and hands the old
    // one to the callback, whose owner may free it.
    const std::string again = "speed";
    map.Insert(again.c_str(), 99);
    EXPECT_EQ(map.used, int32_t(names.size()));
    EXPECT_EQ(map.Find("speed")->key, again.c_str());
    EXPECT_EQ(g_removedTexts, (std::vector<const char*>{names[1].c_str()}));

    EXPECT_TRUE(map.Remove(""));
    EXPECT_EQ(map.Find(""), nullptr);
    EXPECT_EQ(map.Find("speed")->value, 99);
    ExpectConsistent(map);
}

TEST(CHashMap, PointerKeysSharingAHashStayDistinct)
{
    // Addresses in the same 64-byte block share a hash; null and the second
    // block below all end up with stored hash 1.
    auto at = [](uintptr_t address) { return reinterpret_cast<const int*>(address); };
    // Each key's value is the address after it, worked out as a number:
    // pointer arithmetic on null (or on no object) is undefined.
    auto after = [&](const int* key) { return at(reinterpret_cast<uintptr_t>(key) + sizeof(int)); };
    const int* keys[] = {at(0x4000), at(0x4008), at(0x4038), at(0x4040),
                         nullptr,    at(0x1249249240u), at(0x1249249248u)};
    CHashMap<const int*, const int*> map(8);
    for (const int* k : keys) map.Insert(k, after(k));
    EXPECT_EQ(map.used, 7);
    ExpectConsistent(map);
    for (const int* k : keys) {
        ASSERT_NE(map.Find(k), nullptr);
        EXPECT_EQ(map.Find(k)->value, after(k));
    }
    EXPECT_EQ(map.Find(at(0x4010)), nullptr);
    EXPECT_TRUE(map.Remove(at(0x4008)));
    EXPECT_TRUE(map.Remove(nullptr));
    EXPECT_EQ(map.Find(at(0x4008)), nullptr);
    EXPECT_EQ(map.Find(at(0x4000))->value, after(at(0x4000)));
    EXPECT_EQ(map.Find(at(0x1249249240u))->value, after(at(0x1249249240u)));
    ExpectConsistent(map);
}

TEST(CHashMap, ClearPassesEveryEntryAndKeepsTheCapacity)
{
    g_removed.clear();
    IntMap map(8, RecordRemoved);
    for (int i = 0; i < 20; ++i) map.Insert(i, i * 2);
    map.Clear();
    EXPECT_EQ(map.used, 0);
    EXPECT_EQ(map.capacity, 32);
    ASSERT_EQ(g_removed.size(), 20u);
    for (const auto& [key, value] : g_removed) EXPECT_EQ(value, key * 2);
    for (int i = 0; i < map.capacity; ++i) EXPECT_EQ(map.entries[i].hash, 0u);
    EXPECT_EQ(map.begin(), map.end());

    map.Insert(5, 6);
    IntMap moved(std::move(map));
    EXPECT_EQ(ValueOf(moved, 5), 6);
    EXPECT_EQ(map.entries, nullptr);
    map = std::move(moved);
    EXPECT_EQ(ValueOf(map, 5), 6);
}

int g_randomRemovals = 0;
void CountRemoved(int32_t*, IntMap::Entry*) { ++g_randomRemovals; }

TEST(CHashMap, AgreesWithUnorderedMapUnderRandomOperations)
{
    std::mt19937 rng(20240611);
    const int32_t special[] = {0, kIntKeyHashingToZero, kIntKeyHashingToTopBit, -1, INT_MIN, INT_MAX, 1};
    auto pickKey = [&]() -> int32_t {
        const uint32_t roll = rng() % 10;
        if (roll < 7) return int32_t(rng() % 300);
        if (roll < 8) return special[rng() % std::size(special)];
        return int32_t(rng());
    };

    g_randomRemovals = 0;
    int expectedRemovals = 0;
    IntMap map(8, CountRemoved);
    std::unordered_map<int32_t, int32_t> reference;
    for (int step = 0; step < 200000; ++step) {
        const int32_t key = pickKey();
        const uint32_t op = rng() % 1000;
        if (op < 450) {
            const int32_t value = int32_t(rng());
            expectedRemovals += reference.count(key) ? 1 : 0;
            IntMap::Entry* e = map.Insert(key, value);
            ASSERT_EQ(e->key, key);
            ASSERT_EQ(e->value, value);
            reference[key] = value;
        } else if (op < 750) {
            const bool present = reference.erase(key) > 0;
            expectedRemovals += present ? 1 : 0;
            ASSERT_EQ(map.Remove(key), present) << "step " << step;
        } else if (op < 995) {
            const auto it = reference.find(key);
            const IntMap::Entry* e = map.Find(key);
            ASSERT_EQ(e != nullptr, it != reference.end()) << "step " << step << " key " << key;
            if (e) {
                ASSERT_EQ(e->value, it->second);
            }
        } else if (op < 999) {
            map.Shrink(8);
        } else if (rng() % 8 == 0) {
            expectedRemovals += int(reference.size());
            map.Clear();
            reference.clear();
        }
        ASSERT_EQ(map.used, int32_t(reference.size())) << "step " << step;
        ASSERT_LE(map.used, map.growThreshold + 1);

        if (step % 2000 == 0 || step == 199999) {
            ExpectConsistent(map);
            std::unordered_map<int32_t, int32_t> walked;
            for (const auto& e : map) ASSERT_TRUE(walked.emplace(e.key, e.value).second);
            ASSERT_EQ(walked, reference) << "step " << step;
        }
    }
    EXPECT_EQ(g_randomRemovals, expectedRemovals);
}

}  // namespace
