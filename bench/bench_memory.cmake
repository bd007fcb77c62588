# The tracked allocator against the C heap and mimalloc; mimalloc is loaded
# at run time (see the benchmark), never linked, so it cannot replace malloc.
target_link_libraries(bench_memory PRIVATE runner_engine ${CMAKE_DL_LIBS})
