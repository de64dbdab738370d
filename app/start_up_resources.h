#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace mistvale {

// What the application needs of the process's limits before anything starts: file
// descriptors, address space and threads. Qt, the GL driver and GLib do not end in order
// when one of these runs out in the middle of the start (a thread that never reads the X
// server's events hangs the main thread for good, a failed pipe aborts), so the start
// checks first and ends with one line instead.
struct StartUpNeeds {
  // Free file descriptors: the X connections, D-Bus, the sound server, the GL driver, the
  // single-instance socket and the settings and picture files, with room to spare.
  std::size_t fileDescriptors = 64;
  // Address space: the GL driver's compiler alone maps some hundreds of MiB, and every
  // thread its stack and its heap arena.
  std::size_t addressSpaceMiB = 2048;
  // Threads that can run at once beside the main thread: Qt's event reader, D-Bus, the
  // software rasterizer's, the work queues', the sound server's, with room to spare.
  int threads = 32;
};

// Checks the needs against the process's limits and what it already uses, raising a soft
// limit within its hard limit where that is enough. The reason, as one line naming the
// limit and the `ulimit` option that sets it, when one is not met.
[[nodiscard]] std::optional<std::string> startUpShortage(const StartUpNeeds& needs = {});

}  // namespace mistvale
