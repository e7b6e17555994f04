# The optional features, each decided here once: its option, the search for
# what it needs, an interface target that carries the library and the
# compile definition, and the result VEXLAN_HAVE_<NAME> (with the reason in
# VEXLAN_<NAME>_MISSING when it is OFF).  The libraries link the interface
# targets whatever the outcome; the tests, the fuzz targets, the case
# runner's needs_* markers (cmake/CaseTests.cmake) and the summary at the end
# of configure read the results.
#
#   VEXLAN_EDF ON, edflib installed  -> VEXLAN_HAVE_EDF ON; vexlan::edf links
#                                       Edflib::Edflib, defines VEXLAN_HAVE_EDFLIB
#   -DVEXLAN_JSON=OFF                -> VEXLAN_HAVE_JSON OFF, vexlan::json empty,
#                                       VEXLAN_JSON_MISSING "VEXLAN_JSON is OFF"
#   no pybind11                      -> VEXLAN_HAVE_PYTHON OFF, "no pybind11 (Debian: pybind11-dev)"
#
# Each feature is also an entry of CMake's feature summary (FeatureSummary).
include(FeatureSummary)

# Decides feature NAME from its option VEXLAN_NAME and FOUND, and enters it
# in the summary: PURPOSE and USING (what was found) when on, PURPOSE and
# the reason when off.  With LINK or DEFINE, the interface target
# vexlan::<name> (lower case) carries those when the feature is on, and is
# empty when it is off.
function(vexlan_decide_feature name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOUND;PURPOSE;USING;MISSING;DEFINE" "LINK")
  if(NOT VEXLAN_${name})
    set(have OFF)
    set(missing "VEXLAN_${name} is OFF")
  elseif(NOT arg_FOUND)
    set(have OFF)
    set(missing "${arg_MISSING}")
  else()
    set(have ON)
    set(missing "")
  endif()
  set(VEXLAN_HAVE_${name} ${have} PARENT_SCOPE)
  set(VEXLAN_${name}_MISSING "${missing}" PARENT_SCOPE)
  if(have)
    add_feature_info(${name} ON "${arg_PURPOSE}: ${arg_USING}")
  else()
    add_feature_info(${name} OFF "${arg_PURPOSE}: off, ${missing}")
  endif()
  if(NOT arg_LINK AND NOT arg_DEFINE)
    return()
  endif()
  string(TOLOWER ${name} target)
  add_library(vexlan_feature_${target} INTERFACE)
  add_library(vexlan::${target} ALIAS vexlan_feature_${target})
  if(have)
    target_link_libraries(vexlan_feature_${target} INTERFACE ${arg_LINK})
    target_compile_definitions(vexlan_feature_${target} INTERFACE ${arg_DEFINE})
  endif()
endfunction()

# A feature whose library ships no CMake or pkg-config file of its own:
# its option, the library found by its header and library file alone
# (which a cross build finds in the target's root too) as the imported
# target PACKAGE::PACKAGE, and the feature decided as above.
#
#   vexlan_plain_library_feature(EDF "Read EDF/BDF ..." PACKAGE Edflib HEADER edflib.h
#                                NAMES edf ...)
#     -> option VEXLAN_EDF, cache entries EDFLIB_INCLUDE_DIR and EDFLIB_LIBRARY,
#        Edflib::Edflib, VEXLAN_HAVE_EDF, vexlan::edf
function(vexlan_plain_library_feature name help)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "PACKAGE;HEADER;PURPOSE;MISSING;DEFINE" "NAMES")
  option(VEXLAN_${name} "${help}" ON)
  string(TOUPPER ${arg_PACKAGE} prefix)
  set(found FALSE)
  if(VEXLAN_${name})
    find_path(${prefix}_INCLUDE_DIR ${arg_HEADER})
    find_library(${prefix}_LIBRARY NAMES ${arg_NAMES})
    mark_as_advanced(${prefix}_INCLUDE_DIR ${prefix}_LIBRARY)
    if(${prefix}_INCLUDE_DIR AND ${prefix}_LIBRARY)
      set(found TRUE)
      add_library(${arg_PACKAGE}::${arg_PACKAGE} UNKNOWN IMPORTED GLOBAL)
      set_target_properties(${arg_PACKAGE}::${arg_PACKAGE} PROPERTIES
        IMPORTED_LOCATION ${${prefix}_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${${prefix}_INCLUDE_DIR})
    endif()
  endif()
  vexlan_decide_feature(${name} FOUND ${found} PURPOSE "${arg_PURPOSE}" USING "${${prefix}_LIBRARY}"
    MISSING "${arg_MISSING}" LINK ${arg_PACKAGE}::${arg_PACKAGE} DEFINE ${arg_DEFINE})
  set(VEXLAN_HAVE_${name} ${VEXLAN_HAVE_${name}} PARENT_SCOPE)
  set(VEXLAN_${name}_MISSING "${VEXLAN_${name}_MISSING}" PARENT_SCOPE)
endfunction()

# JSON: vexlan-report --json and the report of the Python module, through
# the header-only nlohmann-json (Debian: nlohmann-json3-dev).
option(VEXLAN_JSON "Write JSON reports through nlohmann-json where it is installed" ON)
if(VEXLAN_JSON)
  find_package(nlohmann_json 3 QUIET)
  # A cross build looks for packages in the target's root only, where Debian
  # installs no header-only library; the host's headers serve every machine.
  # Only the library's own folder is put on the include path, through a link
  # in the build folder, never the host's whole /usr/include.
  if(NOT nlohmann_json_FOUND AND CMAKE_CROSSCOMPILING)
    find_path(VEXLAN_NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH)
    if(VEXLAN_NLOHMANN_JSON_INCLUDE_DIR)
      set(vexlan_json_include ${CMAKE_BINARY_DIR}/nlohmann-json-include)
      file(MAKE_DIRECTORY ${vexlan_json_include})
      file(CREATE_LINK ${VEXLAN_NLOHMANN_JSON_INCLUDE_DIR}/nlohmann ${vexlan_json_include}/nlohmann SYMBOLIC)
      add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
      set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${vexlan_json_include})
      set(nlohmann_json_FOUND TRUE)
      set(nlohmann_json_VERSION "of the host, ${VEXLAN_NLOHMANN_JSON_INCLUDE_DIR}")
    endif()
  endif()
