// The cost of one window-list poll as the window tracker's worker makes it, six times per
// second: a desktop of 40 windows on the X server named by $DISPLAY (Xvfb in tests; with a
// window manager the stacking list is read, without one the root's children).

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "platform/desktop/x11_window_list_source.h"
#include "platform/desktop/xcb_handles.h"

namespace {

using namespace mistvale;

constexpr int kWindowCount = 40;

// Maps `count` small windows in a grid and waits until the server has shown them all.
void showWindows(const XcbConnection& connection, int count) {
  xcb_connection_t* c = connection.get();
  for (int i = 0; i < count; ++i) {
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection.root(),
                      static_cast<std::int16_t>(20 + (i % 8) * 150),
                      static_cast<std::int16_t>(20 + (i / 8) * 120), 140, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, window);
  }
  xcb_flush(c);
}

void BM_X11WindowListPoll(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') {
    state.SkipWithError("no DISPLAY: run under Xvfb (scripts/test.sh starts one)");
    return;
  }
  auto connection = XcbConnection::connect();
  if (!connection) {
    state.SkipWithError(connection.error().message.c_str());
    return;
  }
  showWindows(*connection, kWindowCount);

  X11WindowListSource source;
  // Let the window manager frame every window before measuring.
  std::size_t listed = 0;
  for (int attempt = 0; attempt < 500 && listed < kWindowCount; ++attempt) {
    auto entries = source.copyWindowList();
    listed = entries ? entries->size() : 0;
  }
  if (listed < kWindowCount) {
    state.SkipWithError("the windows did not appear");
    return;
  }
  for (auto _ : state) {
    auto entries = source.copyWindowList();
    benchmark::DoNotOptimize(entries);
  }
  state.counters["windows"] = static_cast<double>(listed);
}
BENCHMARK(BM_X11WindowListPoll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
