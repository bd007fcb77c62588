# Collector pauses over a large live heap.
target_link_libraries(bench_gc PRIVATE runner_engine)
