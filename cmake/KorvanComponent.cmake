# korvan_component(<name> [DEPS ...])
#
# Declares the static library korvan_<name> (hyphens become underscores) for the component in
# the current directory: every .cc file of the directory and of its sub-folders, except the
# *_test.cc files and everything under a testing/ folder, which are built into one GoogleTest
# binary per component and registered with CTest. Includes are rooted at the repository top. DEPS names the components it builds on
# (korvan_<dep>) and the imported targets it uses.
function(korvan_component name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "-" "_" target "korvan_${name}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  set(tests ${sources})
  list(FILTER sources EXCLUDE REGEX "(_test\\.cc|/testing/.*)$")
  list(FILTER tests INCLUDE REGEX "(_test\\.cc|/testing/.*\\.cc)$")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    # A component of headers only, so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  if(KORVAN_TESTS AND tests)
    add_executable(${target}_test ${tests})
    target_link_libraries(${target}_test PRIVATE ${target} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${target}_test PRIVATE KORVAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${target}_test DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
