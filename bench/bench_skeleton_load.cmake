# The skeleton kit's reader against json-c alone over the generator's walker.
find_package(PkgConfig REQUIRED)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(bench_skeleton_load PRIVATE runner_engine skelgen PkgConfig::JSONC)