endif()
vexlan_decide_feature(JSON FOUND "${nlohmann_json_FOUND}"
  PURPOSE "vexlan-report --json" USING "nlohmann-json ${nlohmann_json_VERSION}"
  MISSING "no nlohmann-json (Debian: nlohmann-json3-dev)"
  LINK nlohmann_json::nlohmann_json DEFINE VEXLAN_REPORT_JSON)

# EDF: the tests' EDF+/BDF+ fixtures written through edflib (Debian:
# libedf-dev), an independent writer; src/formats reads EDF/BDF files in
# every build, and without it those tests are skipped.
vexlan_plain_library_feature(EDF "Write the tests' EDF/BDF fixtures through edflib where it is installed"
  PACKAGE Edflib HEADER edflib.h NAMES edf DEFINE VEXLAN_HAVE_EDFLIB
  PURPOSE "EDF/BDF test fixtures through edflib" MISSING "no edflib (Debian: libedf-dev)")

# RESAMPLE: --resample, sample rates converted through libsamplerate
# (Debian: libsamplerate0-dev).
vexlan_plain_library_feature(RESAMPLE "Convert sample rates through libsamplerate where it is installed"
  PACKAGE SampleRate HEADER samplerate.h NAMES samplerate DEFINE VEXLAN_HAVE_SAMPLERATE
  PURPOSE "vexlan-report --resample through libsamplerate" MISSING "no libsamplerate (Debian: libsamplerate0-dev)")

