# Settings every target of the project is built with.
#
# The coefficient is specified bit for bit, so the compiler must never fuse a
# multiply and an add or reorder floating-point operations: no fast-math, no
# contraction (aarch64 compilers contract by default).  The intermediate
# results have a 64-bit significand: x87 long double where the compiler has
# it, an integer form elsewhere or with VEXLAN_SOFT_EXTENDED
# (src/analysis/extended.h).
add_library(vexlan_settings INTERFACE)
target_compile_options(vexlan_settings INTERFACE
  -ffp-contract=off -fno-fast-math
  -Wall -Wextra -Wpedantic -Wshadow)
if(VEXLAN_SOFT_EXTENDED)
  target_compile_definitions(vexlan_settings INTERFACE VEXLAN_SOFT_EXTENDED)
endif()
# The header makes the choice; this only tells which one the build gets.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#include <cfloat>
static_assert(LDBL_MANT_DIG == 64);
int main() {}" VEXLAN_X87_LONG_DOUBLE)
if(VEXLAN_SOFT_EXTENDED OR NOT VEXLAN_X87_LONG_DOUBLE)
  message(STATUS "Extended precision of the analysis: integer form (SoftExtended)")
else()
  message(STATUS "Extended precision of the analysis: x87 long double")
endif()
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

# riscv64 has no one-byte compare-and-swap instruction: a std::atomic<bool>
# calls into libatomic there.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^riscv")
  target_link_libraries(vexlan_settings INTERFACE atomic)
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
