target_link_libraries(bench_rollback_resim PRIVATE runner_engine datawriter)
# The demo's room_rollback: its compiled objects and the demo's data file.
target_sources(bench_rollback_resim PRIVATE ${RUNNER_GAME_OBJECTS})
target_include_directories(bench_rollback_resim PRIVATE ${PROJECT_SOURCE_DIR}/tests/game/fixture)
get_property(demo_data GLOBAL PROPERTY RUNNER_DEMO_DATA)
add_dependencies(bench_rollback_resim demo_data)
runner_paths(bench_rollback_resim PRIVATE RUNNER_DEMO_DATA=${demo_data})
