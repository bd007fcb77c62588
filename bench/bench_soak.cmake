# The development server's fixture reports its waits as test assertions.
find_package(GTest REQUIRED)
target_link_libraries(bench_soak PRIVATE runner_engine datawriter GTest::gtest)
# The game's compiled objects, on the game's own data file, against the
# development server (its fixture from the game tests).
target_sources(bench_soak PRIVATE ${RUNNER_GAME_OBJECTS})
target_include_directories(bench_soak PRIVATE ${PROJECT_SOURCE_DIR}/game ${PROJECT_SOURCE_DIR}/tests/game/fixture)
runner_paths(bench_soak PRIVATE RUNNER_GAME_FOLDER=${CMAKE_BINARY_DIR}/game
                           RUNNER_SOURCE_FOLDER=${PROJECT_SOURCE_DIR}
                           RUNNER_SOAK_OUTPUT=${CMAKE_CURRENT_BINARY_DIR}/soak)
add_dependencies(bench_soak game_data)
