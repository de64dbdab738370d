// Linked into every program of a sanitizer build. LeakSanitizer asks for its defaults here
// before it reads LSAN_OPTIONS, so every program reads the same suppressions wherever it is
// started from (ctest, a test that runs mistvale, a shell).

extern "C" const char* __lsan_default_options() {
  return "suppressions=" MISTVALE_LSAN_SUPPRESSIONS;
}