# PAGES: PDF and PNG pages, rendered from the SVG drawing by librsvg and
# cairo (Debian: librsvg2-dev, libcairo2-dev) in the DejaVu fonts of
# fonts-dejavu-core; without them SVG is written and PDF and PNG refused.
# Chinese, Japanese and Korean, which DejaVu lacks, come from WenQuanYi
# Micro Hei (fonts-wqy-microhei) where configure finds it; without it the
# pages are the same and draw those characters as boxes.
#
#   /usr/share/fonts/truetype/wqy/wqy-microhei.ttc present
#     -> VEXLAN_CJK_FONT_FILE that file, also defined on vexlan::pages;
#        "CJK fallback ..." in the summary
option(VEXLAN_PAGES "Render PDF and PNG pages through librsvg and cairo where they are installed" ON)
set(VEXLAN_FONT_DIR /usr/share/fonts/truetype/dejavu CACHE PATH
    "Folder of DejaVuSans.ttf and DejaVuSans-Bold.ttf (Debian: fonts-dejavu-core)")
set(VEXLAN_CJK_FONT_DIR /usr/share/fonts/truetype/wqy CACHE PATH
    "Folder of wqy-microhei.ttc, the pages' font for Chinese, Japanese and Korean (Debian: fonts-wqy-microhei)")
# VEXLAN_CJK_FONT_FILE: the file found, or empty; the tests read it too.
set(VEXLAN_CJK_FONT_FILE "")
if(EXISTS ${VEXLAN_CJK_FONT_DIR}/wqy-microhei.ttc)
  set(VEXLAN_CJK_FONT_FILE ${VEXLAN_CJK_FONT_DIR}/wqy-microhei.ttc)
  set(vexlan_cjk_using "CJK fallback ${VEXLAN_CJK_FONT_FILE}")
else()
  set(vexlan_cjk_using "no CJK fallback (no ${VEXLAN_CJK_FONT_DIR}/wqy-microhei.ttc; Debian: fonts-wqy-microhei), CJK drawn as boxes")
endif()
set(vexlan_pages_found FALSE)
if(VEXLAN_PAGES)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(VEXLAN_PAGES_LIBRARIES QUIET IMPORTED_TARGET librsvg-2.0 cairo-pdf cairo-png fontconfig)
    set(vexlan_pages_found ${VEXLAN_PAGES_LIBRARIES_FOUND})
  endif()
  # pkg-config knows the build machine's libraries; in a cross build they
  # must also be found for the target, each as a file of its own.
  foreach(library IN LISTS VEXLAN_PAGES_LIBRARIES_LINK_LIBRARIES)
    if(NOT IS_ABSOLUTE "${library}")
      set(vexlan_pages_found FALSE)
    endif()
  endforeach()
endif()
vexlan_decide_feature(PAGES FOUND "${vexlan_pages_found}"
  PURPOSE "PDF and PNG pages"
  USING "librsvg ${VEXLAN_PAGES_LIBRARIES_librsvg-2.0_VERSION}, fonts in ${VEXLAN_FONT_DIR}, ${vexlan_cjk_using}"
  MISSING "no librsvg, cairo and fontconfig for the target (Debian: librsvg2-dev libcairo2-dev)"
  LINK PkgConfig::VEXLAN_PAGES_LIBRARIES DEFINE VEXLAN_HAVE_PAGE_RENDERING)
if(VEXLAN_HAVE_PAGES AND VEXLAN_CJK_FONT_FILE)
  target_compile_definitions(vexlan_feature_pages INTERFACE VEXLAN_CJK_FONT_FILE="${VEXLAN_CJK_FONT_FILE}")
endif()

# PYTHON: the Python module (python/), through pybind11 and Python's
# headers (Debian: pybind11-dev, python3-dev), for Debian's interpreter,
# whose packages (NumPy, MNE, pytest) the module and its tests are for, even
# where another python3 comes first on PATH.  A cross build's module could
# not be loaded by this machine's Python, and a sanitizer's runtime must
# come first in the process, which a module that Python loads cannot
# arrange.
if(CMAKE_CROSSCOMPILING)
  set(vexlan_python_default OFF)
else()
  set(vexlan_python_default ON)
endif()
option(VEXLAN_PYTHON "Build the Python module where pybind11 and Python's headers are installed"
       ${vexlan_python_default})
