target_link_libraries(bench_game_culling PRIVATE runner_engine datawriter)
# The game's compiled start-up object under test.
target_sources(bench_game_culling PRIVATE ${RUNNER_GAME_OBJECTS})
