#include "app/heap_tuning.h"

#include <malloc.h>

namespace mistvale {

namespace {

constexpr int kMiB = 1024 * 1024;
// A 3840 x 2160 image of four bytes per pixel is 33 MB; glibc takes at most 32 MiB as the
// threshold, above which a block is always mapped on its own.
constexpr int kMmapThreshold = 32 * kMiB;
// Free memory at the top of the heap is kept up to this much...
constexpr int kTrimThreshold = 256 * kMiB;
// ...and the heap grows in steps this large, so that a frame's blocks fit in what is there.
constexpr int kTopPad = 16 * kMiB;

}  // namespace

bool tuneHeapForSteadyFrames() {
  // A fixed threshold also stops glibc from moving it after each freed mapped block.
  const bool mmap = mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1;
  const bool trim = mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
  const bool pad = mallopt(M_TOP_PAD, kTopPad) == 1;
  return mmap && trim && pad;
}

void releaseStartUpHeap() {
  malloc_trim(0);
}

}  // namespace mistvale
