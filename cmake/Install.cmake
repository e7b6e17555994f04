# Installing VEXLAN like any Unix tool, and packing the same files as a
# Debian package:
#
#   cmake --install build --prefix /usr/local --strip
#     -> bin/vexlan, bin/vexlan-report (when built),
#        share/man/man1/vexlan.1.gz, share/man/man1/vexlan-report.1.gz,
#        share/doc/vexlan/{method.md, copyright, changelog.gz, examples/},
#        share/lintian/overrides/vexlan (when vexlan is linked statically)
#   cd build && cpack -G DEB
#     -> vexlan_1.1.0_amd64.deb, the same files under /usr
#
# PROJECT_VERSION is the one version number: the man pages, the package and
# its changelog are made from it here.  VEXLAN_RELEASE_DATE is the date of the
# release it names; the man pages show it, and the package changelog shows
# the same day in its own format.
include(GNUInstallDirs)

set(VEXLAN_RELEASE_DATE "2026-12-24")
set(VEXLAN_RELEASE_DATE_RFC2822 "Thu, 24 Dec 2026 12:00:00 +0000")
set(VEXLAN_MAINTAINER "VEXLAN project <vexlan@example.org>")

# Directories made by the install are 0755 whatever the umask of the
# installing shell, as a package's directories must be.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The report program comes from its own folder; a tree without it installs
# the console program alone, with its page only.
set(vexlan_programs vexlan)
if(TARGET vexlan-report)
  list(APPEND vexlan_programs vexlan-report)
endif()
install(TARGETS ${vexlan_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(vexlan_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vexlan)
set(vexlan_generated_dir ${CMAKE_BINARY_DIR}/installed)

# Man pages: the version and date go in at configure time; the installed
# pages are compressed with gzip -9n (no name, no time stamp, so the same
# bytes on every build) when gzip is there, else installed as they are.
find_program(VEXLAN_GZIP gzip)
set(vexlan_compressed_files)
set(vexlan_man_pages)
foreach(program IN LISTS vexlan_programs)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${program}.1.in
                 ${vexlan_generated_dir}/man/${program}.1 @ONLY)
  list(APPEND vexlan_man_pages ${vexlan_generated_dir}/man/${program}.1)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
               ${vexlan_generated_dir}/doc/changelog @ONLY)

if(VEXLAN_GZIP)
  foreach(plain_file IN LISTS vexlan_man_pages ITEMS ${vexlan_generated_dir}/doc/changelog)
    add_custom_command(OUTPUT ${plain_file}.gz
      COMMAND ${VEXLAN_GZIP} -9nkf ${plain_file}
      DEPENDS ${plain_file}
      COMMENT "Compressing ${plain_file}"
      VERBATIM)
    list(APPEND vexlan_compressed_files ${plain_file}.gz)
  endforeach()
  add_custom_target(vexlan_compressed_docs ALL DEPENDS ${vexlan_compressed_files})
  list(TRANSFORM vexlan_man_pages APPEND .gz)
  set(vexlan_changelog ${vexlan_generated_dir}/doc/changelog.gz)
else()
  set(vexlan_changelog ${vexlan_generated_dir}/doc/changelog)
endif()

install(FILES ${vexlan_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/method.md packaging/copyright ${vexlan_changelog}
        DESTINATION ${vexlan_doc_dir})
install(FILES examples/README.md examples/make_examples.sh examples/od.dat examples/os.dat
        DESTINATION ${vexlan_doc_dir}/examples)

# The release console program is linked statically (see src/CMakeLists.txt);
# the package then tells lintian that this is meant.
if(VEXLAN_STATIC_RELEASE)
  install(FILES packaging/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vexlan
          CONFIGURATIONS Release)
  # llvm-strip 14, which CMake picks for clang, refuses the statically linked
  # program ("Link field value ... is not a symbol table") and leaves it
  # unstripped; binutils' strip, where it is installed, strips it.
  if(CMAKE_STRIP MATCHES "llvm-strip" AND NOT CMAKE_CROSSCOMPILING)
    find_program(VEXLAN_BINUTILS_STRIP NAMES strip NO_CACHE)
    if(VEXLAN_BINUTILS_STRIP)
      set(CMAKE_STRIP "${VEXLAN_BINUTILS_STRIP}" CACHE FILEPATH "Strips the installed programs" FORCE)
    endif()
  endif()
endif()

# The Debian package.  Its dependencies come from the installed programs
# (dpkg-shlibdeps), so a program linked with the EDF library depends on
# that library's runtime package and one without it does not.
set(CPACK_PACKAGE_NAME vexlan)
set(CPACK_PACKAGE_VENDOR "VEXLAN project")
set(CPACK_PACKAGE_CONTACT "${VEXLAN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "coefficient of hemispheric asymmetry from visual evoked potentials")
if(TARGET vexlan-report)
  set(vexlan_package_contents "the interactive console program vexlan, the batch
program vexlan-report, their manual pages")
else()
  set(vexlan_package_contents "the interactive console program vexlan, its
manual page")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
VEXLAN compares two visual evoked potential (VEP) recordings of one
patient, one made with the right eye stimulated and one with the left,
each with a channel over the right and one over the left hemisphere.
It computes one number, the VEXLAN coefficient, between -1 and +1:
towards +1 when the difference between the hemispheres runs the same
way for both eyes, towards -1 when it runs the opposite way.

The package holds ${vexlan_package_contents}, two example recordings
and a description of the method.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VEXLAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
