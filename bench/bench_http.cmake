# HTTP round trips over loopback: the engine's client through the async pass
# against libcurl's own perform on the same local server.
find_package(CURL REQUIRED)
target_link_libraries(bench_http PRIVATE runner_engine CURL::libcurl)
target_include_directories(bench_http PRIVATE ${PROJECT_SOURCE_DIR}/src)
