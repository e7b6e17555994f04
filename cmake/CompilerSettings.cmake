# Settings every target of the project is built with.
#
# The coefficient is specified bit for bit, so the compiler must never fuse a
# multiply and an add or reorder floating-point operations: no fast-math, no
# contraction.  x87 long double (64-bit significand) carries the intermediate
# results; src/textio/textio.h asserts that at compile time.
add_library(vexlan_settings INTERFACE)
target_compile_options(vexlan_settings INTERFACE
  -ffp-contract=off -fno-fast-math
  -Wall -Wextra -Wpedantic -Wshadow)
if(VEXLAN_WARNINGS_AS_ERRORS)
  target_compile_options(vexlan_settings INTERFACE -Werror)
endif()
if(VEXLAN_SANITIZE)
  target_compile_options(vexlan_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(vexlan_settings INTERFACE -fsanitize=address,undefined)
endif()

# The release program is linked with link-time optimisation: the row scanner
# of the data file then sees the code of the sources it reads from (about a
# tenth off a large file).  Instrumented builds keep plain linking.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT VEXLAN_SANITIZE AND NOT VEXLAN_FUZZ)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT vexlan_ipo_supported OUTPUT vexlan_ipo_output LANGUAGES CXX)
  if(vexlan_ipo_supported)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  endif()
endif()
