# Helpers shared by every folder's CMakeLists.txt.

# runner_layers(): adds the subsystem folders of src/ layer by layer from
# the ground up (RUNNER_LAYERS, cmake/Layers.cmake), each folder's library
# linked to the libraries of its own layer and of the layer below, and the
# interface target runner_engine, which links the top layer (and so, through
# it, every layer). An upward call has no library after it on the link line
# and fails to link.
macro(runner_layers)
  set(RUNNER_LAYER_BELOW "")
  foreach(runner_layer IN LISTS RUNNER_LAYERS)
    string(REPLACE " " ";" runner_folders "${runner_layer}")
    set(RUNNER_LAYER_PEERS "")
    foreach(runner_folder IN LISTS runner_folders)
      if(EXISTS ${PROJECT_SOURCE_DIR}/src/${runner_folder}/CMakeLists.txt)
        list(APPEND RUNNER_LAYER_PEERS runner_${runner_folder})
      endif()
    endforeach()
    foreach(runner_folder IN LISTS runner_folders)
      if(EXISTS ${PROJECT_SOURCE_DIR}/src/${runner_folder}/CMakeLists.txt)
        add_subdirectory(src/${runner_folder})
      endif()
    endforeach()
    if(RUNNER_LAYER_PEERS)
      set(RUNNER_LAYER_BELOW ${RUNNER_LAYER_PEERS})
    endif()
  endforeach()
  add_library(runner_engine INTERFACE)
  target_link_libraries(runner_engine INTERFACE ${RUNNER_LAYER_BELOW})
endmacro()

# runner_library(<name> [DEPS <libs>...])
# Builds runner_<name> from every source file of the calling folder, linked
# to the other libraries of its layer and to the layer below (set by
# runner_layers), and to the outside libraries given.
function(runner_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(runner_${name} STATIC ${sources})
  target_include_directories(runner_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  # Libraries of one layer may need each other: the linker repeats such a
  # cycle of static libraries.
  set(peers ${RUNNER_LAYER_PEERS})
  list(REMOVE_ITEM peers runner_${name})
  target_link_libraries(runner_${name} PUBLIC ${peers} ${RUNNER_LAYER_BELOW} ${ARG_DEPS})
  # Two passes over a layer's cycle are not always enough: a member pulled
  # in on the second pass may need a peer the linker has already left.
  set_property(TARGET runner_${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
  runner_unity(runner_${name})
  if(RUNNER_MEMORY_PASSTHROUGH)
    target_compile_definitions(runner_${name} PUBLIC RUNNER_MEMORY_PASSTHROUGH=1)
  endif()
endfunction()

# runner_test(<name> [WAITS] [LIBS <libs>...] [LABEL <label>])
# One test executable per tests/ folder, from every source in it, linked with
# the engine; each test case becomes its own ctest entry so that ctest -j runs
# them in parallel. A LABEL marks every case of the folder (ctest -L <label>)
# and adds the executable to the build target tests_<label>: label "threads"
# is what scripts/test builds and runs again under ThreadSanitizer. WAITS
# marks cases that spend their time waiting on peers, sockets and threads
# rather than computing (their label also matches "waits"): scripts/test
# runs those with more jobs than there are cores.
function(runner_test name)
  cmake_parse_arguments(ARG "WAITS" "LABEL" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${sources} ${PROJECT_SOURCE_DIR}/src/run/main/Sanitizer_Options.cpp)
  target_link_libraries(test_${name} PRIVATE runner_engine ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  runner_unity(test_${name})
  # The optimised sanitizer build compiles a test's own sources with flags
  # of their own (RUNNER_SANITIZE_TESTS_FLAGS, in CMakeLists.txt).
  if(RUNNER_OPTIMISED_DEBUG AND RUNNER_SANITIZE_TESTS_FLAGS)
    separate_arguments(test_flags UNIX_COMMAND "${RUNNER_SANITIZE_TESTS_FLAGS}")
    target_compile_options(test_${name} PRIVATE ${test_flags})
  endif()
  set(label_properties)
  # One label a test: gtest_discover_tests cannot pass a list through.
  # ctest -L takes a pattern, so "threads-waits" is found by both
  # "-L threads" and "-L waits".
  set(labels ${ARG_LABEL})
  if(ARG_WAITS)
    if(labels)
      set(labels ${labels}-waits)
    else()
      set(labels waits)
    endif()
  endif()
  if(ARG_LABEL)
    if(NOT TARGET tests_${ARG_LABEL})
      add_custom_target(tests_${ARG_LABEL})
    endif()
    add_dependencies(tests_${ARG_LABEL} test_${name})
  endif()
  if(RUNNER_TSAN)
    # ThreadSanitizer maps its shadow memory anew in every process, a large
    # cost per test case: here each executable runs as one test.
    add_test(NAME test_${name} COMMAND test_${name})
    if(labels)
      set_tests_properties(test_${name} PROPERTIES LABELS "${labels}")
    endif()
    set_tests_properties(test_${name} PROPERTIES
      ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
  else()
    # Each property takes one value: gtest_discover_tests splits a list
    # value into separate arguments. Listing the cases starts a sanitized
    # executable, which on a loaded two-core machine can take longer than
    # the default five seconds.
    if(labels)
      set(label_properties LABELS ${labels})
    endif()
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      PROPERTIES ${label_properties} ENVIRONMENT "SDL_VIDEODRIVER=offscreen"
        ENVIRONMENT_MODIFICATION "SDL_AUDIODRIVER=set:dummy")
  endif()
endfunction()

# runner_unity(<target>): with RUNNER_UNITY_BUILD, compiles the target's
# sources in unity batches of RUNNER_UNITY_BATCH_SIZE files, except those
# RUNNER_UNITY_ALONE (cmake/Unity.cmake) names, which are compiled alone.
include(${CMAKE_CURRENT_LIST_DIR}/Unity.cmake)
function(runner_unity target)
  if(NOT RUNNER_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON
    UNITY_BUILD_BATCH_SIZE ${RUNNER_UNITY_BATCH_SIZE})
  # GCC warns of a class whose base or member has a type of an anonymous
  # namespace unless both are in the main file; in a batch no source is.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    if(relative IN_LIST RUNNER_UNITY_ALONE)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
