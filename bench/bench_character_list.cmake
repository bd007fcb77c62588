target_link_libraries(bench_character_list PRIVATE runner_engine datawriter)
# The game's compiled objects, on the game's own data file and art.
target_sources(bench_character_list PRIVATE ${RUNNER_GAME_OBJECTS})
target_include_directories(bench_character_list PRIVATE ${PROJECT_SOURCE_DIR}/game ${PROJECT_SOURCE_DIR}/tests/game/fixture)
runner_paths(bench_character_list PRIVATE RUNNER_GAME_FOLDER=${CMAKE_BINARY_DIR}/game)
add_dependencies(bench_character_list game_data)