set(vexlan_python_found FALSE)
set(vexlan_python_missing "")
if(VEXLAN_PYTHON AND (VEXLAN_SANITIZE OR VEXLAN_TSAN OR VEXLAN_FUZZ))
  set(vexlan_python_missing "an instrumented build, whose sanitizer runtime a module cannot bring into Python")
elseif(VEXLAN_PYTHON)
  if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python the vexlan module is built for")
  endif()
  find_package(Python 3.7 QUIET COMPONENTS Interpreter Development.Module)
  if(NOT Python_FOUND)
    set(vexlan_python_missing "no Python headers (Debian: python3-dev)")
  else()
    set(PYBIND11_FINDPYTHON ON)
    find_package(pybind11 2.6 CONFIG QUIET)
    if(pybind11_FOUND)
      set(vexlan_python_found TRUE)
    else()
      set(vexlan_python_missing "no pybind11 (Debian: pybind11-dev)")
    endif()
  endif()
endif()
vexlan_decide_feature(PYTHON FOUND "${vexlan_python_found}"
  PURPOSE "the Python module"
  USING "for ${Python_EXECUTABLE} (Python ${Python_VERSION}), pybind11 ${pybind11_VERSION}"
  MISSING "${vexlan_python_missing}")

# TESTS: the tests need GoogleTest, which tests/run-all installs; the
# programs need only the standard library and are built alone without it.
option(VEXLAN_TESTS "Build the tests" ON)
set(vexlan_tests_using "GoogleTest")
if(VEXLAN_TESTS)
  set(VEXLAN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source for cross builds")
  if(CMAKE_CROSSCOMPILING AND EXISTS ${VEXLAN_GOOGLETEST_SOURCE}/CMakeLists.txt)
    # The host's GoogleTest cannot be linked into the target's programs:
    # build it for the target from Debian's source (package googletest).
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${VEXLAN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(GTest_FOUND TRUE)
    set(vexlan_tests_using "GoogleTest built from ${VEXLAN_GOOGLETEST_SOURCE}")
  else()
    find_package(GTest QUIET)
  endif()
  # The real headset recordings some tests read (data/README.md); where the
  # folder is missing those tests are skipped with that reason.
  set(VEXLAN_REAL_RECORDINGS ${PROJECT_SOURCE_DIR}/data/real/eeg-notebooks_v0.1 CACHE PATH
      "Folder of the real recordings the tests read (data/README.md)")
  if(EXISTS ${VEXLAN_REAL_RECORDINGS}/SOURCE.md)
    string(APPEND vexlan_tests_using ", the real recordings in ${VEXLAN_REAL_RECORDINGS}")
  else()
    string(APPEND vexlan_tests_using
           "; the real recordings are missing (${VEXLAN_REAL_RECORDINGS}): the tests that read them are skipped")
  endif()
endif()
# Every label a test carries (ctest -L LABEL); a test checks that this
# list names each label the build registers.
set(VEXLAN_TEST_LABELS cases docs e2e edf exhaustive faults fuzz package pip pty python release report unit)
vexlan_decide_feature(TESTS FOUND "${GTest_FOUND}"
  PURPOSE "the tests" USING "${vexlan_tests_using}"
  MISSING "no GoogleTest (Debian: libgtest-dev; tests/run-all installs it)")

# The reason of a missing feature as a test's skip: a test named NAME that
# prints it and exits 77, for what a build leaves out.
#
#   vexlan_feature_skip_test(fuzz.replay_edf EDF)
#     -> "SKIP: needs EDF, VEXLAN_EDF is OFF"  (CTest: Skipped)
function(vexlan_feature_skip_test test_name feature)
  add_test(NAME ${test_name}
           COMMAND bash -c "echo \"SKIP: $1\"; exit 77" skip "needs ${feature}, ${VEXLAN_${feature}_MISSING}")
  set_tests_properties(${test_name} PROPERTIES SKIP_RETURN_CODE 77 ${ARGN})
endfunction()
