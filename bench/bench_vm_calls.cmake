# Script calls in the interpreter against compiled code and, where the
# package is there, Lua 5.4 (linked into this benchmark only).
target_link_libraries(bench_vm_calls PRIVATE runner_engine bcasm)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUA54 IMPORTED_TARGET lua5.4)
if(LUA54_FOUND)
  target_link_libraries(bench_vm_calls PRIVATE PkgConfig::LUA54)
  target_compile_definitions(bench_vm_calls PRIVATE BENCH_HAVE_LUA=1)
endif()
