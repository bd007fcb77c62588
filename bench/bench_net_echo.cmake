# Echo over loopback: the engine's WebSocket client against a raw TCP echo.
find_package(OpenSSL REQUIRED)
target_link_libraries(bench_net_echo PRIVATE runner_engine OpenSSL::SSL OpenSSL::Crypto)
target_include_directories(bench_net_echo PRIVATE ${PROJECT_SOURCE_DIR}/src)
