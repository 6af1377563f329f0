# The one way a test joins ctest.
#
# velmora_add_test(<name>
#   [TARGET <executable> SOURCES <file>... [LIBRARIES <target>...] [DEFINITIONS <def>...]
#    [DEPENDS <target>...] [LINK_OPTIONS <option>...]]   builds the test's own program
#   GTEST | QTEST | COMMAND <program> <argument>...       how it runs
#   [EACH_CASE] [DISCOVERY_TIMEOUT <seconds>]             one entry per case
#   [CASE_FILTER <gtest filter>]                          EACH_CASE: only the cases it matches
#   [SHARED_FIXTURES <name>]                              EACH_CASE: fixtures made once per run
#   [XVFB] [TIMEOUT <seconds>] [SKIP_RETURN_CODE <code>])
#
# GTEST runs the GoogleTest program as one entry <name>, or with EACH_CASE as one entry per case
# named <name>.<Suite>.<Case>, and per row of a table: <name>.<Table>/<Suite>.<Case>/<Row>.
# QTEST runs the QtTest program offscreen, with EACH_CASE as one entry per function,
# <name>.<function>, and per row of its data table, <name>.<function>/<row>
# (VelmoraQtTestCases.cmake). COMMAND runs anything, and with XVFB on a virtual display of its
# own, one such test at a time.
# SHARED_FIXTURES adds a setup entry <name>.fixtures that runs the program's Fixtures.AreMade
# with VELMORA_FIXTURES_DIR and VELMORA_FIXTURES_MAKE set, before any of its cases, and a
# cleanup entry that removes them; every case finds them through VELMORA_FIXTURES_DIR
# (tests/encoder/shared_fixtures.h).
include(GoogleTest)
set(VELMORA_QTEST_CASES ${CMAKE_CURRENT_LIST_DIR}/VelmoraQtTestCases.cmake)

function(velmora_add_test name)
  cmake_parse_arguments(
    PARSE_ARGV 1 T "GTEST;QTEST;EACH_CASE;XVFB"
    "TARGET;TIMEOUT;SKIP_RETURN_CODE;DISCOVERY_TIMEOUT;SHARED_FIXTURES;CASE_FILTER"
    "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS;LINK_OPTIONS;COMMAND")
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velmora_add_test(${name}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()

  if(T_SOURCES)
    add_executable(${T_TARGET} ${T_SOURCES})
    target_link_libraries(${T_TARGET} PRIVATE ${T_LIBRARIES} velmora_warnings)
    if(T_GTEST)
      target_link_libraries(${T_TARGET} PRIVATE GTest::gtest_main)
    elseif(T_QTEST)
      target_link_libraries(${T_TARGET} PRIVATE Qt6::Test)
      set_target_properties(${T_TARGET} PROPERTIES AUTOMOC ON)
    endif()
    target_compile_definitions(${T_TARGET} PRIVATE ${T_DEFINITIONS})
    target_link_options(${T_TARGET} PRIVATE ${T_LINK_OPTIONS})
    if(T_DEPENDS)
      add_dependencies(${T_TARGET} ${T_DEPENDS})
    endif()
  endif()

  if(T_GTEST AND T_EACH_CASE)
    set(discovery_timeout 30)
    if(T_DISCOVERY_TIMEOUT)
      set(discovery_timeout ${T_DISCOVERY_TIMEOUT})
    endif()
    set(properties)
    if(T_TIMEOUT)
      list(APPEND properties TIMEOUT ${T_TIMEOUT})
    endif()
    if(T_SHARED_FIXTURES)
      set(folder ${CMAKE_CURRENT_BINARY_DIR}/${T_SHARED_FIXTURES})
      add_test(NAME ${name}.fixtures COMMAND ${T_TARGET} --gtest_filter=Fixtures.AreMade)
      set_tests_properties(${name}.fixtures PROPERTIES FIXTURES_SETUP ${T_SHARED_FIXTURES}
                           ENVIRONMENT "VELMORA_FIXTURES_DIR=${folder};VELMORA_FIXTURES_MAKE=1")
      if(T_TIMEOUT)
        set_tests_properties(${name}.fixtures PROPERTIES TIMEOUT ${T_TIMEOUT})
      endif()
      add_test(NAME ${name}.fixtures_removed COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder})
      set_tests_properties(${name}.fixtures_removed PROPERTIES FIXTURES_CLEANUP
                           ${T_SHARED_FIXTURES})
      list(APPEND properties FIXTURES_REQUIRED ${T_SHARED_FIXTURES} ENVIRONMENT
           "VELMORA_FIXTURES_DIR=${folder}")
    endif()
    if(properties)
      list(PREPEND properties PROPERTIES)
    endif()
    if(T_CASE_FILTER)
      list(APPEND properties TEST_FILTER ${T_CASE_FILTER})
    endif()
    # A row of a table is named by its own name, never by a dump of its value.
    gtest_discover_tests(${T_TARGET} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT ${discovery_timeout}
                         NO_PRETTY_VALUES ${properties})
    return()
  endif()

  if(T_QTEST AND T_EACH_CASE)
    set(cases ${CMAKE_CURRENT_BINARY_DIR}/${name}_cases.cmake)
    file(GENERATE OUTPUT ${cases} CONTENT "set(velmora_cmake [==[${CMAKE_COMMAND}]==])
set(velmora_qtest_program [==[$<TARGET_FILE:${T_TARGET}>]==])
set(velmora_qtest_prefix [==[${name}]==])
set(velmora_qtest_timeout [==[${T_TIMEOUT}]==])
include([==[${VELMORA_QTEST_CASES}]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${cases})
    return()
  endif()

  if(T_GTEST OR T_QTEST)
    set(command ${T_TARGET})
  else()
    set(command ${T_COMMAND})
  endif()
  if(T_XVFB)
    find_program(XVFB_RUN xvfb-run REQUIRED)
    # -noreset keeps the keys the tests bind when their last client leaves.
    set(command ${XVFB_RUN} -a -s "-screen 0 1280x1024x24 -noreset" ${command})
  endif()
  add_test(NAME ${name} COMMAND ${command})

  if(T_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_SKIP_RETURN_CODE)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${T_SKIP_RETURN_CODE})
  endif()
  if(T_QTEST)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(T_XVFB)
    # xvfb-run -a can hand the same display number to two servers started at once.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK xvfb)
    # libxkbcommon-x11 copies X atom names with strndup from unterminated buffers, which is
    # correct, yet ASan's strict string checks measure them with strlen.
    set_property(TEST ${name} PROPERTY ENVIRONMENT_MODIFICATION
                 "ASAN_OPTIONS=string_append::intercept_strndup=0")
  endif()
endfunction()
