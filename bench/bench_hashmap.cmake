# CHashMap against std::unordered_map and absl::flat_hash_map.
find_package(absl REQUIRED)
target_link_libraries(bench_hashmap PRIVATE runner_engine absl::flat_hash_map)
