/*
 * Paints aurora curtains above two ridges and a lake, back to front on one cairo context. The
 * opaque sky comes first, then stars, glows, curtains, ridges, lake, shore line, banks and pines;
 * later layers cover parts of earlier ones, so the order of calls decides what stays visible.
 * Positions are fractions of the canvas, while small lengths are multiplied by a scale that is 1
 * at a width of 2560.
 */
#include <cairo.h>

#include <algorithm>
#include <array>

#include "core/wallpaper/wallpaper_paintings.h"
#include "core/wallpaper/wallpaper_primitives.h"
#include "core/wallpaper/wallpaper_random.h"

namespace mistvale {

namespace {

// The three curtains, drawn in this order: a wide violet-topped one high up, the brightest in
// the middle, a short cyan one lowest.
constexpr std::array<AuroraBand, 3> kCurtains{{
    {.startX = 0.04,
     .endX = 0.96,
     .baseY = 0.31,
     .waveAmplitude = 0.085,
     .phase = 0.8,
     .thickness = 0.26,
     .intensity = 0.48,
     .hueMix = 0.9},
    {.startX = 0.1,
     .endX = 0.92,
     .baseY = 0.39,
     .waveAmplitude = 0.075,
     .phase = 2.1,
     .thickness = 0.29,
     .intensity = 0.66,
     .hueMix = 0.42},
    {.startX = 0.2,
     .endX = 0.84,
     .baseY = 0.45,
     .waveAmplitude = 0.055,
     .phase = 4,
     .thickness = 0.21,
     .intensity = 0.56,
     .hueMix = 0.18},
}};

// The pines on both shores of the lake.
constexpr std::array<PinePlacement, 8> kShorePines{{
    {0.025, 0.96, 0.28},
    {0.072, 0.93, 0.22},
    {0.125, 0.95, 0.17},
    {0.18, 0.97, 0.13},
    {0.825, 0.97, 0.13},
    {0.878, 0.95, 0.18},
    {0.928, 0.93, 0.24},
    {0.975, 0.96, 0.30},
}};

// Each streak takes four values from the generator, so a larger count adds streaks after the
// existing ones and leaves those as they are.
constexpr int kShimmerStreaks = 46;

// The water below the shore line with the glows mirrored in it and short shimmering streaks;
// nothing of it reaches above the shore line.
void paintLake(cairo_t* context, double W, double H, double shore, double s) {
  const double depth = H - shore;
  SavedDrawingState saved(context);
  // The clip cuts off the round glows, whose radii are large enough to reach far above the shore.
  cairo_rectangle(context, 0, shore, W, depth);
  cairo_clip(context);

  const std::array<GradientStop, 3> water{{
      {{0.045, 0.105, 0.195, 1}, 0},
      {{0.032, 0.075, 0.15, 1}, 0.55},
      {{0.02, 0.048, 0.105, 1}, 1},
  }};
  paintVerticalBand(context, shore, H, water);

  // Screen blending can lighten the opaque water but not darken it. It stays on for the streaks
  // too, so they add light where they cross a glow.
  cairo_set_operator(context, CAIRO_OPERATOR_SCREEN);
  const std::array<GradientStop, 3> green{{
      {{0.18, 0.88, 0.72, 0.32}, 0},
      {{0.12, 0.56, 0.68, 0.12}, 0.5},
      {{0.05, 0.12, 0.22, 0}, 1},
  }};
  paintGlow(context, {0.46 * W, shore + 0.4 * depth}, 0.34 * W, green);
  const std::array<GradientStop, 3> violet{{
      {{0.42, 0.3, 0.88, 0.2}, 0},
      {{0.16, 0.72, 0.72, 0.08}, 0.52},
      {{0.05, 0.1, 0.22, 0}, 1},
  }};
  paintGlow(context, {0.68 * W, shore + 0.45 * depth}, 0.26 * W, violet);

  WallpaperRandom shimmer(9912);
  const double streakHeight = std::max(2.2 * s, 1.0);
  for (int i = 0; i < kShimmerStreaks; ++i) {
    // Keep the four draws in separate statements: their order fixes which value goes where, and
    // C++ leaves the evaluation order of function arguments open. At W = 2560 a centre lies
    // between 358 and 2202 and half a length is at most 105, so the streaks end well inside the
    // canvas.
    const double centreX = shimmer.next(0.14, 0.86) * W;
    const double streakDepth = shimmer.next(0.05, 0.9) * depth;
    const double length = shimmer.next(40, 210) * s;
    const double alpha = shimmer.next(0.04, 0.16);
    cairo_rectangle(context, centreX - length / 2, shore + streakDepth, length, streakHeight);
    fillPath(context, {0.32, 0.94, 0.8, alpha});
  }
}

}  // namespace

void paintAuroraPeaks(cairo_t* context, double W, double H) {
  const double s = W / 2560;
  const double shore = 0.725 * H;
  const double depth = H - shore;

  const std::array<GradientStop, 4> sky{{
      {{0.018, 0.036, 0.095, 1}, 0},
      {{0.035, 0.078, 0.175, 1}, 0.38},
      {{0.062, 0.135, 0.255, 1}, 0.7},
      {{0.082, 0.185, 0.315, 1}, 1},
  }};
  paintVerticalBand(context, 0, H, sky);

  paintStars(context, 20261215, 250, W, H, 0.6);

  const std::array<GradientStop, 4> greenGlow{{
      {{0.14, 0.92, 0.68, 0.24}, 0},
      {{0.1, 0.65, 0.72, 0.1}, 0.4},
      {{0.32, 0.22, 0.65, 0.04}, 0.72},
      {{0.05, 0.1, 0.22, 0}, 1},
  }};
  paintGlow(context, {0.42 * W, 0.28 * H}, 0.42 * W, greenGlow);
  const std::array<GradientStop, 3> violetGlow{{
      {{0.45, 0.32, 0.92, 0.22}, 0},
      {{0.18, 0.78, 0.74, 0.1}, 0.48},
      {{0.08, 0.16, 0.3, 0}, 1},
  }};
  paintGlow(context, {0.72 * W, 0.22 * H}, 0.34 * W, violetGlow);

  for (const AuroraBand& curtain : kCurtains)
    paintAuroraBand(context, curtain, W, H, s);

  fillRidge(context, ridgeProfile(108, 5051, W, shore - 0.02 * H, 0.25 * H, 1.65),
            {.top = {0.08, 0.17, 0.29, 0.98},
             .bottom = {0.04, 0.085, 0.165, 1},
             .rim = WallpaperColor{0.32, 0.94, 0.8, 0.24},
             .rimWidth = std::max(1.4 * s, 1.0),
             .cap = WallpaperColor{0.34, 0.88, 0.82, 0.14},
             .capLean = CapLean::right},
            W, H);
  // At H = 1600 this nearer profile is based at 1184, below the shore at 1160. The opaque water
  // painted next hides whatever part of the ridge falls below the shore.
  fillRidge(context, ridgeProfile(96, 5052, W, shore + 0.015 * H, 0.18 * H, 1.55),
            {.top = {0.052, 0.115, 0.215, 1},
             .bottom = {0.028, 0.062, 0.125, 1},
             .rim = WallpaperColor{0.3, 0.92, 0.78, 0.28},
             .rimWidth = std::max(1.5 * s, 1.0),
             .cap = WallpaperColor{0.36, 0.84, 0.84, 0.13},
             .capLean = CapLean::left},
            W, H);

  paintLake(context, W, H, shore, s);

  // The stroke is centred on the shore, half above and half below it, so it follows the lake,
  // whose water would otherwise cover the lower half.
  cairo_move_to(context, 0, shore);
  cairo_line_to(context, W, shore);
  setWallpaperColor(context, {0.4, 0.88, 0.82, 0.24});
  cairo_set_line_width(context, std::max(1.6 * s, 1.0));
  cairo_stroke(context);

  const WallpaperColor bank{0.045, 0.095, 0.175, 0.98};
  // Each bank runs from a bottom corner up the canvas edge to just below the shore, then curves
  // down to the bottom edge. At 2560 by 1600 the left one starts at y = 1172 and ends at x = 819.
  cairo_move_to(context, 0, H);
  cairo_line_to(context, 0, shore + 12 * s);
  addQuadCurve(context, {0.22 * W, shore + 0.28 * depth}, {0.32 * W, H});
  cairo_close_path(context);
  fillPath(context, bank);
  cairo_move_to(context, W, H);
  cairo_line_to(context, W, shore + 8 * s);
  addQuadCurve(context, {0.78 * W, shore + 0.26 * depth}, {0.68 * W, H});
  cairo_close_path(context);
  fillPath(context, bank);

  const PineStyle pineStyle{.tree = {0.022, 0.048, 0.098, 0.99},
                            .snow = WallpaperColor{0.46, 0.86, 0.84, 0.34},
                            .highlight = std::nullopt,
                            .highlightSide = HighlightSide::right};
  paintPines(context, kShorePines, pineStyle, W, H, 0.42);
}

}  // namespace mistvale
