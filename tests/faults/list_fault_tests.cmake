# Writes one CTest test per fault case the injector lists: run after each
# build of the injector (see CMakeLists.txt).
#
#   cmake -D injector=... -D program=.../vexlan -D output=fault_tests.cmake -P list_fault_tests.cmake
#     -> add_test(faults.full_device ...) and its properties, one per case
execute_process(COMMAND ${injector} ${program} --list
                OUTPUT_VARIABLE names RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${injector} --list failed (${result})")
endif()
string(REPLACE "\n" ";" names "${names}")
set(tests "")
foreach(name IN LISTS names)
  if(name STREQUAL "")
    continue()
  endif()
  string(APPEND tests "add_test([=[faults.${name}]=] [=[${injector}]=] [=[${program}]=] [=[${name}]=])\n"
         "set_tests_properties([=[faults.${name}]=] PROPERTIES LABELS faults TIMEOUT 60 SKIP_RETURN_CODE 77)\n")
endforeach()
file(WRITE ${output} "${tests}")
