# The file layer: JSON against plain json-c and simdjson, whole-file reads against POSIX.
find_package(PkgConfig REQUIRED)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
find_package(simdjson REQUIRED)
target_link_libraries(bench_files PRIVATE runner_engine PkgConfig::JSONC simdjson::simdjson)
