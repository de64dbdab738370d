// Linked into every program of a sanitizer build. The sanitizers ask for their defaults here
// before they read ASAN_OPTIONS and LSAN_OPTIONS, so every program runs with the same options
// wherever it is started from (ctest, a test that runs mistvale, a shell).

// LeakSanitizer reads the suppressions of the OpenGL driver's own leaks.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" MISTVALE_LSAN_SUPPRESSIONS;
}

// Workaround "untracked dynamic TLS": with the driver kept loaded, GCC 12's sanitizer runtime
// records a dynamic TLS block of one of Mesa's modules with a bogus range (seen as
// "DTLS 10 at 0x000000000efd-0x001800001fff" with log_threads=1, Debian 12, Mesa 22.3, glibc
// 2.36), and LeakSanitizer's tracer then dies on it at exit ("Tracer caught signal 11"), failing
// a program that leaked nothing; seen in the GL tests under parallel load once the renderer
// compiled a program per style. Not intercepting __tls_get_addr leaves the dynamic TLS of
// dlopen'ed modules (the driver's) unscanned; our own thread-locals are static TLS, which is
// still scanned. tests/render/leak_check shows that our leaks are still reported.
//
// Weak, so that a test program that needs more (full_malloc_stacks.cpp) can say so with its own.
extern "C" __attribute__((weak)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
