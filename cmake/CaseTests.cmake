# Case folders as tests.  Every folder under a suite's cases/ is one test,
# run by tests/run_case.sh (which documents what a folder holds) against a
# built program; a new folder is a new test at the next configure.
#
#   vexlan_add_case_tests(PREFIX e2e PROGRAM vexlan FOLDER ${dir}/cases LABEL e2e)
#     -> tests e2e.menu_exit_3, e2e.help_pages_2, ...
#   vexlan_program_command(vexlan-report report)  -> ${report} starts it here
#   a case folder holding needs_json, in a build without JSON
#     -> the test is skipped: "SKIP: needs JSON, VEXLAN_JSON is OFF"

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

# The markers a case folder holds when it needs an optional feature
# (cmake/Features.cmake), each as MARKER:FEATURE.
set(vexlan_case_feature_markers
  needs_json:JSON
  needs_resample:RESAMPLE
  needs_edf:EDF
  needs_pages:PAGES)

# One test per folder under FOLDER, named PREFIX.<folder>, labelled LABEL.
# FIXTURES names a program that writes the suite's shared input files into
# the working folder before each run.  A case that needs a feature this
# build lacks is given to the runner with --skip and the reason: its folder
# is still checked, then it is skipped (status 77).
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
      set(case_options ${options})
      file(GLOB markers RELATIVE ${case_dir} CONFIGURE_DEPENDS ${case_dir}/needs_*)
      foreach(marker IN LISTS markers)
        set(entry ${vexlan_case_feature_markers})
        list(FILTER entry INCLUDE REGEX "^${marker}:")
        if(NOT entry)
          message(FATAL_ERROR "${case_dir}/${marker} is none of the markers of ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
        endif()
        string(REGEX REPLACE "^[^:]*:" "" feature "${entry}")
        if(NOT VEXLAN_HAVE_${feature})
          list(APPEND case_options --skip "needs ${feature}, ${VEXLAN_${feature}_MISSING}")
        endif()
      endforeach()
      add_test(NAME ${arg_PREFIX}.${case_name}
               COMMAND bash ${PROJECT_SOURCE_DIR}/tests/run_case.sh ${case_options} ${program} ${case_dir})
      set_tests_properties(${arg_PREFIX}.${case_name} PROPERTIES
                           LABELS ${arg_LABEL} TIMEOUT 60 SKIP_RETURN_CODE 77)
    endif()
  endforeach()
endfunction()
