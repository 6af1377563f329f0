# Read by ctest (TEST_INCLUDE_FILES): one entry per QtTest function, and per row of a function's
# data table, from the program's own list (-datatags), so a failing row runs alone. Set by the
# caller: velmora_cmake, velmora_qtest_program, velmora_qtest_prefix, velmora_qtest_timeout
# (may be empty).
if(NOT EXISTS "${velmora_qtest_program}")
  add_test("${velmora_qtest_prefix}_NOT_BUILT" "${velmora_qtest_prefix}_NOT_BUILT")
  return()
endif()
# Through cmake -E env: ctest's own environment, which every test inherits, stays as it is. A
# leak report of a sanitizer build must not stop the listing.
execute_process(COMMAND "${velmora_cmake}" -E env QT_QPA_PLATFORM=offscreen
                        ASAN_OPTIONS=detect_leaks=0 "${velmora_qtest_program}" -datatags
                OUTPUT_VARIABLE listing ERROR_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  add_test("${velmora_qtest_prefix}_LIST_FAILED" "${velmora_qtest_prefix}_LIST_FAILED")
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # "Class function" or "Class function data tag"; the tag may hold blanks and colons.
  if(NOT line MATCHES "^[A-Za-z_][A-Za-z0-9_]* ([A-Za-z_][A-Za-z0-9_]*)( (.+))?$")
    continue()
  endif()
  set(function "${CMAKE_MATCH_1}")
  set(tag "${CMAKE_MATCH_3}")
  if(tag STREQUAL "")
    set(name "${velmora_qtest_prefix}.${function}")
    set(selection "${function}")
  else()
    set(name "${velmora_qtest_prefix}.${function}/${tag}")
    set(selection "${function}:${tag}")
  endif()
  add_test("${name}" "${velmora_qtest_program}" "${selection}")
  set_tests_properties("${name}" PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(velmora_qtest_timeout)
    set_tests_properties("${name}" PROPERTIES TIMEOUT "${velmora_qtest_timeout}")
  endif()
endforeach()
