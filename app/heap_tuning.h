#pragma once

namespace mistvale {

// Sets glibc's heap up once, before any thread starts, so that steady frames neither give
// memory back to the system nor take it again. Each frame the GL driver allocates and frees
// blocks the size of the screen's image; with glibc's defaults the top of the heap is
// trimmed after every free and grown again, page fault by page fault, on the next frame,
// and blocks of that size may be mapped and unmapped one by one. Returns whether every
// setting took (a heap that is not glibc's, as under the sanitizers, declines them).
bool tuneHeapForSteadyFrames();

// The tuned heap keeps what it once held, and start-up (compiling and readying the GL
// programs, building the overlays) frees more than the frames then reuse. Gives the free
// memory of every arena back to the system once, when start-up is over (measured: some
// 2 MiB of 150 to 180 MiB resident). The frames' own blocks stay in use and are not touched.
void releaseStartUpHeap();

// How long after the event loop starts releaseStartUpHeap() runs: the overlays have been
// made and drawn their first frames by then.
inline constexpr int kStartUpHeapReleaseDelayMs = 10000;

}  // namespace mistvale
