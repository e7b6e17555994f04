# One block at the end of configure saying what this build has:
#
#   -- VEXLAN 1.1.0, Release build with GNU 12.2.0 for x86_64
#   --   extended precision of the analysis: x87 long double
#   --   vexlan: static position-independent program
#   --   vexlan-report: EDF/BDF yes (edflib, libedf-dev), --json yes (nlohmann-json3-dev), ...
#   --   tests: yes
function(vexlan_has_definition result target definition)
  set(has no)
  if(TARGET ${target})
    get_target_property(definitions ${target} INTERFACE_COMPILE_DEFINITIONS)
    if(definitions AND definition IN_LIST definitions)
      set(has yes)
    endif()
  endif()
  set(${result} ${has} PARENT_SCOPE)
endfunction()

if(VEXLAN_SOFT_EXTENDED OR NOT VEXLAN_X87_LONG_DOUBLE)
  set(vexlan_extended "integer form (SoftExtended)")
else()
  set(vexlan_extended "x87 long double")
endif()
get_target_property(vexlan_summary_link_options vexlan LINK_OPTIONS)
# The static link applies to release builds (a generator expression).
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  set(vexlan_linked "dynamically linked program")
elseif(vexlan_summary_link_options MATCHES "-static-pie")
  set(vexlan_linked "static position-independent program")
elseif(vexlan_summary_link_options MATCHES "-static")
  set(vexlan_linked "static program")
else()
  set(vexlan_linked "dynamically linked program")
endif()
vexlan_has_definition(vexlan_has_edf vexlan_formats VEXLAN_HAVE_EDFLIB)
vexlan_has_definition(vexlan_has_resample vexlan_sweeps VEXLAN_HAVE_SAMPLERATE)
vexlan_has_definition(vexlan_has_json vexlan_report_parts VEXLAN_REPORT_JSON)
vexlan_has_definition(vexlan_has_pages vexlan_report_parts VEXLAN_HAVE_PAGE_RENDERING)
set(vexlan_report_features
  "EDF/BDF ${vexlan_has_edf} (edflib, libedf-dev), --json ${vexlan_has_json} (nlohmann-json3-dev), --resample ${vexlan_has_resample} (libsamplerate0-dev), PDF/PNG pages ${vexlan_has_pages} (librsvg2-dev, libcairo2-dev)")
if(VEXLAN_TESTS AND GTest_FOUND)
  set(vexlan_has_tests yes)
  if(NOT EXISTS ${VEXLAN_REAL_RECORDINGS}/SOURCE.md)
    set(vexlan_has_tests "yes; the real recordings are missing (${VEXLAN_REAL_RECORDINGS}): the tests that read them are skipped")
  endif()
else()
  set(vexlan_has_tests "no (VEXLAN_TESTS is OFF, or no GoogleTest)")
endif()

message(STATUS "VEXLAN ${PROJECT_VERSION}, ${CMAKE_BUILD_TYPE} build with ${CMAKE_CXX_COMPILER_ID} "
               "${CMAKE_CXX_COMPILER_VERSION} for ${CMAKE_SYSTEM_PROCESSOR}")
message(STATUS "  extended precision of the analysis: ${vexlan_extended}")
message(STATUS "  vexlan: ${vexlan_linked}")
if(TARGET vexlan-report)
  message(STATUS "  vexlan-report: ${vexlan_report_features}")
endif()
message(STATUS "  tests: ${vexlan_has_tests}")
