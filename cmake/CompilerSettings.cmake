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

# Whether the release console program is linked statically (src/CMakeLists.txt
# says why); instrumented builds keep the shared runtimes their sanitizers
# need.  The install rules then pick a strip that can handle it.
if(VEXLAN_SANITIZE OR VEXLAN_TSAN OR VEXLAN_FUZZ)
  set(VEXLAN_STATIC_RELEASE OFF)
else()
  set(VEXLAN_STATIC_RELEASE ON)
endif()

# The release build is linked with link-time optimisation: the row scanner
# of the data file then sees the code of the sources it reads from (about a
# tenth off a large file).  It is set per target, on the libraries and on
# every program that links them (in a clang build their objects are bitcode
# that only such a link reads); instrumented builds keep plain linking.
include(CheckIPOSupported)
check_ipo_supported(RESULT vexlan_ipo_supported OUTPUT vexlan_ipo_output LANGUAGES CXX)
function(vexlan_link_time_optimisation)
  if(vexlan_ipo_supported AND NOT VEXLAN_SANITIZE AND NOT VEXLAN_TSAN AND NOT VEXLAN_FUZZ)
    set_property(TARGET ${ARGN} PROPERTY INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
  endif()
endfunction()

# The sanitizers the fuzz targets run under, on every target of a fuzz build
# (the code under test is instrumented for coverage too).
if(VEXLAN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VEXLAN_FUZZ needs clang: add -DCMAKE_CXX_COMPILER=clang++")
  endif()
  target_compile_options(vexlan_settings INTERFACE
    -fsanitize=fuzzer-no-link -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  target_link_options(vexlan_settings INTERFACE -fsanitize=address,undefined)
endif()
