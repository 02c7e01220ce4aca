# SPDX-License-Identifier: GPL-3.0-or-later
# Each folder of src/ is one layer: a library that names the layers it may
# use. The build checks every include of a layer's files against that list
# before it compiles them, so that an include reaching up, or across into a
# layer not named, fails the build with the rule it breaks.
# Only the standard C++ headers are free: a layer that includes an operating
# system's or a library's header names it under SYSTEM, so that the machine
# stays in the layers that own it.
# waveloom_layer(DIR [RECURSE] [EXCLUDE regex] [USES dirs...] [SYSTEM headers...]
#                [LINKS targets...])
# The library waveloom_DIR (slashes as underscores) of the folder DIR, its
# subfolders too with RECURSE, leaving out the sources EXCLUDE matches; USES
# names the folders it may include from, SYSTEM the system headers it owns
# ("sys/*" for a folder of them), LINKS what else it links.
function(waveloom_layer dir)
  cmake_parse_arguments(PARSE_ARGV 1 layer "RECURSE" "EXCLUDE" "USES;SYSTEM;LINKS")
  string(REPLACE "/" "_" target "waveloom_${dir}")
  set(root ${PROJECT_SOURCE_DIR}/src)
  if(layer_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${root}/${dir}/*.cpp)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${root}/${dir}/*.cpp ${root}/${dir}/*.h)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${root}/${dir}/*.cpp)
    file(GLOB files CONFIGURE_DEPENDS ${root}/${dir}/*.cpp ${root}/${dir}/*.h)
  endif()
  if(layer_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${layer_EXCLUDE}")
  endif()
  set_property(GLOBAL APPEND PROPERTY waveloom_layer_dirs ${dir})

  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layer_checks/${target}.stamp)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/layer_checks)
  string(REPLACE ";" "," uses "${layer_USES}")
  string(REPLACE ";" "," system "${layer_SYSTEM}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DLAYER=${dir} -DUSES=${uses} -DSYSTEM=${system}
            "-DKNOWN=$<JOIN:$<TARGET_PROPERTY:waveloom_layer_rules,LAYER_DIRS>,$<COMMA>>"
            -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/check_layer.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_layer.cmake
    COMMENT "Checking the includes of layer ${dir}"
    VERBATIM)
  add_custom_target(${target}_layer_check DEPENDS ${stamp})

  add_library(${target} STATIC ${sources} ${layer_UNPARSED_ARGUMENTS})
  set_property(GLOBAL APPEND PROPERTY waveloom_layer_targets ${target})
  add_dependencies(${target} ${target}_layer_check)
  target_include_directories(${target} PUBLIC ${root})
  foreach(used IN LISTS layer_USES)
    string(REPLACE "/" "_" used_target "waveloom_${used}")
    target_link_libraries(${target} PUBLIC ${used_target})
  endforeach()
  target_link_libraries(${target} PUBLIC ${layer_LINKS})
endfunction()

# Every layer folder, known once all layers are declared; the checks read it
# when the build runs.
add_custom_target(waveloom_layer_rules)
function(waveloom_layers_declared)
  get_property(dirs GLOBAL PROPERTY waveloom_layer_dirs)
  set_property(TARGET waveloom_layer_rules PROPERTY LAYER_DIRS ${dirs})
endfunction()
