# The file layer: JSON against plain json-c, whole-file reads against POSIX.
find_package(PkgConfig REQUIRED)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
target_link_libraries(bench_files PRIVATE runner_engine PkgConfig::JSONC)
