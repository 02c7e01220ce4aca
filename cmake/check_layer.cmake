# SPDX-License-Identifier: GPL-3.0-or-later
# Run by the build for one layer: every include of the layer's files must name
# a file of the layer itself or of a layer it uses, and every system header
# must be a standard C++ one or one the layer owns. ROOT: src/; LAYER: the
# layer's folder; USES, KNOWN: comma-separated folders; SYSTEM: the
# comma-separated system headers the layer owns, "dir/*" for a whole folder;
# STAMP: touched when every include keeps the rules.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" uses "${USES}")
string(REPLACE "," ";" known "${KNOWN}")
string(REPLACE "," ";" owned "${SYSTEM}")

# The headers of the C++ standard library, the C ones in their <cname> form:
# plain C++, fine in every layer.
set(standard_headers
    algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
    chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
    coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar
    cwchar cwctype deque exception execution expected filesystem format forward_list fstream
    functional future generator initializer_list iomanip ios iosfwd iostream istream iterator
    latch limits list locale map mdspan memory memory_resource mutex new numbers numeric
    optional ostream print queue random ranges ratio regex scoped_allocator semaphore set
    shared_mutex source_location span spanstream sstream stack stacktrace stdexcept stdfloat
    stop_token streambuf string string_view syncstream system_error thread tuple type_traits
    typeindex typeinfo unordered_map unordered_set utility valarray variant vector version)

# Whether the layer owns this system header.
function(owns header out)
  foreach(pattern IN LISTS owned)
    if(pattern MATCHES "/\\*$")
      string(REGEX REPLACE "\\*$" "" folder "${pattern}")
      string(FIND "${header}" "${folder}" at)
      if(at EQUAL 0)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    elseif(header STREQUAL pattern)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()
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
set(unowned "")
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
    set(allowed_layers ${LAYER} ${uses})
    list(JOIN allowed_layers ", " allowed)
    string(APPEND broken
           "\n  src/${relative} includes \"${included}\": layer ${LAYER} may use only ${allowed}")
  endforeach()
  file(STRINGS ${file} systems REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line IN LISTS systems)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*" "\\1" included "${line}")
    if(included IN_LIST standard_headers)
      continue()
    endif()
    owns(${included} owner)
    if(owner)
      continue()
    endif()
    if(owned)
      string(REPLACE ";" ", " allowed "${owned}")
    else()
      set(allowed "none")
    endif()
    string(APPEND unowned "\n  src/${relative} includes <${included}>: layer ${LAYER} owns "
           "only the system headers ${allowed}")
  endforeach()
endforeach()
if(broken OR unowned)
  set(rules "")
  if(broken)
    string(APPEND rules "Layer rule broken (each folder uses only the layers below it that "
           "its CMake library names):${broken}\n")
  endif()
  if(unowned)
    string(APPEND rules "System header rule broken (standard C++ headers anywhere; the "
           "operating system's and libraries' only in a layer whose CMake library owns "
           "them under SYSTEM):${unowned}\n")
  endif()
  message(FATAL_ERROR "${rules}")
endif()
file(TOUCH ${STAMP})
