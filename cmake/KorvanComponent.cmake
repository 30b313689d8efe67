# korvan_component(<name> SOURCES ... [DEPS ...] [TESTS ...])
#
# Declares the static library korvan_<name> (hyphens become underscores) for the component in
# the current directory. Includes are rooted at the repository top. DEPS names other components
# (korvan_<dep>) or imported targets; TESTS lists GoogleTest sources, built into one test binary
# per component and registered with CTest.
function(korvan_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;TESTS" ${ARGN})
  string(REPLACE "-" "_" target "korvan_${name}")
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  if(KORVAN_TESTS AND ARG_TESTS)
    add_executable(${target}_test ${ARG_TESTS})
    target_link_libraries(${target}_test PRIVATE ${target} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${target}_test DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
