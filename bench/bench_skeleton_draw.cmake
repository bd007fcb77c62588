# Skeletons advanced, posed and drawn against draw_sprite_ext of as many quads.
target_link_libraries(bench_skeleton_draw PRIVATE runner_engine)
