include(GoogleTest)

# zendra_add_test_suite(NAME SOURCES a.cpp ... LIBS lib ...)
# One GoogleTest executable per area; each test case becomes a CTest test.
# Tests get their own scratch directory from the fixture helpers in
# tests/support, so suites run in parallel.
function(zendra_add_test_suite name)
  # LOCK names a resource the suite's tests hold one at a time.
  cmake_parse_arguments(ARG "" "LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(lock "")
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    # One variable per property: gtest_discover_tests splits list values.
    PROPERTIES SKIP_RETURN_CODE 77 ${lock}
      ENVIRONMENT "ZENDRA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      ENVIRONMENT_MODIFICATION "ZENDRA_PROGRAM_DIR=set:${ZENDRA_PROGRAM_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Adds every subdirectory of the current directory that has a CMakeLists.txt.
function(zendra_add_area_subdirectories)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
