target_link_libraries(bench_lettering PRIVATE runner_engine)
# The game's compiled scripts (the text library) and the stand-in draw
# builtins of its tests.
target_sources(bench_lettering PRIVATE ${RUNNER_GAME_OBJECTS} ${PROJECT_SOURCE_DIR}/tests/game/fixture/Lettering_Recorder.cpp)
target_include_directories(bench_lettering PRIVATE ${PROJECT_SOURCE_DIR}/game ${PROJECT_SOURCE_DIR}/tests/game/fixture)
