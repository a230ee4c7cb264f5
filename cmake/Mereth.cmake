# Each layer folder is one static library made of every .cpp in it (and its
# listed subfolders), so adding a module never means editing a build file.
# Tests beside the code: <folder>/tests/*_test.cpp become one executable per
# folder; files named *_mt_test.cpp build into <folder>_mt_tests instead,
# which every sanitizer run executes and the thread-sanitizer run picks up
# through the label "threads".

function(mereth_library name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND sources ${more})
  endforeach()
  foreach(skip IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${skip})
  endforeach()
  if(NOT sources)
    # A layer whose first module is still being written links as nothing.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# GoogleTest's header, compiled once for a test program: parsing it took
# two fifths of each sanitized test file's compile.
function(mereth_test_header target)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
endfunction()

# LONG_TESTS: gtest filters of the tests that cost more than a tenth of
# the test command's bound for each test, registered with LONG_TIMEOUT
# (seconds), over ten times the processor time the longest of them takes
# alone under the sanitizers; the caller says why they cost so much.
function(mereth_tests name)
  if(NOT MERETH_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LONG_TIMEOUT" "DEPENDS;LONG_TESTS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB mt_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_mt_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_fixture.cpp)
  if(mt_tests)
    list(REMOVE_ITEM tests ${mt_tests})
  endif()
  if(tests)
    add_executable(${name}_tests ${tests} ${helpers})
    target_link_libraries(${name}_tests PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main)
    mereth_test_header(${name}_tests)
    # The program's folder of the tests that start the program lies in the
    # build tree, not in the home folder of whoever runs them. Listing the
    # tests of a sanitized build on a loaded machine can take far longer
    # than CMake's five seconds.
    set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set(environment ENVIRONMENT "MERETH_HOME=${CMAKE_CURRENT_BINARY_DIR}/home")
    if(ARG_LONG_TESTS)
      list(JOIN ARG_LONG_TESTS ":" long)
      gtest_discover_tests(${name}_tests ${discovery} TEST_FILTER "-${long}" PROPERTIES ${environment})
      gtest_discover_tests(${name}_tests ${discovery} TEST_FILTER "${long}"
                           PROPERTIES ${environment} TIMEOUT ${ARG_LONG_TIMEOUT})
    else()
      gtest_discover_tests(${name}_tests ${discovery} PROPERTIES ${environment})
    endif()
  endif()
  if(mt_tests)
    add_executable(${name}_mt_tests ${mt_tests} ${helpers})
    target_link_libraries(${name}_mt_tests PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main)
    mereth_test_header(${name}_mt_tests)
    gtest_discover_tests(${name}_mt_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         TEST_PREFIX "threads." PROPERTIES LABELS threads
                         ENVIRONMENT "MERETH_HOME=${CMAKE_CURRENT_BINARY_DIR}/home")
    set_property(GLOBAL APPEND PROPERTY MERETH_MT_TESTS ${name}_mt_tests)
  endif()
endfunction()
