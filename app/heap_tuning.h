#pragma once

namespace mistvale {

// Sets glibc's heap up once, before any thread starts, so that steady frames neither give
// memory back to the system nor take it again. Each frame the GL driver allocates and frees
// blocks the size of the screen's image; with glibc's defaults the top of the heap is
// trimmed after every free and grown again, page fault by page fault, on the next frame,
// and blocks of that size may be mapped and unmapped one by one. Returns whether every
// setting took (a heap that is not glibc's, as under the sanitizers, declines them).
bool tuneHeapForSteadyFrames();

}  // namespace mistvale
