target_link_libraries(bench_game_session PRIVATE runner_engine datawriter)
# The game's compiled session object and scripts under test.
target_sources(bench_game_session PRIVATE ${RUNNER_GAME_OBJECTS})
target_include_directories(bench_game_session PRIVATE ${PROJECT_SOURCE_DIR}/game)
