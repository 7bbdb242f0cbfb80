# One library target per folder; its tests are every .cpp under tests/ folders
# below it, built into one test binary registered with ctest.
function(quelbrane_library target)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER _sources EXCLUDE REGEX "/tests/")
  if(ARG_EXCLUDE)
    list(FILTER _sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  list(FILTER _sources EXCLUDE REGEX "/benchmarks/")
  add_library(${target} STATIC ${_sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} quelbrane_juce)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  quelbrane_precompile(${target})
  quelbrane_unity(${target})
endfunction()

# Our own targets compile as unity builds unless QUELBRANE_UNITY is off: a cold build on
# two cores is the budget. The JUCE library is not one of them. Sources therefore keep
# file-local names unique within their folder (a named namespace, or a name of their own
# inside the anonymous one).
option(QUELBRANE_UNITY "Unity builds of the project's own targets" ON)
set(QUELBRANE_UNITY_BATCH 16 CACHE STRING "Sources per unity file")

function(quelbrane_unity target)
  if(QUELBRANE_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUELBRANE_UNITY_BATCH})
    # GCC takes each source a unity file includes for a header, and warns of every test
    # fixture in an anonymous namespace as if other translation units could see it.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# The everyday optimised build keeps line tables only (-g1): backtraces and sanitizer
# reports keep their file and line, and a cold build spends less time writing debug
# information. The shared precompiled header is built with the same option.
function(quelbrane_debug_info target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

# Test code compiles unoptimised and without debug information in the everyday build.
# Test sources were most of a cold build's compile time, two thirds of it spent
# optimising: the code under test is in the libraries, optimised, and a failed case
# names its file and line without debug information. Sanitizer builds keep the flags
# of the libraries, for the test frames in their reports.
function(quelbrane_test_flags target)
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O0> $<$<CONFIG:RelWithDebInfo>:-g0>)
  endif()
endfunction()

# LLVM's linker (Debian's lld) links a test binary several times faster than the
# default one, and every test binary is linked again whenever a library below it changes.
option(QUELBRANE_LLD "Link with lld when the compiler can" ON)
if(QUELBRANE_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld QUELBRANE_HAVE_LLD)
  if(QUELBRANE_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Executables compile as position-independent code like the libraries, so the
# shared precompiled header (built -fPIC) stays valid for them. PCH names another
# shared header than quelbrane_pch, for targets whose flags match that one's.
function(quelbrane_precompile target)
  cmake_parse_arguments(ARG "" "PCH" "" ${ARGN})
  if(NOT ARG_PCH)
    set(ARG_PCH quelbrane_pch)
  endif()
  quelbrane_debug_info(${target})
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE -fPIC)
  endif()
  if(TARGET ${ARG_PCH})
    target_precompile_headers(${target} REUSE_FROM ${ARG_PCH})
  endif()
endfunction()

