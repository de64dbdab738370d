#pragma once

namespace mistvale {

// Whether the pointer is over this screen in a frame; an absent pointer sweeps, brushes and
// wipes nothing.
enum class PointerPresence { present, absent };

}  // namespace mistvale
