# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on the staged package before it is packed: each program loses
# its symbols and the .comment and .note sections, as dh_strip leaves them.
foreach(program IN LISTS CPACK_WAVELOOM_PROGRAMS)
  set(file ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${program})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "strip: ${file} is not staged")
  endif()
  execute_process(
    COMMAND ${CPACK_WAVELOOM_STRIP} --remove-section=.comment --remove-section=.note
            --strip-unneeded ${file}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip: ${CPACK_WAVELOOM_STRIP} failed on ${file}")
  endif()
endforeach()
