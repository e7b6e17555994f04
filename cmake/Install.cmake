# Installing VEXLAN like any Unix tool; the Debian package (debian/) is
# made from the same install:
#
#   cmake --install build --prefix /usr/local --strip
#     -> bin/vexlan, bin/vexlan-report (when built), lib/vexlan/vexlan-pages.so
#        (its PDF and PNG renderer, where built; lib/<multiarch> on Debian),
#        share/man/man1/vexlan.1.gz, share/man/man1/vexlan-report.1.gz,
#        share/doc/vexlan/{method.md, copyright, changelog.gz, examples/}
#   dpkg-buildpackage -us -uc -b
#     -> ../vexlan_1.1.0_amd64.deb, the same files under /usr
#
# PROJECT_VERSION is the one version number: the programs and the man pages
# are made from it, and debian/changelog names the same (a test compares
# them).  VEXLAN_RELEASE_DATE is the date of that release; the man pages
# show it.
include(GNUInstallDirs)

set(VEXLAN_RELEASE_DATE "2026-12-24")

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
# vexlan-report's PDF and PNG renderer, in a folder of the package's own
# that only the program's run path names (src/CMakeLists.txt).
if(TARGET vexlan_page_renderer)
  install(TARGETS vexlan_page_renderer LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vexlan)
endif()

set(vexlan_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vexlan)
set(vexlan_generated_dir ${CMAKE_BINARY_DIR}/installed)

# Man pages: the version and date go in at configure time; the installed
# pages are compressed with gzip -9n (no name, no time stamp, so the same
# bytes on every build) when gzip is there, else installed as they are.
find_program(VEXLAN_GZIP gzip)
set(vexlan_compressed_files)
set(vexlan_man_pages)
# vexlan-report's page names its renderer where this install puts it, with
# the hyphens roff would take for minus signs escaped.
file(RELATIVE_PATH VEXLAN_RENDERER_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/vexlan)
string(REPLACE "-" "\\-" VEXLAN_RENDERER_FROM_BINDIR "${VEXLAN_RENDERER_FROM_BINDIR}/vexlan-pages.so")
string(REPLACE "-" "\\-" VEXLAN_INSTALLED_RENDERER "${CMAKE_INSTALL_FULL_LIBDIR}/vexlan/vexlan-pages.so")
foreach(program IN LISTS vexlan_programs)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${program}.1.in
                 ${vexlan_generated_dir}/man/${program}.1 @ONLY)
  list(APPEND vexlan_man_pages ${vexlan_generated_dir}/man/${program}.1)
endforeach()
# The release history is debian/changelog, installed as the package
# installs it.
configure_file(${PROJECT_SOURCE_DIR}/debian/changelog
               ${vexlan_generated_dir}/doc/changelog COPYONLY)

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
# The copyright file is the package's: the project's license and those of
# the libraries built into the programs.
install(FILES docs/method.md debian/copyright ${vexlan_changelog}
        DESTINATION ${vexlan_doc_dir})
install(FILES examples/README.md examples/od.dat examples/os.dat examples/vep.bdf examples/vep.vhdr
              examples/vep.vmrk examples/vep.eeg
        DESTINATION ${vexlan_doc_dir}/examples)
# The scripts that write the examples are programs (examples/README.md
# runs them as ./make_examples.sh), here and in the package.
install(PROGRAMS examples/make_examples.sh examples/make_recordings.py
        DESTINATION ${vexlan_doc_dir}/examples)

# llvm-strip 14, which CMake picks for clang, refuses the statically linked
# vexlan ("Link field value ... is not a symbol table") and leaves it
# unstripped; binutils' strip, where it is installed, strips it.
if(VEXLAN_STATIC_RELEASE)
  if(CMAKE_STRIP MATCHES "llvm-strip" AND NOT CMAKE_CROSSCOMPILING)
    find_program(VEXLAN_BINUTILS_STRIP NAMES strip NO_CACHE)
    if(VEXLAN_BINUTILS_STRIP)
      set(CMAKE_STRIP "${VEXLAN_BINUTILS_STRIP}" CACHE FILEPATH "Strips the installed programs" FORCE)
    endif()
  endif()
endif()

