# One library per folder: every .cpp/.cxx in the folder (and listed sub-folders)
# belongs to it; its tests are every .cpp in tests/, one GoogleTest program.

function(vld_library name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS" ${ARGN})
  # Headers are listed too, so that AUTOMOC sees a new Q_OBJECT header at once.
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.cxx ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cxx
                      ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  vld_header_check(${name} ${sources})
endfunction()

# The suite's programs (vld3d, vld, waypost) are built into one folder, as
# they are installed: each finds the other beside itself.
set(VLD_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)
function(vld_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VLD_PROGRAM_DIR})
endfunction()

option(VLD_HEADER_CHECK "Compile every public header as the only include of a file" ON)

# Every header of a library compiles as the first and only include of a file:
# one generated source per header, built (without optimisation) as an object
# library that is part of the normal build.
function(vld_header_check lib)
  if(NOT VLD_HEADER_CHECK)
    return()
  endif()
  set(checks)
  foreach(file ${ARGN})
    if(NOT file MATCHES "\\.h$")
      continue()
    endif()
    file(RELATIVE_PATH VLD_CHECKED_HEADER ${CMAKE_SOURCE_DIR} ${file})
    string(MAKE_C_IDENTIFIER ${VLD_CHECKED_HEADER} id)
    set(check ${CMAKE_CURRENT_BINARY_DIR}/header_check/${id}.cpp)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/HeaderCheck.cpp.in ${check} @ONLY)
    list(APPEND checks ${check})
  endforeach()
  if(NOT checks)
    return()
  endif()
  add_library(${lib}_header_check OBJECT ${checks})
  target_link_libraries(${lib}_header_check PRIVATE ${lib})
  target_compile_options(${lib}_header_check PRIVATE -O0)
  set_target_properties(${lib}_header_check PROPERTIES AUTOMOC OFF)
endfunction()

# The main of every test program: GoogleTest's, with each test named as it
# starts and a watchdog that stops (and names) a test that runs far too long.
if(VLD_BUILD_TESTS AND NOT TARGET vld_test_main)
  add_library(vld_test_main STATIC ${CMAKE_SOURCE_DIR}/platform/tests/main/TestMain.cpp)
  target_include_directories(vld_test_main PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(vld_test_main PUBLIC GTest::gtest Threads::Threads)
endif()

# Real scans and other programs' model files are kept outside the repository,
# in shared/testdata/real beside the clone: without them the tests that read
# them are skipped, each saying which file it missed.
if(VLD_BUILD_TESTS AND NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/../shared/testdata/real)
  get_filename_component(vld_real_test_files ${CMAKE_SOURCE_DIR}/../shared/testdata/real ABSOLUTE)
  message(WARNING "The real test files are not here (${vld_real_test_files} is missing): the tests that read "
                  "them will be skipped. See docs/developers.md.")
endif()

# vld_add_test(<test program> [DESKTOP] [SHARDS n] [ENV var=value ...])
# Adds a test program to ctest: as one test, or as n tests that each run a
# share of its tests, side by side. DESKTOP: the tests show windows and type
# into them; each run of the program gets a virtual display of its own with a
# window manager (scripts/own-display.sh), so no other program's window takes
# their focus.
function(vld_add_test exe)
  cmake_parse_arguments(ARG "DESKTOP" "SHARDS" "ENV" ${ARGN})
  set(command $<TARGET_FILE:${exe}>)
  if(ARG_DESKTOP)
    set(command ${CMAKE_SOURCE_DIR}/scripts/own-display.sh ${command})
  endif()
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${exe} COMMAND ${command})
    # On a loaded machine (a shared build server, runs side by side) the
    # programs that show windows take several times as long as alone.
    set_tests_properties(${exe} PROPERTIES ENVIRONMENT "${ARG_ENV}" TIMEOUT 3600)
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(name ${exe}_${number}_of_${ARG_SHARDS})
    set(environment ${ARG_ENV})
    list(APPEND environment GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${index})
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 3600)
  endforeach()
endfunction()

# vld_tests(<library> [DESKTOP] [SHARDS n] [ENV var=value ...] [DEPS extra libs])
# The library's test program from its tests/ folder; DESKTOP and SHARDS as
# for vld_add_test.
function(vld_tests lib)
  if(NOT VLD_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "DESKTOP" "SHARDS" "ENV;DEPS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  if(NOT test_sources)
    return()
  endif()
  set(exe ${lib}_tests)
  add_executable(${exe} ${test_sources})
  target_link_libraries(${exe} PRIVATE ${lib} ${ARG_DEPS} Qt5::Test GTest::gtest GTest::gmock vld_test_main)
  target_compile_definitions(${exe} PRIVATE
    VLD_TESTDATA_REAL="${CMAKE_SOURCE_DIR}/../shared/testdata/real"
    VLD_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    VLD_X_SESSION="${CMAKE_SOURCE_DIR}/scripts/in-x-session.sh")
  set(options)
  if(ARG_DESKTOP)
    list(APPEND options DESKTOP)
  endif()
  vld_add_test(${exe} ${options} SHARDS "${ARG_SHARDS}" ENV ${ARG_ENV})
endfunction()
