# The interpreter's local stores: fast path against the general handler.
target_link_libraries(bench_vm_locals PRIVATE runner_engine)
