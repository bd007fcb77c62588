// The index tables, nested destruction through marks, registration of the
// builtins, CreateDsMap from other threads, and the extensions' slots.
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "DS_TestSupport.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "extension/Runner_Interface.h"
#include "extension/VXExtension_Api.h"

namespace {

using DsTablesTest = DsFixture;

TEST_F(DsTablesTest, LowestFreeIndexAndGrowthBySixteen)
{
    // Each kind has its own table, so numbering starts at 0 for each. Once 0 is destroyed, the
    // next create takes it again although 1 is still live, and only then comes 2.
    for (const char* kind : {"map", "list", "stack", "queue", "priority"}) {
        SCOPED_TRACE(kind);
        const std::string create = std::string("ds_") + kind + "_create";
        const std::string destroy = std::string("ds_") + kind + "_destroy";
        EXPECT_EQ(Real(create.c_str(), {}), 0);
        EXPECT_EQ(Real(create.c_str(), {}), 1);
        Call(destroy.c_str(), {0.0});
        EXPECT_EQ(Real(create.c_str(), {}), 0);
        EXPECT_EQ(Real(create.c_str(), {}), 2);
    }
    EXPECT_EQ(Real("ds_grid_create", {1.0, 1.0}), 0);
    // Lists 0, 1 and 2 are live from the loop above, so 14 more make 17, one beyond the first 16
    // places, and the table grows to 32.
    for (int i = 0; i < 14; ++i) Call("ds_list_create", {});
    EXPECT_EQ(DsList_Table().capacity, 32);
    // The second argument selects the kind: 1 is a map and 2 a list. Index 0 is live in both
    // tables, so the 0 for type 7 is due to the type.
    EXPECT_EQ(Real("ds_exists", {0.0, 1.0}), 1);
    EXPECT_EQ(Real("ds_exists", {0.0, 2.0}), 1);
    EXPECT_EQ(Real("ds_exists", {0.0, 7.0}), 0);
    s_errors.clear();
    // A negative index is answered with 0 and reports no error, so scripts can probe freely.
    EXPECT_EQ(Real("ds_exists", {-1.0, 1.0}), 0);
    EXPECT_TRUE(s_errors.empty());
    // The sign is dropped: -0.5 is kept as 0.5.
    Call("ds_set_precision", {-0.5});
    EXPECT_EQ(g_DsPrecision, 0.5);
    // Destroying everything frees the indices too, so the next map is 0 again.
    DsAll_Destroy();
    EXPECT_EQ(Real("ds_map_create", {}), 0);
}

// Marks that lead back to a container being cleared or destroyed destroy
// each container once (the address sanitizer sees a double free).
TEST_F(DsTablesTest, CyclesOfMarksDestroyEachContainerOnce)
{
    const double a = Real("ds_map_create", {});
    const double b = Real("ds_map_create", {});
    // a and b mark each other, and a also marks itself. Destroying a therefore reaches b, and
    // leads back to a twice while a is still going away.
    Call("ds_map_add_map", {a, "b", b});
    Call("ds_map_add_map", {b, "a", a});
    Call("ds_map_add_map", {a, "self", a});
    Call("ds_map_destroy", {a});
    EXPECT_EQ(Real("ds_exists", {a, 1.0}), 0);
    EXPECT_EQ(Real("ds_exists", {b, 1.0}), 0);

    // A list marking its holder, cleared through the holder.
    const double m = Real("ds_map_create", {});
    const double l = Real("ds_list_create", {});
    Call("ds_map_add_list", {m, "l", l});
    Call("ds_map_add_list", {m, "again", l});
    // ds_list_add stores the index of m as a plain number. Only ds_list_mark_as_map makes position
    // 0 a mark that destruction follows.
    Call("ds_list_add", {l, m});
    Call("ds_list_mark_as_map", {l, 0.0});
    // Clearing m destroys l, which m holds under two keys, and the mark in l leads back to m. That
    // way back must not destroy m, since the caller only asked for a clear and keeps using it.
    Call("ds_map_clear", {m});
    EXPECT_EQ(Real("ds_exists", {l, 2.0}), 0);
    EXPECT_EQ(Real("ds_exists", {m, 1.0}), 1);  // cleared, not destroyed
    EXPECT_EQ(Real("ds_map_size", {m}), 0);

    // The same through the list's destruction, and at shutdown.
    const double l2 = Real("ds_list_create", {});
    Call("ds_map_add_list", {m, "l", l2});
    Call("ds_list_add", {l2, m});
    Call("ds_list_mark_as_map", {l2, 0.0});
    // Here the walk starts at the list, so m is reached as a marked value and is destroyed for
    // good, although its own entry leads back to l2.
    Call("ds_list_destroy", {l2});
    EXPECT_EQ(Real("ds_exists", {m, 1.0}), 0);
    const double c = Real("ds_map_create", {});
    const double d = Real("ds_map_create", {});
    Call("ds_map_add_map", {c, "d", d});
    Call("ds_map_add_map", {d, "c", c});
    // c and d are left alive on purpose: destroying either one takes the other with it, and the
    // shutdown must cope with an entry that has gone before its turn.
    DsAll_Destroy();
}

TEST_F(DsTablesTest, RegistrationMatchesTheBuiltinTable)
{
    EXPECT_EQ(Function_Count(), 137);
    // The key is the declared argument count. -1 is used for functions such as ds_stack_push,
    // which the tests call with one argument and with four. A declared count is not always the
    // most a call may pass: ds_list_read is under 2, yet the text tests give it a third argument.
    const std::map<int, std::vector<const char*>> counts = {
        {-1, {"ds_stack_push", "ds_queue_enqueue", "ds_list_add", "ds_map_keys_to_array", "ds_map_values_to_array",
              "ds_grid_to_mp_grid"}},
        {0, {"ds_stack_create", "ds_queue_create", "ds_list_create", "ds_map_create", "ds_priority_create"}},
        {1, {"ds_set_precision", "ds_stack_destroy", "ds_stack_clear", "ds_stack_size", "ds_stack_empty",
             "ds_stack_pop", "ds_stack_top", "ds_stack_write", "ds_queue_destroy", "ds_queue_clear", "ds_queue_size",
             "ds_queue_empty", "ds_queue_dequeue", "ds_queue_head", "ds_queue_tail", "ds_queue_write",
             "ds_list_destroy", "ds_list_clear", "ds_list_size", "ds_list_empty", "ds_list_shuffle", "ds_list_write",
             "ds_map_destroy", "ds_map_clear", "ds_map_size", "ds_map_empty", "ds_map_find_first", "ds_map_find_last",
             "ds_map_write", "ds_map_secure_load", "ds_map_secure_load_buffer", "ds_priority_destroy",
             "ds_priority_clear", "ds_priority_size", "ds_priority_empty", "ds_priority_delete_min",
             "ds_priority_find_min", "ds_priority_delete_max", "ds_priority_find_max", "ds_priority_write",
             "ds_grid_destroy", "ds_grid_width", "ds_grid_height", "ds_grid_shuffle", "ds_grid_write"}},
        {2, {"ds_exists", "ds_stack_copy", "ds_stack_read", "ds_queue_copy", "ds_queue_read", "ds_list_copy",
             "ds_list_delete", "ds_list_find_index", "ds_list_find_value", "ds_list_is_map", "ds_list_is_list",
             "ds_list_mark_as_list", "ds_list_mark_as_map", "ds_list_sort", "ds_list_read", "ds_map_copy",
             "ds_map_delete", "ds_map_exists", "ds_map_find_value", "ds_map_is_map", "ds_map_is_list",
             "ds_map_find_previous", "ds_map_find_next", "ds_map_read", "ds_map_secure_save",
             "ds_map_secure_save_buffer", "ds_priority_copy", "ds_priority_find_priority", "ds_priority_delete_value",
             "ds_priority_read", "ds_grid_create", "ds_grid_copy", "ds_grid_clear", "ds_grid_read"}},
        {3, {"ds_list_insert", "ds_list_replace", "ds_list_set", "ds_list_set_post", "ds_list_set_pre", "ds_map_add",
             "ds_map_set", "ds_map_set_pre", "ds_map_set_post", "ds_map_add_list", "ds_map_add_map", "ds_map_replace",
             "ds_map_replace_list", "ds_map_replace_map", "ds_priority_add", "ds_priority_change_priority",
             "ds_grid_resize", "ds_grid_get", "ds_grid_sort"}},
        {4, {"ds_grid_set", "ds_grid_set_pre", "ds_grid_set_post", "ds_grid_add", "ds_grid_multiply",
             "ds_grid_get_disk_sum", "ds_grid_get_disk_max", "ds_grid_get_disk_min", "ds_grid_get_disk_mean"}},
        {5, {"ds_grid_set_disk", "ds_grid_add_disk", "ds_grid_multiply_disk", "ds_grid_get_sum", "ds_grid_get_max",
             "ds_grid_get_min", "ds_grid_get_mean", "ds_grid_value_disk_exists", "ds_grid_value_disk_x",
             "ds_grid_value_disk_y"}},
        {6, {"ds_grid_set_region", "ds_grid_add_region", "ds_grid_multiply_region", "ds_grid_value_exists",
             "ds_grid_value_x", "ds_grid_value_y"}},
        {8, {"ds_grid_set_grid_region", "ds_grid_add_grid_region", "ds_grid_multiply_grid_region"}},
    };
    size_t listed = 0;
    for (const auto& [count, names] : counts) {
        for (const char* name : names) {
            int id;
            // This has to stop the test on failure, because id would otherwise be used below
            // without a value.
            ASSERT_TRUE(Function_Find(name, &id)) << name;
            const char* found;
            BuiltinFunction body;
            int declared;
            Function_Get(id, &found, &body, &declared);
            EXPECT_EQ(declared, count) << name;
            ++listed;
        }
    }
    // Together with the count at the top this catches a builtin registered without a row here.
    // Adding one means a new name in the right row and a change to both totals.
    EXPECT_EQ(listed, 137u);
}

// Eight threads build maps while the main thread creates and destroys
// maps: every index handed out is unique and every map is there.
TEST_F(DsTablesTest, CreateDsMapFromEightThreads)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 200;
    // One vector per thread, all made before the threads start, so no two threads append to the
    // same one and no lock is needed.
    std::vector<std::vector<int32_t>> made(kThreads);
    // The threads spin on this flag until all eight exist, so that their calls overlap instead of
    // running one after another.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kEach; ++i) {
                const std::string value = std::to_string(t * kEach + i);
                // After the number of entries come triples of key, real and text. A null text
                // stores the real, otherwise the text is stored. Thread 3 at i = 5 stores 605
                // under id and "605" under text.
                made[size_t(t)].push_back(CreateDsMap(2, "id", double(t * kEach + i), nullptr, "text", 0.0,
                                                      value.c_str()));
            }
        });
    }
    go = true;
    // Creating and destroying here keeps freeing indices and taking them again while the other
    // threads ask for theirs.
    for (int i = 0; i < 300; ++i) {
        const double m = Real("ds_map_create", {});
        Call("ds_map_add", {m, "main", 1.0});
        Call("ds_map_destroy", {m});
    }
    // The vectors may be read only after the joins, since until then the threads still append to
    // them.
    for (std::thread& t : threads) t.join();
    std::set<int32_t> indices;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            const int32_t index = made[size_t(t)][size_t(i)];
            // insert reports false in second for an index already seen, so two threads given the
            // same map would fail here.
            EXPECT_TRUE(indices.insert(index).second);
            EXPECT_EQ(Real("ds_map_find_value", {double(index), "id"}), t * kEach + i);
            EXPECT_EQ(Text("ds_map_find_value", {double(index), "text"}), std::to_string(t * kEach + i));
        }
    }
    EXPECT_EQ(indices.size(), size_t(kThreads * kEach));
}

