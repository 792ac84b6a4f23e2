# Shared build helpers.
#
# ruvo_library(NAME DIR [DEPS ...]) makes a static library from every *.cpp in DIR, plus the
# files in DIR/linux or DIR/win32 for the platform being built. New source files need no CMake
# change; new dependencies go into the directory's own CMakeLists.txt.

function(ruvo_warnings target)
  if(NOT MSVC)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  endif()
endfunction()

function(ruvo_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB common CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  file(GLOB platform CONFIGURE_DEPENDS ${dir}/${RUVO_PLATFORM_DIR}/*.cpp ${dir}/${RUVO_PLATFORM_DIR}/*.c)
  set(sources ${common} ${platform})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    ruvo_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# ruvo_test_suite(NAME DIR LIBS... [FILTER gtest-filter]) builds one GoogleTest executable from
# DIR/*.cpp; FILTER limits which of its tests become ctest entries.
function(ruvo_test_suite name dir)
  cmake_parse_arguments(ARG "" "FILTER" "" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_FILTER)
    set(ARG_FILTER "*")
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock
    GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  ruvo_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "${ARG_FILTER}"
    PROPERTIES ENVIRONMENT "MESA_SHADER_CACHE_DISABLE=true")
  ruvo_skip_when_not_built(${name})
endfunction()

# After gtest_discover_tests(target ... DISCOVERY_MODE PRE_TEST): when the build made only some
# targets and `target` is not among them, its one placeholder test is shown as not run (disabled)
# instead of failing.
function(ruvo_skip_when_not_built target)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_when_not_built.cmake)
  file(GENERATE OUTPUT ${script} CONTENT
    "if(NOT EXISTS \"$<TARGET_FILE:${target}>\")\n  set_tests_properties(${target}_NOT_BUILT PROPERTIES DISABLED TRUE)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# ruvo_program_test(NAME name PROGRAMS target... COMMAND command... [PROPERTIES prop value...])
# registers a test that drives whole programs (arguments may hold semicolons, as in sh -c "a; b").
# When a build made only some targets and one of PROGRAMS is missing, the test is reported as
# skipped instead of failing.
function(ruvo_program_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME" "PROGRAMS;COMMAND;PROPERTIES")
  set(programs)
  foreach(program ${ARG_PROGRAMS})
    list(APPEND programs $<TARGET_FILE:${program}>)
  endforeach()
  add_test(NAME ${ARG_NAME}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/run_if_built.sh ${programs} -- ${ARG_COMMAND})
  set_tests_properties(${ARG_NAME} PROPERTIES SKIP_RETURN_CODE 77 ${ARG_PROPERTIES})
endfunction()
