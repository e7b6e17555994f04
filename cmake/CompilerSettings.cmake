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
if(VEXLAN_TSAN)
  if(VEXLAN_SANITIZE)
    message(FATAL_ERROR "VEXLAN_TSAN and VEXLAN_SANITIZE cannot be combined")
  endif()
  target_compile_options(vexlan_settings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vexlan_settings INTERFACE -fsanitize=thread)
endif()
