target_link_libraries(bench_game_foundation PRIVATE runner_engine)
# The game's compiled scripts under test.
target_sources(bench_game_foundation PRIVATE ${RUNNER_GAME_OBJECTS})
target_include_directories(bench_game_foundation PRIVATE ${PROJECT_SOURCE_DIR}/game)
