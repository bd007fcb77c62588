target_link_libraries(bench_physics_world PRIVATE runner_engine datawriter box2d::box2d)
# The demo's compiled Collision events name the boxes' collision pairs.
target_sources(bench_physics_world PRIVATE ${RUNNER_GAME_OBJECTS})
