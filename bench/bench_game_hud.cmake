target_link_libraries(bench_game_hud PRIVATE runner_engine datawriter)
# The game's compiled objects, on the game's own data file.
target_sources(bench_game_hud PRIVATE ${RUNNER_GAME_OBJECTS})
target_include_directories(bench_game_hud PRIVATE ${PROJECT_SOURCE_DIR}/game ${PROJECT_SOURCE_DIR}/tests/game/fixture)
runner_paths(bench_game_hud PRIVATE RUNNER_GAME_FOLDER=${CMAKE_BINARY_DIR}/game)
add_dependencies(bench_game_hud game_data)
