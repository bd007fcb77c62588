# The page decoders against libpng alone and memcpy; the pages are made by
# the writer's encoders.
find_package(PNG REQUIRED)
target_link_libraries(bench_image_decode PRIVATE runner_engine datawriter PNG::PNG)
