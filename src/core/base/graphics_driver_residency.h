#pragma once

namespace mistvale {

// Keeps the OpenGL driver in memory until the process ends, once a context has loaded it.
//
// Mesa loads its driver (the DRI module, LLVM for the software rasterizer) when a display or
// context is made and unloads it when the last one goes, so a process that probes the GPU and
// then draws loads the whole driver twice. (Unloading also leaves the driver's own allocations
// without a module to name them for LeakSanitizer; a sanitizer build therefore unloads no shared
// object at all, whoever loaded it: tests/support/sanitizers.) Call this right after a context
// was created: every shared object loaded by then stays loaded. It finds the
// driver by what is loaded rather than by file name, since the names differ between Mesa
// releases and drivers.
void keepGraphicsDriverLoaded();

}  // namespace mistvale
