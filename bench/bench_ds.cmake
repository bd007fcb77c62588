# ds_map against absl::flat_hash_map, ds_queue against std::deque.
find_package(absl REQUIRED)
target_link_libraries(bench_ds PRIVATE runner_engine absl::flat_hash_map)
