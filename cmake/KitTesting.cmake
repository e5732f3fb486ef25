# GoogleTest programs run by ctest under Wine.
option(KIT_TESTS "Build the test programs" ON)

if(KIT_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)
endif()

# kit_add_gtest(<target> SOURCES <files...> [LIBS <libs...>] [RESOURCE_LOCK <name>])
# Each test case becomes its own ctest test; discovery runs at test time so the
# build never needs Wine.
function(kit_add_gtest target)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${KIT_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kit_test_support GTest::gmock kit_test_main)
  set(props TIMEOUT 120)
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    TEST_PREFIX "${target}."
    PROPERTIES ${props})
endfunction()
