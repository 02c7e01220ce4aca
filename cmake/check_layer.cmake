# Run by the build for one layer: every include of the layer's files must name
# a file of the layer itself or of a layer it uses. ROOT: src/; LAYER: the
# layer's folder; USES, KNOWN: comma-separated folders; STAMP: touched when
# every include keeps the rule.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" uses "${USES}")
string(REPLACE "," ";" known "${KNOWN}")
# Subfolders that are layers of their own (platform/posix) are not the
# parent's: the longest folder that holds an include decides.
list(SORT known COMPARE STRING ORDER DESCENDING)

# The layer a path under src/ belongs to; empty when none.
function(layer_of path out)
  foreach(dir IN LISTS known)
    if(path MATCHES "^${dir}/")
      set(${out} ${dir} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(own ${ROOT}/${LAYER})
file(GLOB_RECURSE files ${own}/*.cpp ${own}/*.h)
set(broken "")
foreach(file IN LISTS files)
  # A subfolder that is a layer of its own is checked as that layer.
  file(RELATIVE_PATH relative ${ROOT} ${file})
  layer_of(${relative} home)
  if(NOT home STREQUAL LAYER)
    continue()
  endif()
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    layer_of(${included} layer)
    if(layer STREQUAL "" OR layer STREQUAL LAYER OR layer IN_LIST uses)
      continue()
    endif()
    string(REPLACE ";" ", " allowed "${LAYER};${uses}")
    string(APPEND broken
           "\n  src/${relative} includes \"${included}\": layer ${LAYER} may use only ${allowed}")
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "Layer rule broken (each folder uses only the layers below it that "
                      "its CMake library names):${broken}")
endif()
file(TOUCH ${STAMP})
