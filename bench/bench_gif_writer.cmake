# The GIF writer against giflib's own quantizer.
find_package(GIF REQUIRED)
target_link_libraries(bench_gif_writer PRIVATE runner_engine GIF::GIF)
target_include_directories(bench_gif_writer PRIVATE ${PROJECT_SOURCE_DIR}/src)
