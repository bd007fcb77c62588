target_link_libraries(bench_world_frame PRIVATE runner_engine datawriter)
# The game's compiled objects, on the game's own data file.
target_sources(bench_world_frame PRIVATE ${RUNNER_GAME_OBJECTS})
target_include_directories(bench_world_frame PRIVATE ${PROJECT_SOURCE_DIR}/game ${PROJECT_SOURCE_DIR}/tests/game/fixture)
runner_paths(bench_world_frame PRIVATE RUNNER_GAME_FOLDER=${CMAKE_BINARY_DIR}/game)
add_dependencies(bench_world_frame game_data)