TEST_F(DsTablesTest, ExtensionSlotsReachTheTables)
{
    VXRunnerInterface table;
    RunnerInterface_Fill(&table);
    const int32_t m = table.CreateDsMap(2, "a", 1.5, nullptr, "a", 0.0, "second");
    EXPECT_EQ(Real("ds_map_find_value", {double(m), "a"}), 1.5);  // the first triple wins
    EXPECT_TRUE(table.DsMapAddString(m, "s", "text"));
    // The cast comes before the shift because 1 << 40 would overflow an int.
    EXPECT_TRUE(table.DsMapAddInt64(m, "i", int64_t(1) << 40));
    EXPECT_TRUE(table.DsMapAddBool(m, "b", true));
    EXPECT_EQ(Call("ds_map_find_value", {double(m), "b"}).Kind(), VALUE_BOOL);
    EXPECT_EQ(Call("ds_map_find_value", {double(m), "i"}).Kind(), VALUE_INT64);
    const int32_t l = table.DsListCreate();
    // Added this way the list is marked, not stored as a bare number, so clearing m will destroy
    // it.
    table.DsMapAddList(m, "list", l);
    // With no entries asked for, no triples follow and the map starts empty.
    const int32_t inner = table.CreateDsMap(0);
    table.DsListAddMap(l, inner);
    table.DsListAddInt64(l, 5);
    EXPECT_TRUE(Call("ds_list_is_map", {double(l), 0.0}).Bool());
    EXPECT_EQ(Real("ds_list_size", {double(l)}), 2);
    // The clear runs down two levels: m destroys l, and l destroys inner. m itself stays alive
    // until DsMapDestroy below.
    table.DsMapClear(m);
    EXPECT_EQ(Real("ds_exists", {double(l), 2.0}), 0);
    EXPECT_EQ(Real("ds_exists", {double(inner), 1.0}), 0);
    s_errors.clear();
    // l went with the clear of m, so its index is dead and the slot reports the same message as
    // the builtins.
    table.DsListClear(l);
    EXPECT_EQ(LastError(), "Data structure with index does not exist.");
    table.DsMapDestroy(m);
    EXPECT_EQ(Real("ds_exists", {double(m), 1.0}), 0);
    // Adding to a destroyed map returns false, so an extension can notice that its index is dead.
    EXPECT_FALSE(table.DsMapAddReal(m, "x", 1));
}

}  // namespace
