# Byte buffers against plain vectors, memcpy, zlib and OpenSSL.
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
target_link_libraries(bench_buffers PRIVATE runner_engine ZLIB::ZLIB OpenSSL::Crypto)
