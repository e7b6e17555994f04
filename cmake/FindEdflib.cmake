# Finds edflib (Debian: libedf-dev), which ships no CMake or pkg-config file
# of its own, as the imported target Edflib::Edflib.
#
#   list(APPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)
#   find_package(Edflib)   -> Edflib_FOUND, Edflib::Edflib, EDFLIB_LIBRARY
find_path(EDFLIB_INCLUDE_DIR edflib.h)
find_library(EDFLIB_LIBRARY NAMES edf)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Edflib REQUIRED_VARS EDFLIB_LIBRARY EDFLIB_INCLUDE_DIR)

if(Edflib_FOUND AND NOT TARGET Edflib::Edflib)
  add_library(Edflib::Edflib UNKNOWN IMPORTED GLOBAL)
  set_target_properties(Edflib::Edflib PROPERTIES
    IMPORTED_LOCATION ${EDFLIB_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${EDFLIB_INCLUDE_DIR})
endif()
mark_as_advanced(EDFLIB_INCLUDE_DIR EDFLIB_LIBRARY)
