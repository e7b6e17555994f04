# One block at the end of configure saying what this build has: the build,
# the console program, and the optional features of cmake/Features.cmake as
# CMake's feature summary gives them:
#
#   -- VEXLAN 1.1.0, Release build with GNU 12.2.0 for x86_64
#   --   extended precision of the analysis: x87 long double
#   --   vexlan: static position-independent program
#   -- The following features have been enabled:
#    * JSON, vexlan-report --json: nlohmann-json 3.11.2
#    * EDF, EDF/BDF recordings through edflib: /usr/lib/x86_64-linux-gnu/libedf.so ...
#   -- The following features have been disabled:
#    * PAGES, PDF and PNG pages: off, VEXLAN_PAGES is OFF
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

message(STATUS "VEXLAN ${PROJECT_VERSION}, ${CMAKE_BUILD_TYPE} build with ${CMAKE_CXX_COMPILER_ID} "
               "${CMAKE_CXX_COMPILER_VERSION} for ${CMAKE_SYSTEM_PROCESSOR}")
message(STATUS "  extended precision of the analysis: ${vexlan_extended}")
message(STATUS "  vexlan: ${vexlan_linked}")
feature_summary(WHAT ENABLED_FEATURES DISABLED_FEATURES QUIET_ON_EMPTY)
