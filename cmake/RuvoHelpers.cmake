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
    PROPERTIES ENVIRONMENT "RUVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};MESA_SHADER_CACHE_DISABLE=true")
endfunction()
