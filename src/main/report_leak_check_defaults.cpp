// What LeakSanitizer is told by default in an instrumented vexlan-report.
//
// fontconfig, which sets the text of the PDF and PNG pages, keeps its font
// configuration and pattern caches for the life of the process and frees
// them only in FcFini, which cannot be called while cairo and Pango may still
// hold fonts.  Those blocks are reachable by design, yet the sanitizer counts
// them as leaks at exit; everything the program itself allocates is checked.
// The file is part of the program only in AddressSanitizer builds.

extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_options();

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

// The count of suppressed blocks would otherwise end standard error, whose
// lines the tests hold to the program's own.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
