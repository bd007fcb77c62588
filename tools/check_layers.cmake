# The include check of the layer table (cmake/Layers.cmake): every
# `#include "<folder>/..."` line under src/ must name a folder of the
# including file's own layer or of a layer below it. Every include that
# points up is reported as file:line, and the check fails; so does a folder
# of src/ that the table does not place.
#
#   cmake -DSOURCE_DIR=<project root> -P tools/check_layers.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
include(${SOURCE_DIR}/cmake/Layers.cmake)

set(layer 0)
foreach(entry IN LISTS RUNNER_LAYERS)
  string(REPLACE " " ";" folders "${entry}")
  foreach(folder IN LISTS folders)
    if(DEFINED layer_of_${folder})
      message(FATAL_ERROR "cmake/Layers.cmake names ${folder} twice")
    endif()
    set(layer_of_${folder} ${layer})
    set(folders_of_${layer} "${entry}")
  endforeach()
  math(EXPR layer "${layer} + 1")
endforeach()

set(failures 0)
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
foreach(folder IN LISTS entries)
  if(IS_DIRECTORY ${SOURCE_DIR}/src/${folder} AND NOT DEFINED layer_of_${folder})
    message("src/${folder}: not placed in cmake/Layers.cmake")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

set(include_pattern "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/[^\"]*\"")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/src
  ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.hpp ${SOURCE_DIR}/src/*.c ${SOURCE_DIR}/src/*.cpp
  ${SOURCE_DIR}/src/*.inc)
list(SORT files)
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" from "${file}")
  if(NOT DEFINED layer_of_${from})
    continue()  # reported above
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${file} lines REGEX "${include_pattern}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${include_pattern}" included "${line}")
    set(to "${CMAKE_MATCH_1}")
    # Folders that are not subsystems of src/ (none today) are not ruled.
    if(NOT IS_DIRECTORY ${SOURCE_DIR}/src/${to})
      continue()
    endif()
    if(NOT DEFINED layer_of_${to})
      continue()  # reported above
    endif()
    if(layer_of_${to} GREATER layer_of_${from})
      # The line's number, counted only for the lines reported.
      file(READ ${SOURCE_DIR}/src/${file} text)
      string(FIND "${text}" "${line}" at)
      string(SUBSTRING "${text}" 0 ${at} before)
      string(REGEX MATCHALL "\n" breaks "${before}")
      list(LENGTH breaks number)
      math(EXPR number "${number} + 1")
      string(STRIP "${line}" shown)
      set(upper "${folders_of_${layer_of_${to}}}")
      set(lower "${folders_of_${layer_of_${from}}}")
      message("src/${file}:${number}: ${shown} points up: ${to} (layer \"${upper}\") "
              "is above ${from} (layer \"${lower}\")")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layering fault(s): see cmake/Layers.cmake")
endif()
list(LENGTH files checked)
message("layers: ${checked} files of src/ include only their own layer and the layers below")
