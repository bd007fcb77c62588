# Helpers shared by every folder's CMakeLists.txt.

# runner_library(<name> [DEPS <libs>...])
# Builds runner_<name> from every source file of the calling folder.
function(runner_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(runner_${name} STATIC ${sources})
  target_include_directories(runner_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  # Only outside libraries go here: the subsystem libraries call each other
  # freely and are linked together as one group (runner_engine below).
  target_link_libraries(runner_${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY RUNNER_LIBRARIES runner_${name})
  if(RUNNER_MEMORY_PASSTHROUGH)
    target_compile_definitions(runner_${name} PUBLIC RUNNER_MEMORY_PASSTHROUGH=1)
  endif()
endfunction()

# runner_engine_group(): an interface target that links every subsystem
# library as one group, rescanned until no symbol is left open, so that the
# subsystems may call each other whatever the order.
function(runner_engine_group)
  get_property(libs GLOBAL PROPERTY RUNNER_LIBRARIES)
  list(JOIN libs "," joined)
  add_library(runner_engine INTERFACE)
  target_link_libraries(runner_engine INTERFACE "$<LINK_GROUP:RESCAN,${joined}>")
endfunction()

# runner_test(<name> [LIBS <libs>...] [LABEL <label>])
# One test executable per tests/ folder, from every source in it, linked with
# the engine; each test case becomes its own ctest entry so that ctest -j runs
# them in parallel. A LABEL marks every case of the folder (ctest -L <label>)
# and adds the executable to the build target tests_<label>: label "threads"
# is what scripts/test builds and runs again under ThreadSanitizer.
function(runner_test name)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE runner_engine ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set(label_properties)
  if(ARG_LABEL)
    set(label_properties LABELS ${ARG_LABEL})
    if(NOT TARGET tests_${ARG_LABEL})
      add_custom_target(tests_${ARG_LABEL})
    endif()
    add_dependencies(tests_${ARG_LABEL} test_${name})
  endif()
  if(RUNNER_TSAN)
    # ThreadSanitizer maps its shadow memory anew in every process, a large
    # cost per test case: here each executable runs as one test.
    add_test(NAME test_${name} COMMAND test_${name})
    set_tests_properties(test_${name} PROPERTIES ${label_properties}
      ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
  else()
    # Each property takes one value: gtest_discover_tests splits a list
    # value into separate arguments.
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES ${label_properties} ENVIRONMENT "SDL_VIDEODRIVER=offscreen"
        ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy")
  endif()
endfunction()
