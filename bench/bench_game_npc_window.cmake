target_link_libraries(bench_game_npc_window PRIVATE runner_engine datawriter)
# The game's compiled objects, on the game's own data file; the tests'
# stand-in of the text library records what a pass writes.
target_sources(bench_game_npc_window PRIVATE ${RUNNER_GAME_OBJECTS}
                                             ${PROJECT_SOURCE_DIR}/tests/game/fixture/Text_Recorder.cpp)
target_include_directories(bench_game_npc_window PRIVATE ${PROJECT_SOURCE_DIR}/game
                                                         ${PROJECT_SOURCE_DIR}/tests/game/fixture)
runner_paths(bench_game_npc_window PRIVATE RUNNER_GAME_FOLDER=${CMAKE_BINARY_DIR}/game)
add_dependencies(bench_game_npc_window game_data)
