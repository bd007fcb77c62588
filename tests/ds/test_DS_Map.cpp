// ds_map: key identity, iteration order, the lookup index, and the map
// builtins' results.
#include <cmath>
#include <set>

#include "DS_TestSupport.h"
#include "ds/DS_Map.h"

namespace {

// Checks ds_map from two sides: through the script builtins, called by name, and on the CDS_Map
// object fetched from the table by the same index, for what the builtins do not show, such as
// bucket counts, the proxy and raw keys. Keys walks the entries with ForEach, so that order can be
// compared with the one scripts see through find_first and find_next. Two tests compare maps of
// different bucket counts, since that count may change where entries lie but not which are found.
class DsMapTest : public DsFixture {
protected:
    // Narrows the script's real index to the int32 the table takes. The callers use the pointer
    // unchecked, so the index must be that of a live map.
    static CDS_Map* Map(double index) { return DsMap_Table().Get(int32_t(index)); }
    static std::vector<std::string> Keys(double map)
    {
        std::vector<std::string> keys;
        Map(map)->ForEach([&](const DsMapEntry& e) { keys.push_back(TextOf(e.key)); });
        return keys;
    }
};

TEST_F(DsMapTest, KeyIdentity)
{
    const double m = Real("ds_map_create", {});
    Call("ds_map_set", {m, 1.0, "real"});
    // Numbers of equal value are one key whatever their kind: the entry stored under real 1
    // answers to int32 1 and int64 1, but the text "1" is another key.
    EXPECT_EQ(ScriptVar(Call("ds_map_find_value", {m, Int32(1)})).Text(), std::string("real"));
    EXPECT_EQ(ScriptVar(Call("ds_map_find_value", {m, Int64(1)})).Text(), std::string("real"));
    EXPECT_EQ(Call("ds_map_find_value", {m, "1"}).Kind(), VALUE_UNDEFINED);
    // Set with an int32 key takes over the entry (one key).
    Call("ds_map_set", {m, Int32(1), "int"});
    EXPECT_EQ(Real("ds_map_size", {m}), 1);

    // Within the precision but with other bits: two keys, and no match.
    Call("ds_map_set", {m, 0.3, "a"});
    // 0.1 + 0.2 gives 0.30000000000000004, not the double nearest 0.3, so this adds an entry: the
    // one under 1 and these two make 3.
    Call("ds_map_set", {m, 0.1 + 0.2, "b"});
    EXPECT_EQ(Real("ds_map_size", {m}), 3);
    Call("ds_map_set", {m, 5.0, "five"});
    EXPECT_EQ(Call("ds_map_find_value", {m, 5.000000000001}).Kind(), VALUE_UNDEFINED);

    // Undefined is a key; a vec3 is refused by Set and stored by Add.
    Call("ds_map_set", {m, Undefined(), "u"});
    EXPECT_STREQ(Call("ds_map_find_value", {m, Undefined()}).Text(), "u");
    RValue vec = RValue_Undefined();
    vec.kind = VALUE_VEC3;
    Map(m)->Set(&vec, &vec, nullptr);
    EXPECT_EQ(LastError(), "Illegal key type for ds_map");
    const ScriptVar one(1.0);
    // Counted after the refused Set, so the growth of one below belongs to Add alone.
    const int32_t before = Map(m)->Size();
    EXPECT_TRUE(Map(m)->Add(&vec, &one.Value()));
    EXPECT_EQ(Map(m)->Size(), before + 1);
}

TEST_F(DsMapTest, AddKeepsTheFirstAndTheResultsFollowTheBuiltins)
{
    const double m = Real("ds_map_create", {});
    EXPECT_EQ(Real("ds_map_add", {m, "a", 1.0}), 1);
    EXPECT_EQ(Real("ds_map_add", {m, "a", 2.0}), 0);
    EXPECT_EQ(Real("ds_map_find_value", {m, "a"}), 1);
    // The refused second add left "a" at 1, and set_post answers that previous value. For a key
    // that was not there, such as "b", it answers the new value, 4.
    EXPECT_EQ(Real("ds_map_set_post", {m, "a", 3.0}), 1);
    EXPECT_EQ(Real("ds_map_set_post", {m, "b", 4.0}), 4);
    // Replace also stores a missing key: 0 says the key was new, 1 that it replaced an entry.
    EXPECT_EQ(Real("ds_map_replace", {m, "c", 5.0}), 0);
    EXPECT_EQ(Real("ds_map_replace", {m, "c", 6.0}), 1);
    EXPECT_EQ(Real("ds_map_find_value", {m, "c"}), 6);
    EXPECT_EQ(Real("ds_map_exists", {m, "zz"}), 0);
    EXPECT_EQ(Call("ds_map_is_map", {m, "zz"}).Kind(), VALUE_UNDEFINED);
    const ScriptVar plain = Call("ds_map_is_map", {m, "a"});
    EXPECT_EQ(plain.Kind(), VALUE_BOOL);
    EXPECT_FALSE(plain.Bool());

    // A dead map: set_pre still answers the value; the rest undefined.
    Call("ds_map_destroy", {m});
    EXPECT_EQ(Real("ds_map_set_pre", {m, "x", 7.0}), 7);
    EXPECT_EQ(LastError(), "Data structure with index does not exist.");
    // The set_pre above left an error, which would hide whether the next destroy is silent.
    s_errors.clear();
    Call("ds_map_destroy", {m});  // a dead slot inside the table: silent
    EXPECT_TRUE(s_errors.empty());
    Call("ds_map_destroy", {99.0});
    EXPECT_EQ(LastError(), "Data structure with index does not exist.");
    EXPECT_FALSE(ds_map_add_direct(42, &ScriptVar("k").Value(), &ScriptVar(1.0).Value()));
    EXPECT_EQ(LastError(), "Data structure with index 42, does not exist");
}

TEST_F(DsMapTest, NestedMarksAndTheirChecks)
{
    const double m = Real("ds_map_create", {});
    const double l = Real("ds_list_create", {});
    EXPECT_EQ(Real("ds_map_add_list", {m, "l", "0"}), 0);
    EXPECT_EQ(LastError(), "Invalid list index for value");
    // The map now marks itself, so the destroy at the end must also get through this cycle.
    EXPECT_EQ(Real("ds_map_add_map", {m, "self", m}), 1);
    EXPECT_TRUE(Call("ds_map_is_map", {m, "self"}).Bool());
    EXPECT_EQ(Real("ds_map_replace_map", {m, "x", m}), 0);
    EXPECT_EQ(LastError(), "Unable to use same map for replace");
    // A digit text passes the int32 getter and keeps its kind, now marked.
    EXPECT_EQ(Real("ds_map_replace_list", {m, "l", "0"}), 0);
    EXPECT_TRUE(Call("ds_map_is_list", {m, "l"}).Bool());
    EXPECT_STREQ(Call("ds_map_find_value", {m, "l"}).Text(), "0");
    // Destroying the map destroys the list it marks, once.
    Call("ds_map_destroy", {m});
    EXPECT_EQ(Real("ds_exists", {l, 2.0}), 0);
}

TEST_F(DsMapTest, IterationVisitsEachKeyOnceAndDeletesKeepTheOrder)
{
    const double m = Real("ds_map_create", {});
    // 300 keys are more than the default 256 buckets, so some share a bucket and the walk has to
    // follow chains too.
    for (int i = 0; i < 300; ++i) Call("ds_map_add", {m, ("k" + std::to_string(i)).c_str(), double(i)});
    std::vector<std::string> walked;
    // Undefined marks the end of the walk. An undefined key, which Set accepts, would end this
    // loop as well.
    for (ScriptVar k = Call("ds_map_find_first", {m}); k.Kind() != VALUE_UNDEFINED; k = Call("ds_map_find_next", {m, k})) {
        walked.push_back(k.Text());
    }
    EXPECT_EQ(walked, Keys(m));
    EXPECT_EQ(std::set<std::string>(walked.begin(), walked.end()).size(), 300u);
    EXPECT_EQ(Call("ds_map_find_next", {m, walked.back().c_str()}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_map_find_next", {m, "absent"}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_map_find_previous", {m, walked.front().c_str()}).Kind(), VALUE_UNDEFINED);
    EXPECT_STREQ(Call("ds_map_find_previous", {m, walked[5].c_str()}).Text(), walked[4].c_str());
    EXPECT_STREQ(Call("ds_map_find_last", {m}).Text(), walked.back().c_str());

    Call("ds_map_delete", {m, walked[10].c_str()});
    walked.erase(walked.begin() + 10);
    EXPECT_EQ(Keys(m), walked);

    // Assign into a map of one bucket: the same entries in insertion order.
    const double one = Real("ds_map_create", {1.0});
    EXPECT_EQ(Map(one)->BucketCount(), 1);
    Call("ds_map_copy", {one, m});
    std::vector<std::string> sorted = Keys(one);
    EXPECT_EQ(sorted, walked);
}

TEST_F(DsMapTest, BucketCountIsClampedBothWays)
{
    EXPECT_EQ(Map(Real("ds_map_create", {0.0}))->BucketCount(), 1);
    EXPECT_EQ(Map(Real("ds_map_create", {-5.0}))->BucketCount(), 1);
    EXPECT_EQ(Map(Real("ds_map_create", {1e9}))->BucketCount(), kDsMapMaxBuckets);
    EXPECT_EQ(Map(Real("ds_map_create", {}))->BucketCount(), 256);
}

// The lookup index of large maps changes no answer and no order: a map of
// one bucket (one chain, walked) and one of 256 buckets with an index see
// the same operations.
TEST_F(DsMapTest, LookupIndexAgreesWithTheChains)
{
    CDS_Map indexed;
    CDS_Map chained(1);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3000; ++i) {
            // Every third key is a real, the rest are texts: i = 3 gives 1.5, i = 4 gives "key4".
            // The delete and lookup loops rebuild keys with the same expression, so a change here
            // must be made there too.
            const ScriptVar key = (i % 3) ? ScriptVar(("key" + std::to_string(i)).c_str()) : ScriptVar(double(i) * 0.5);
            const ScriptVar value(double(i + round));
            indexed.Set(&key.Value(), &value.Value(), nullptr);
            chained.Set(&key.Value(), &value.Value(), nullptr);
        }
        // Round 0 deletes every even i. Round 1 sets all 3000 again, adding those back and
        // overwriting the others, then deletes the multiples of 3. That leaves 2000 text keys with
        // the value i + 1.
        for (int i = 0; i < 3000; i += 2 + round) {
            const ScriptVar key = (i % 3) ? ScriptVar(("key" + std::to_string(i)).c_str()) : ScriptVar(double(i) * 0.5);
            indexed.Delete(&key.Value());
            chained.Delete(&key.Value());
        }
    }
    ASSERT_EQ(indexed.Size(), chained.Size());
    for (int i = 0; i < 3000; ++i) {
        const ScriptVar key = (i % 3) ? ScriptVar(("key" + std::to_string(i)).c_str()) : ScriptVar(double(i) * 0.5);
        DsMapEntry* a = indexed.Find(&key.Value());
        DsMapEntry* b = chained.Find(&key.Value());
        // Both must be found or both missing. Stopping here on a mismatch also keeps b from being
        // null where only a is tested below.
        ASSERT_EQ(a == nullptr, b == nullptr) << i;
        if (a) {
            EXPECT_EQ(a->value.val, b->value.val);
        }
    }
    // Int32 keys find their real entries through the index too.
    const ScriptVar three = Int32(3);
    EXPECT_EQ(indexed.Exists(&three.Value()), chained.Exists(&three.Value()));
}

