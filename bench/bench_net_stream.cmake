# The socket table's raw stream read against plain recv calls over loopback.
target_link_libraries(bench_net_stream PRIVATE runner_engine)
target_include_directories(bench_net_stream PRIVATE ${PROJECT_SOURCE_DIR}/src)
