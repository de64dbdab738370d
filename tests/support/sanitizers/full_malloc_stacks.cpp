// Linked into the test programs that start Qt Multimedia's device lookup (the camera tests), in
// place of the default options of lsan_default_options.cpp.
//
// That lookup starts GStreamer's PulseAudio device provider (libgstpulseaudio.so, which Debian's
// gstreamer1.0-plugins-good brings), and under load the provider now and then leaves the
// PulseAudio context it made behind at exit (seen as 20 KiB "leaked" from pa_xmalloc0 under
// pa_context_new_with_proplist, in about one run of twelve with twelve runs at once). The
// suppressions name that library, but libpulse has no frame pointers: only a stack unwound in
// full for every allocation reaches the provider's frames. Unwinding so costs these few tests
// some time, and nothing else of theirs changes.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MISTVALE_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MISTVALE_ADDRESS_SANITIZER 1
#endif

#ifdef MISTVALE_ADDRESS_SANITIZER
// The default's options (see lsan_default_options.cpp), with every allocation's stack in full.
extern "C" const char* __asan_default_options() {
  return "intercept_tls_get_addr=0:fast_unwind_on_malloc=0";
}
#endif
