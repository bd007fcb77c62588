target_link_libraries(bench_particle_data PRIVATE runner_engine box2d::box2d)