TEST_F(DsMapTest, ArraysCollect)
{
    const double m = Real("ds_map_create", {});
    EXPECT_EQ(Map(m)->Proxy(), nullptr);
    Call("ds_map_set", {m, "n", 1.0});
    EXPECT_EQ(Map(m)->Proxy(), nullptr);

    ScriptVar a = ScriptVar::NewArray();
    a[0] = ScriptVar("kept");
    // A bare pointer that holds no reference; it serves only to ask Alive about the array.
    RefDynamicArrayOfRValue* array = a.Value().arr;
    Call("ds_map_set", {m, "a", a});
    // Drops the test's own reference, so only the map can keep the array through the collection.
    a = ScriptVar();
    ASSERT_NE(Map(m)->Proxy(), nullptr);
    GC_FullCollect();
    ASSERT_TRUE(Alive(array));
    {
        const ScriptVar found = Call("ds_map_find_value", {m, "a"});
        EXPECT_STREQ(found[0].Text(), "kept");
    }
    Call("ds_map_clear", {m});
    EXPECT_EQ(Map(m)->Proxy(), nullptr);
    GC_FullCollect();
    EXPECT_FALSE(Alive(array));
}

TEST_F(DsMapTest, KeysToArrayAppendsAfterTheGivenElements)
{
    const double m = Real("ds_map_create", {});
    EXPECT_EQ(Call("ds_map_keys_to_array", {m}).Kind(), VALUE_UNDEFINED);
    for (const char* k : {"a", "b", "c"}) Call("ds_map_add", {m, k, 1.0});
    ScriptVar given = ScriptVar::NewArray();
    given[0] = ScriptVar(9.0);
    given[1] = ScriptVar(9.0);
    const ScriptVar out = Call("ds_map_keys_to_array", {m, given});
    ASSERT_EQ(out.Kind(), VALUE_ARRAY);
    // The two given elements stay in front and the three keys follow, 2 + 3 = 5, so the keys are
    // read from position 2. They go into a set because their order depends on the buckets.
    EXPECT_EQ(out.Value().arr->length, 5);
    std::set<std::string> keys;
    for (int i = 2; i < 5; ++i) keys.insert(out[i].Text());
    EXPECT_EQ(keys, (std::set<std::string>{"a", "b", "c"}));
    Call("ds_map_values_to_array", {m, 5.0});
    EXPECT_EQ(LastError(), "expected array got number\n");
}

}  // namespace
