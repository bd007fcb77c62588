target_link_libraries(bench_world_chat PRIVATE runner_engine datawriter)
# The game's compiled objects, on the game's own data file.
target_sources(bench_world_chat PRIVATE ${RUNNER_GAME_OBJECTS})
target_include_directories(bench_world_chat PRIVATE ${PROJECT_SOURCE_DIR}/game ${PROJECT_SOURCE_DIR}/tests/game/fixture)
runner_paths(bench_world_chat PRIVATE RUNNER_GAME_FOLDER=${CMAKE_BINARY_DIR}/game)
add_dependencies(bench_world_chat game_data)
