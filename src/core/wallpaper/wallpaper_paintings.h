#pragma once

using cairo_t = struct _cairo;

namespace mistvale {

// The three painted wallpapers. Each paints the whole canvas `W` × `H` (pixels, origin at the
// top-left corner) from the primitives of wallpaper_primitives.h and is pure: the same size
// gives the same pixels.

// A calm moonlit night over three snowy ranges, valley mist, snowfields and snowy pines.
void paintMidnightPine(cairo_t* context, double W, double H);

// A snowy evening valley with a lit log cabin on the right, smoke, roof lights and pines.
void paintCozyCabin(cairo_t* context, double W, double H);

// Three aurora curtains over two ranges of peaks, mirrored in a still lake between dark banks.
void paintAuroraPeaks(cairo_t* context, double W, double H);

}  // namespace mistvale
