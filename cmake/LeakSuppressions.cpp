// Linked into every unit test executable: leaks of the C library itself that
// LeakSanitizer would otherwise report against the test.
// Visible, so that the sanitizer runtime finds it in the executable.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  // newlocale drops the search list it builds from LOCPATH, which the tests set
  // to reach the locales the build compiles. The names without their leading
  // underscores match both how gcc's runtime and how clang's name the frames.
  return "leak:argz_create_sep\n"
         "leak:argz_add_sep\n";
}
