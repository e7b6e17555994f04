# Copies of the libraries for the Python module, which is a shared object
# and needs position-independent code; the programs' libraries are built
# without it, and keep their code as it is.
#
# Not for speed: built once with CMAKE_POSITION_INDEPENDENT_CODE, the
# programs run as fast (medians of 10 interleaved rounds of bench/'s
# benchmarks, g++ 12 release build, without and with it: BM_ReadRowPair
# 21.21 and 21.24 ms, BM_ReadDroppedRows/plain 5.18 and 5.17 ms,
# BM_ComputeVexlanCoefficient 170.6 and 172.5 us, vexlan on 20 million rows
# 229 and 223 ms; clang 14, 8 rounds, within 2 %; each side's own spread 5
# to 15 %).  But std::call_once in the page rendering reads libstdc++'s
# thread-local variables, which position-independent code reaches through
# __tls_get_addr: the linker turns those calls into direct accesses, yet
# vexlan-report then names the dynamic loader among its shared libraries,
# which no package provides (tests/package refuses it).
#
#   vexlan_position_independent_copy(vexlan_formats)
#     -> vexlan_formats_pic: the same sources, settings and links, built
#        only when the module is (vexlan_core becomes vexlan_core_pic)
#
# Called in the folder that defines the library, after its last setting, so
# that the copy sees the imported targets the library links.  Does nothing
# when the module is not built (VEXLAN_HAVE_PYTHON).
function(vexlan_position_independent_copy library)
  if(NOT VEXLAN_HAVE_PYTHON)
    return()
  endif()
  get_target_property(sources ${library} SOURCES)
  get_target_property(source_dir ${library} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${source_dir}/ REGEX "^[^/]")
  add_library(${library}_pic STATIC EXCLUDE_FROM_ALL ${sources})
  set_target_properties(${library}_pic PROPERTIES POSITION_INDEPENDENT_CODE ON)
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_INCLUDE_DIRECTORIES
                   INTERFACE_SYSTEM_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(value ${library} ${property})
    if(value)
      set_target_properties(${library}_pic PROPERTIES ${property} "${value}")
    endif()
  endforeach()
  # -fPIC also after the build's own flags, where a -fPIE (Debian's
  # hardening, say) would otherwise win.  g++ 12 warns of an overlapping
  # copy inside std::string's operator+ with a literal first (GCC bug
  # 105329, a false positive at -O2), in more of this code than the
  # programs' builds show.
  target_compile_options(${library}_pic PRIVATE -fPIC $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
  # The project's libraries (those with code) are linked as their copies.
  get_target_property(links ${library} LINK_LIBRARIES)
  set(copied_links)
  foreach(link IN LISTS links)
    if(link MATCHES "^vexlan_" AND NOT link STREQUAL "vexlan_settings")
      list(APPEND copied_links ${link}_pic)
    elseif(link)
      list(APPEND copied_links ${link})
    endif()
  endforeach()
  target_link_libraries(${library}_pic PUBLIC ${copied_links})
endfunction()
