# The include check of the layer tables (cmake/Layers.cmake): every
# `#include "<folder>/..."` line under src/ must name a folder of the
# including file's own layer or of a layer below it, and every such line
# under game/ an area of its own or below. Every include that points up is
# reported as file:line, and the check fails; so does a folder of src/ or
# game/ that its table does not place.
#
#   cmake -DSOURCE_DIR=<project root> -P tools/check_layers.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
include(${SOURCE_DIR}/cmake/Layers.cmake)

set(failures 0)
set(checked 0)

# check_tree(<folder of the project> <layer table>): the check over one tree.
function(check_tree tree table)
  set(layer 0)
  foreach(entry IN LISTS ${table})
    string(REPLACE " " ";" folders "${entry}")
    foreach(folder IN LISTS folders)
      if(DEFINED layer_of_${folder})
        message(FATAL_ERROR "cmake/Layers.cmake names ${folder} twice in ${table}")
      endif()
      set(layer_of_${folder} ${layer})
      set(folders_of_${layer} "${entry}")
    endforeach()
    math(EXPR layer "${layer} + 1")
  endforeach()

  set(root ${SOURCE_DIR}/${tree})
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  foreach(folder IN LISTS entries)
    if(IS_DIRECTORY ${root}/${folder} AND NOT DEFINED layer_of_${folder})
      message("${tree}/${folder}: not placed in cmake/Layers.cmake")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()

  set(include_pattern "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/[^\"]*\"")
  file(GLOB_RECURSE files RELATIVE ${root}
    ${root}/*.h ${root}/*.hpp ${root}/*.c ${root}/*.cpp ${root}/*.inc)
  list(SORT files)
  foreach(file IN LISTS files)
    string(REGEX MATCH "^[^/]+" from "${file}")
    if(NOT DEFINED layer_of_${from})
      continue()  # reported above
    endif()
    file(STRINGS ${root}/${file} lines REGEX "${include_pattern}")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "${include_pattern}" included "${line}")
      set(to "${CMAKE_MATCH_1}")
      # Folders of another tree (the engine's, seen from game/) are not
      # ruled here.
      if(NOT IS_DIRECTORY ${root}/${to})
        continue()
      endif()
      if(NOT DEFINED layer_of_${to})
        continue()  # reported above
      endif()
      if(layer_of_${to} GREATER layer_of_${from})
        # The line's number, counted only for the lines reported.
        file(READ ${root}/${file} text)
        string(FIND "${text}" "${line}" at)
        string(SUBSTRING "${text}" 0 ${at} before)
        string(REGEX MATCHALL "\n" breaks "${before}")
        list(LENGTH breaks number)
        math(EXPR number "${number} + 1")
        string(STRIP "${line}" shown)
        set(upper "${folders_of_${layer_of_${to}}}")
        set(lower "${folders_of_${layer_of_${from}}}")
        message("${tree}/${file}:${number}: ${shown} points up: ${to} (layer \"${upper}\") "
                "is above ${from} (layer \"${lower}\")")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
  list(LENGTH files count)
  math(EXPR total "${checked} + ${count}")
  set(failures ${failures} PARENT_SCOPE)
  set(checked ${total} PARENT_SCOPE)
endfunction()

check_tree(src RUNNER_LAYERS)
check_tree(game GAME_LAYERS)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layering fault(s): see cmake/Layers.cmake")
endif()
message("layers: ${checked} files of src/ and game/ include only their own layer and the layers below")
