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

# The tests' scratch files (googletest's TempDir, through TEST_TMPDIR): a
# folder of this build tree, outside every test's working folder, so that
# the same suite run at the same time from another clone or build never
# writes the same names (as it did in a shared /tmp).
set(RUNNER_TEST_TMPDIR ${CMAKE_BINARY_DIR}/tmp)

# runner_test(<name> [WAITS] [LIBS <libs>...] [LABEL <label>] [TSAN_SHARDS <n>])
# One test executable per tests/ folder, from every source in it, linked with
# the engine; each gtest suite becomes its own ctest entry, named
# <name>:<suite>, so that ctest -j runs them in parallel while a suite's
# cases share one process (cmake/Suites.cmake). A LABEL marks every suite of
# the folder (ctest -L <label>) and adds the executable to the build target tests_<label>: label "threads"
# is what scripts/test builds and runs again under ThreadSanitizer. WAITS
# marks cases that spend their time waiting on peers, sockets and threads
# rather than computing (their label also matches "waits"): scripts/test
# runs those with more jobs than there are cores. TSAN_SHARDS splits the
# program's run under ThreadSanitizer (below) into n processes side by side.
set(RUNNER_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/Suites.cmake)
function(runner_test name)
  cmake_parse_arguments(ARG "WAITS" "LABEL;TSAN_SHARDS" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A fixture that programs of several folders share is compiled once, by
  # its own object library (runner_fixture), which its users link: not by
  # the program of its own folder too.
  get_property(shared GLOBAL PROPERTY RUNNER_FIXTURE_SOURCES)
  if(shared)
    list(REMOVE_ITEM sources ${shared})
  endif()
  add_executable(test_${name} ${sources} ${PROJECT_SOURCE_DIR}/src/run/main/Sanitizer_Options.cpp)
  target_link_libraries(test_${name} PRIVATE runner_engine ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  runner_unity(test_${name})
  runner_test_code(test_${name})
  # One label a test; ctest -L takes a pattern, so "threads-waits" is found
  # by both "-L threads" and "-L waits".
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
    # cost per test: here each executable runs as one test. One whose run
    # would outlast the others' together runs as TSAN_SHARDS tests instead,
    # test_<name>:<i>, each running every n-th case (googletest's shards),
    # with a scratch folder and a save area of its own, since cases of one
    # suite then run at the same time.
    set(shards 1)
    if(ARG_TSAN_SHARDS GREATER 1)
      set(shards ${ARG_TSAN_SHARDS})
    endif()
    math(EXPR last "${shards} - 1")
    foreach(shard RANGE ${last})
      set(test test_${name})
      set(scratch ${RUNNER_TEST_TMPDIR})
      set(env "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
      if(shards GREATER 1)
        set(test test_${name}:${shard})
        set(scratch ${RUNNER_TEST_TMPDIR}/${name}-${shard})
        string(APPEND env ";GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
      endif()
      add_test(NAME ${test} COMMAND test_${name})
      if(labels)
        set_tests_properties(${test} PROPERTIES LABELS "${labels}")
      endif()
      file(MAKE_DIRECTORY ${scratch})
      set_tests_properties(${test} PROPERTIES
        ENVIRONMENT "${env};TEST_TMPDIR=${scratch};XDG_DATA_HOME=${scratch}/save/${name}")
    endforeach()
  else()
    # One test a suite (cmake/Suites.cmake), listed when ctest starts, so
    # that suites added later are found without an edit here.
    set(config ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_suites_include.cmake)
    file(GENERATE OUTPUT ${config} CONTENT
      "set(RUNNER_SUITES_PROGRAM [==[$<TARGET_FILE:test_${name}>]==])
set(RUNNER_SUITES_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/test_${name}_suites.cmake]==])
set(RUNNER_SUITES_PREFIX [==[${name}:]==])
set(RUNNER_SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(RUNNER_SUITES_TMPDIR [==[${RUNNER_TEST_TMPDIR}]==])
set(RUNNER_SUITES_LABELS [==[${labels}]==])
set(RUNNER_SUITES_CONFIG [==[${config}]==])
include([==[${RUNNER_SUITES_SCRIPT}]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${config})
  endif()
endfunction()

# runner_test_code(<target>): the target is the tests' own code (a test
# program or a fixture it links): the optimised sanitizer build
# compiles it with flags of its own (RUNNER_SANITIZE_TESTS_FLAGS, in
# CMakeLists.txt).
function(runner_test_code target)
  if(RUNNER_OPTIMISED_DEBUG AND RUNNER_SANITIZE_TESTS_FLAGS)
    separate_arguments(test_flags UNIX_COMMAND "${RUNNER_SANITIZE_TESTS_FLAGS}")
    target_compile_options(${target} PRIVATE ${test_flags})
  endif()
endfunction()

# runner_fixture(<name> <source> [LIBS <libs>...]): a fixture source that
# test programs of several folders link, compiled once as the object
# library <name> with the tests' flags; each program that uses it links
# <name> (runner_test's LIBS or target_link_libraries), and the program of
# the source's own folder no longer compiles it. An object library's
# objects reach only the targets that link it directly: a program that
# links a fixture built on another links both.
function(runner_fixture name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  get_filename_component(source ${source} ABSOLUTE)
  add_library(${name} OBJECT ${source})
  get_filename_component(folder ${source} DIRECTORY)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/tests ${folder})
  target_link_libraries(${name} PUBLIC runner_engine GTest::gtest ${ARG_LIBS})
  runner_test_code(${name})
  set_property(GLOBAL APPEND PROPERTY RUNNER_FIXTURE_SOURCES ${source})
endfunction()

# runner_unity(<target>): with RUNNER_UNITY_BUILD, compiles the target's C++
# sources in unity batches of RUNNER_UNITY_BATCH_SIZE files, except those
# RUNNER_UNITY_ALONE (cmake/Unity.cmake) names, which are compiled alone.
# The batch files are written here rather than by CMake's UNITY_BUILD, which
# includes each source by its absolute path: the path would then be part of
# the batch's text and of every __FILE__ (assert's too) in it, and a clone in
# another folder would miss the compiler cache for every batch. Here each
# source is included by its path relative to the batch file, so the text is
# the same in every clone whose build folder sits at the same place in it.
include(${CMAKE_CURRENT_LIST_DIR}/Unity.cmake)
function(runner_unity target)
  if(NOT RUNNER_UNITY_BUILD)
    return()
  endif()
  # GCC warns of a class whose base or member has a type of an anonymous
  # namespace unless both are in the main file; in a batch no source is.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  # At the end of the folder, so that sources added after the target was
  # made are batched too.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _runner_unity_batch [[${target}]])")
endfunction()

function(_runner_unity_batch target)
  get_target_property(sources ${target} SOURCES)
  set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/batches/${target})
  set(batch "")
  set(batched 0)
  set(index 0)
  set(batch_files "")
  # A batched source leaves the target's list; another target of the folder
  # may still compile it on its own (a source file's properties would be
  # the folder's, not the target's).
  set(kept "")
  get_target_property(target_dir ${target} SOURCE_DIR)
  foreach(entry IN LISTS sources)
    if(entry MATCHES "^\\$<")
      list(APPEND kept ${entry})
      continue()
    endif()
    get_filename_component(source ${entry} ABSOLUTE BASE_DIR ${target_dir})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    get_source_file_property(generated ${source} GENERATED)
    if(NOT source MATCHES "\\.cpp$" OR generated OR relative IN_LIST RUNNER_UNITY_ALONE)
      list(APPEND kept ${entry})
      continue()
    endif()
    file(RELATIVE_PATH from_batch ${unity_dir} ${source})
    string(APPEND batch "#include \"${from_batch}\"\n")
    math(EXPR batched "${batched} + 1")
    if(RUNNER_UNITY_BATCH_SIZE GREATER 0 AND batched EQUAL RUNNER_UNITY_BATCH_SIZE)
      _runner_unity_write(${unity_dir}/batch_${index}.cpp "${batch}")
      list(APPEND batch_files ${unity_dir}/batch_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(batch "")
      set(batched 0)
    endif()
  endforeach()
  if(batched GREATER 0)
    _runner_unity_write(${unity_dir}/batch_${index}.cpp "${batch}")
    list(APPEND batch_files ${unity_dir}/batch_${index}.cpp)
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batch_files})
endfunction()

# Writes a batch file only when its text changes, so that a reconfigure
# recompiles nothing it need not.
function(_runner_unity_write path text)
  _runner_write_changed(${path} "/* A unity batch: written by cmake/Runner.cmake, not to be edited. */\n${text}")
endfunction()

function(_runner_write_changed path text)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${path} "${text}")
endfunction()

# runner_paths(<target> <PRIVATE|PUBLIC> <NAME>=<path>...)
# Gives the target's code each NAME as a const char* naming a file or folder
# of the source tree or of the build (fixtures' data, the game written by
# the build). The paths are absolute and so differ from clone to clone: as
# macros on the command line of every file they would keep a clone in
# another folder from hitting the compiler cache. Here the command line and
# the header it includes name each path only by a symbol, the same in every
# clone; its value is compiled into one small generated source of the
# target.
function(runner_paths target scope)
  set(header "/* Written by cmake/Runner.cmake (runner_paths), not to be edited. */\n")
  set(source "${header}")
  set(definitions "")
  foreach(pair IN LISTS ARGN)
    if(NOT pair MATCHES "^([A-Za-z_][A-Za-z_0-9]*)=(.+)$")
      message(FATAL_ERROR "runner_paths(${target}): '${pair}' is not NAME=path")
    endif()
    set(symbol runner_path_${CMAKE_MATCH_1})
    string(APPEND header "extern \"C\" const char ${symbol}[];\n")
    string(APPEND source "extern \"C\" const char ${symbol}[] = \"${CMAKE_MATCH_2}\";\n")
    list(APPEND definitions ${CMAKE_MATCH_1}=${symbol})
  endforeach()
  # A target may call this more than once: each call's files are its own.
  get_property(calls TARGET ${target} PROPERTY RUNNER_PATHS_CALLS)
  if(NOT calls)
    set(calls 0)
  endif()
  math(EXPR calls "${calls} + 1")
  set_property(TARGET ${target} PROPERTY RUNNER_PATHS_CALLS ${calls})
  set(base ${CMAKE_CURRENT_BINARY_DIR}/paths/${target}_${calls})
  _runner_write_changed(${base}.h "${header}")
  # The source by file(GENERATE), so that a path may be a generator
  # expression ($<TARGET_FILE:...>).
  file(GENERATE OUTPUT ${base}.cpp CONTENT "${source}")
  set_source_files_properties(${base}.cpp PROPERTIES GENERATED TRUE)
  target_sources(${target} PRIVATE ${base}.cpp)
  target_compile_definitions(${target} ${scope} ${definitions})
  target_compile_options(${target} ${scope} "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${base}.h>")
endfunction()
