# Helpers that keep every module's target alike.
#
# zeltrav_module(<name> [DEPS <targets>...] [EXCLUDE <files>...])
#   Static, position-independent library zeltrav_<name> from src/<name>/src/*.cpp,
#   leaving out the EXCLUDE files (paths relative to src/<name>/src/, such as
#   the executable's entry point).
#   Public headers live in src/<name>/ and are included as "<name>/Header.h".
#   A module without sources becomes an INTERFACE library.
#
# zeltrav_test(<name> [DEPS <targets>...] [XVFB])
#   Test program test_<name> from tests/<name>/*.cpp, registered with CTest.
#   XVFB marks tests that need a display; the test command runs the whole
#   suite under Xvfb, so this only labels them.

set(ZELTRAV_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wno-missing-field-initializers)

function(zeltrav_warnings target)
  target_compile_options(${target} PRIVATE ${ZELTRAV_WARNINGS})
  if(ZELTRAV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(zeltrav_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/src/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/${name}/src/${excluded})
  endforeach()
  set(target zeltrav_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    zeltrav_warnings(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  add_library(zeltrav::${name} ALIAS ${target})
endfunction()

function(zeltrav_test name)
  cmake_parse_arguments(ARG "XVFB" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target test_${name})
  add_executable(${target} ${sources} ${ZELTRAV_TEST_EXTRA_OBJECTS})
  if(ZELTRAV_TEST_EXTRA_OBJECTS)
    # Libraries loaded later with dlopen must see the program's own dlclose.
    target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=dlclose)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  zeltrav_warnings(${target})
  set(labels ${name})
  if(ARG_XVFB)
    list(APPEND labels gpu)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}")
endfunction()

function(zeltrav_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/${name}/*.cpp)
  set(target bench_${name})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  zeltrav_warnings(${target})
endfunction()
