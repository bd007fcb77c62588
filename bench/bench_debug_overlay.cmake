target_link_libraries(bench_debug_overlay PRIVATE runner_engine datawriter)
# The demo's compiled objects and its data file.
target_sources(bench_debug_overlay PRIVATE ${RUNNER_GAME_OBJECTS})
target_include_directories(bench_debug_overlay PRIVATE ${PROJECT_SOURCE_DIR}/tests/game/fixture)
get_property(demo_data GLOBAL PROPERTY RUNNER_DEMO_DATA)
add_dependencies(bench_debug_overlay demo_data)
runner_paths(bench_debug_overlay PRIVATE RUNNER_DEMO_DATA=${demo_data})
