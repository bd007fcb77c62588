# The mapping database parser against SDL2's.
target_link_libraries(bench_gamepad_mapping PRIVATE runner_engine)
target_include_directories(bench_gamepad_mapping PRIVATE ${PROJECT_SOURCE_DIR}/src)