# Tests in files named *DesktopTest.cpp open real windows and depend on keyboard
# focus, which every process on the display shares: they go into a second binary
# whose tests run alone (RUN_SERIAL), so parallel tests cannot steal the focus.
# SHARDS splits the other binary into that many ctest entries that run side by side:
# give it to the binaries that run long, so the last one does not keep one core busy
# while the others idle. SERIAL_CASES (a GoogleTest filter) takes the cases that measure
# real time, such as a device keeping up with its server's clock, out of the shards into
# one entry of their own that runs alone: on a loaded machine they would fail for the
# load, not for the code.
function(quelbrane_tests target)
  cmake_parse_arguments(ARG "" "EXCLUDE;SHARDS;SERIAL_CASES" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  list(REMOVE_DUPLICATES _tests)
  if(ARG_EXCLUDE)
    list(FILTER _tests EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(_desktop ${_tests})
  list(FILTER _desktop INCLUDE REGEX "DesktopTest\\.cpp$")
  list(FILTER _tests EXCLUDE REGEX "DesktopTest\\.cpp$")
  if(_tests)
    quelbrane_test_binary(${target}_tests "${_tests}" ${target} ${ARG_DEPENDS})
    quelbrane_register_tests(${target}_tests SHARDS ${ARG_SHARDS} SERIAL_CASES "${ARG_SERIAL_CASES}")
  endif()
  if(_desktop)
    quelbrane_test_binary(${target}_desktop_tests "${_desktop}" ${target} ${ARG_DEPENDS})
    quelbrane_register_tests(${target}_desktop_tests SERIAL)
  endif()
endfunction()

# Speed is measured in <target>_benchmarks, built from the folder's benchmarks/*.cpp (and
# its subfolders' */benchmarks/*.cpp with RECURSE) when Google Benchmark is there, and never
# registered with ctest: goals are read from a run, not asserted in tests. LIBS adds
# libraries beyond the target itself.
function(quelbrane_benchmarks target)
  cmake_parse_arguments(ARG "RECURSE" "" "LIBS" ${ARGN})
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
  set(_globs ${CMAKE_CURRENT_SOURCE_DIR}/benchmarks/*.cpp)
  if(ARG_RECURSE)
    list(APPEND _globs ${CMAKE_CURRENT_SOURCE_DIR}/*/benchmarks/*.cpp)
  endif()
  file(GLOB_RECURSE _benchmarks CONFIGURE_DEPENDS ${_globs})
  list(REMOVE_DUPLICATES _benchmarks)
  # Whole programs a benchmark starts (benchmarks/programs/) are targets of their own.
  list(FILTER _benchmarks EXCLUDE REGEX "/benchmarks/programs/")
  if(_benchmarks)
    add_executable(${target}_benchmarks ${_benchmarks})
    target_link_libraries(${target}_benchmarks PRIVATE ${target} ${ARG_LIBS} benchmark::benchmark)
    target_compile_options(${target}_benchmarks PRIVATE -Wall -Wextra)
    quelbrane_precompile(${target}_benchmarks)
  endif()
endfunction()

function(quelbrane_test_binary name sources)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} quelbrane_test_main)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  quelbrane_precompile(${name} PCH quelbrane_test_pch)
  quelbrane_test_flags(${name})
  quelbrane_unity(${name})
endfunction()

# A ctest entry runs a whole test binary (or one shard of its cases, by GoogleTest's
# own GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX), not one process per case: starting a
# process with JUCE's message manager and a display connection cost more than most
# cases take. Brief output prints only what failed, each failure with its case's
# name, so `ctest --output-on-failure` still names them without pages of passes;
# the shared test main names the case that was running when a binary crashes or
# overruns its deadline. Entries are named after their binary (`ctest -R name`
# selects all of its shards).
set(QUELBRANE_TEST_TIMEOUT 600 CACHE STRING "Seconds that one ctest entry (a test binary or a shard of one) may run")

function(quelbrane_register_tests name)
  cmake_parse_arguments(ARG "SERIAL" "SHARDS;SERIAL_CASES" "" ${ARGN})
  if(NOT ARG_SHARDS OR ARG_SERIAL)
    set(ARG_SHARDS 1)
  endif()
  # The main stops a run that nears the entry's timeout itself, so the log says
  # which case hung before ctest kills the process without a word.
  math(EXPR _deadline "${QUELBRANE_TEST_TIMEOUT} - 30")
  set(_environment QUELBRANE_TEST_DEADLINE_SECONDS=${_deadline})
  math(EXPR _last "${ARG_SHARDS} - 1")
  foreach(_index RANGE ${_last})
    if(ARG_SHARDS EQUAL 1)
      set(_entry ${name})
      set(_shard_environment ${_environment})
    else()
      math(EXPR _number "${_index} + 1")
      set(_entry ${name}/shard${_number}of${ARG_SHARDS})
      set(_shard_environment ${_environment} GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${_index})
    endif()
    add_test(NAME ${_entry} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${_entry} PROPERTIES TIMEOUT ${QUELBRANE_TEST_TIMEOUT} ENVIRONMENT "${_shard_environment}")
    if(ARG_SERIAL)
      set_tests_properties(${_entry} PROPERTIES RUN_SERIAL TRUE)
    endif()
    if(ARG_SERIAL_CASES)
      set_property(TEST ${_entry} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${ARG_SERIAL_CASES}")
    endif()
  endforeach()
  if(ARG_SERIAL_CASES)
    add_test(NAME ${name}/alone COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}/alone PROPERTIES TIMEOUT ${QUELBRANE_TEST_TIMEOUT} RUN_SERIAL TRUE
                         ENVIRONMENT "${_environment};GTEST_FILTER=${ARG_SERIAL_CASES}")
  endif()
endfunction()
