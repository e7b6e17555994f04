# Finds libsamplerate (Debian: libsamplerate0-dev) as the imported target
# SampleRate::SampleRate, by its header and library alone, which a cross
# build finds in the target's root as well.
#
#   list(APPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)
#   find_package(SampleRate)   -> SampleRate_FOUND, SampleRate::SampleRate, SAMPLERATE_LIBRARY
find_path(SAMPLERATE_INCLUDE_DIR samplerate.h)
find_library(SAMPLERATE_LIBRARY NAMES samplerate)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SampleRate REQUIRED_VARS SAMPLERATE_LIBRARY SAMPLERATE_INCLUDE_DIR)

if(SampleRate_FOUND AND NOT TARGET SampleRate::SampleRate)
  add_library(SampleRate::SampleRate UNKNOWN IMPORTED GLOBAL)
  set_target_properties(SampleRate::SampleRate PROPERTIES
    IMPORTED_LOCATION ${SAMPLERATE_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${SAMPLERATE_INCLUDE_DIR})
endif()
mark_as_advanced(SAMPLERATE_INCLUDE_DIR SAMPLERATE_LIBRARY)
