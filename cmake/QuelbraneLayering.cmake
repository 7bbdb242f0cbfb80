# Layering checks: a target includes only headers of targets it links, and every
# header compiles on its own (scripts/layering/check_layering.py says how and what
# that costs). The graph is CMake's own: once every folder has declared its targets,
# quelbrane_layering_checks() writes each target's folder, type, sources and direct
# links into the build folder for the checker to read.

# Every target declared in a folder and the folders below it.
function(_quelbrane_collect_targets dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _subdirs)
    _quelbrane_collect_targets(${_sub} _below)
    list(APPEND _targets ${_below})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

function(quelbrane_layering_checks)
  _quelbrane_collect_targets(${CMAKE_SOURCE_DIR} _targets)
  set(_map "")
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(_dir ${_target} SOURCE_DIR)
    string(APPEND _map "target\t${_target}\t${_type}\t${_dir}\n")
    get_target_property(_links ${_target} LINK_LIBRARIES)
    if(NOT _links)
      set(_links "")
    endif()
    foreach(_link IN LISTS _links)
      # Only our own targets own headers in the tree; imported ones and plain
      # library files do not.
      if(TARGET "${_link}")
        get_target_property(_aliased ${_link} ALIASED_TARGET)
        if(_aliased)
          set(_link ${_aliased})
        endif()
        get_target_property(_imported ${_link} IMPORTED)
        if(NOT _imported)
          string(APPEND _map "link\t${_target}\t${_link}\n")
        endif()
      endif()
    endforeach()
    get_target_property(_sources ${_target} SOURCES)
    if(NOT _sources)
      set(_sources "")
    endif()
    foreach(_source IN LISTS _sources)
      if(NOT _source MATCHES "^\\$<")
        string(APPEND _map "source\t${_target}\t${_source}\n")
      endif()
    endforeach()
  endforeach()
  set(_map_file ${CMAKE_BINARY_DIR}/layering/targets.tsv)
  # Written only when it changed, and verbatim (no @ or ${} substitution).
  set(_old "")
  if(EXISTS ${_map_file})
    file(READ ${_map_file} _old)
  endif()
  if(NOT _old STREQUAL _map)
    file(WRITE ${_map_file} "${_map}")
  endif()

  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(_checker ${CMAKE_SOURCE_DIR}/scripts/layering/check_layering.py)
  add_test(NAME Layering.IncludesFollowLinks
           COMMAND Python3::Interpreter ${_checker} links --root ${CMAKE_SOURCE_DIR} --targets ${_map_file})
  set(_header_args headers --root ${CMAKE_SOURCE_DIR} --targets ${_map_file}
      --compile-commands ${CMAKE_BINARY_DIR}/compile_commands.json
      --cache ${CMAKE_BINARY_DIR}/layering/headers-passed.txt)
  add_test(NAME Layering.HeadersCompileAlone COMMAND Python3::Interpreter ${_checker} ${_header_args} --jobs 2)
  # Two compilers at a time, as ctest is told, beside the other tests.
  set_tests_properties(Layering.HeadersCompileAlone PROPERTIES PROCESSORS 2 TIMEOUT 600)
  add_test(NAME Layering.CheckerCatchesFaults
           COMMAND Python3::Interpreter -B -m unittest discover -s ${CMAKE_SOURCE_DIR}/scripts/layering/tests -v)

  # Every header, for a nightly run, on every core.
  cmake_host_system_information(RESULT _cores QUERY NUMBER_OF_LOGICAL_CORES)
  add_custom_target(check_headers
    COMMAND ${CMAKE_COMMAND} -E env QUELBRANE_HEADER_BASE=all $<TARGET_FILE:Python3::Interpreter> ${_checker}
            ${_header_args} --jobs ${_cores}
    DEPENDS quelbrane_pch
    USES_TERMINAL
    VERBATIM)
endfunction()
