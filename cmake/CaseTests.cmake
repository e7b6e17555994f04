# Case folders as tests.  Every folder under a suite's cases/ is one test,
# run by tests/run_case.sh (which documents what a folder holds) against a
# built program; a new folder is a new test at the next configure.
#
#   vexlan_add_case_tests(PREFIX e2e PROGRAM vexlan FOLDER ${dir}/cases LABEL e2e)
#     -> tests e2e.menu_exit_3, e2e.help_pages_2, ...
#   vexlan_program_command(vexlan-report report)  -> ${report} starts it here

# The command that starts a built program on this machine: the program
# itself, or in a cross build a wrapper that runs it under the emulator.
# This is the one place that knows about the emulator.
function(vexlan_program_command target out_var)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${out_var} $<TARGET_FILE:${target}> PARENT_SCOPE)
    return()
  endif()
  set(wrapper ${CMAKE_BINARY_DIR}/emulated/${target})
  get_property(made GLOBAL PROPERTY vexlan_emulated_${target})
  if(NOT made)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    file(GENERATE OUTPUT ${wrapper}
         CONTENT "#!/bin/sh\nexec ${emulator} $<TARGET_FILE:${target}> \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    set_property(GLOBAL PROPERTY vexlan_emulated_${target} TRUE)
  endif()
  set(${out_var} ${wrapper} PARENT_SCOPE)
endfunction()

# One test per folder under FOLDER, named PREFIX.<folder>, labelled LABEL.
# FIXTURES names a program that writes the suite's shared input files into
# the working folder before each run.
function(vexlan_add_case_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PREFIX;PROGRAM;FOLDER;LABEL;FIXTURES" "")
  vexlan_program_command(${arg_PROGRAM} program)
  set(options --examples ${PROJECT_SOURCE_DIR}/examples)
  if(arg_FIXTURES)
    vexlan_program_command(${arg_FIXTURES} fixtures)
    list(APPEND options --fixtures ${fixtures})
  endif()
  file(GLOB case_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${arg_FOLDER}/*)
  foreach(case_dir IN LISTS case_dirs)
    if(IS_DIRECTORY ${case_dir})
      get_filename_component(case_name ${case_dir} NAME)
      add_test(NAME ${arg_PREFIX}.${case_name}
               COMMAND bash ${PROJECT_SOURCE_DIR}/tests/run_case.sh ${options} ${program} ${case_dir})
      set_tests_properties(${arg_PREFIX}.${case_name} PROPERTIES
                           LABELS ${arg_LABEL} TIMEOUT 60 SKIP_RETURN_CODE 77)
    endif()
  endforeach()
endfunction()
