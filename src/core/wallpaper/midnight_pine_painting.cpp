/*
 * Paints a moonlit pine landscape on one cairo context, from the opaque sky forward to the framing
 * pines. Ridges alternate with bands of mist, so each mist veils what lies behind it and the next
 * ridge stands clear in front. Two snowfields share a helper, with a treeline painted between
 * them. The order of calls carries the depth, since later layers cover earlier ones, and the
 * constant generator seeds are part of the picture's composition.
 */
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "core/wallpaper/wallpaper_paintings.h"
#include "core/wallpaper/wallpaper_primitives.h"
#include "core/wallpaper/wallpaper_random.h"

namespace mistvale {

namespace {

// Two groups framing the picture; the outermost stand partly below the bottom edge.
constexpr std::array<PinePlacement, 10> kForegroundPines{{
    {0.025, 1.02, 0.38},
    {0.075, 1.00, 0.31},
    {0.125, 1.01, 0.25},
    {0.18, 1.00, 0.20},
    {0.24, 1.01, 0.15},
    {0.755, 1.01, 0.16},
    {0.81, 1.00, 0.22},
    {0.865, 1.01, 0.29},
    {0.922, 1.00, 0.35},
    {0.975, 1.02, 0.41},
}};

// Also the divisor that spreads the trees over the width, so another count moves the whole row.
constexpr int kTreelineCount = 42;

// A snowfield under a cubic crest from (0, startY) to (W, endY), filled with a band.
void paintSnowfield(cairo_t* context, double W, double H, double startY, WallpaperPoint c1,
                    WallpaperPoint c2, double endY, double bandTop,
                    std::span<const GradientStop> band) {
  SavedDrawingState saved(context);
  addSnowfieldPath(context, W, H, startY, c1, c2, endY);
  // Without this clip the band would be a plain rectangle. Both callers start the band above their
  // crest, so the gradient's first colours fall partly outside the visible snow.
  cairo_clip(context);
  paintVerticalBand(context, bandTop, H, band);
}

}  // namespace

void paintMidnightPine(cairo_t* context, double W, double H) {
  const std::array<GradientStop, 4> sky{{
      {{0.035, 0.068, 0.135, 1}, 0},
      {{0.065, 0.125, 0.235, 1}, 0.4},
      {{0.115, 0.205, 0.34, 1}, 0.72},
      {{0.165, 0.275, 0.425, 1}, 1},
  }};
  paintVerticalBand(context, 0, H, sky);

  paintStars(context, 20261201, 200, W, H, 0.56);

  // The glow, the halo and the disc share this centre and are painted from widest to narrowest,
  // with radii of about 666, 141 and 56 at W = 2560. The disc has to come last to keep its sharp
  // edge.
  const WallpaperPoint moon{0.24 * W, 0.22 * H};
  const std::array<GradientStop, 3> moonGlow{{
      {{0.86, 0.93, 1, 0.22}, 0},
      {{0.55, 0.72, 0.94, 0.08}, 0.38},
      {{0.25, 0.42, 0.68, 0}, 1},
  }};
  paintGlow(context, moon, 0.26 * W, moonGlow);
  const std::array<GradientStop, 3> moonHalo{{
      {{0.98, 0.99, 1, 0.85}, 0},
      {{0.84, 0.91, 1, 0.28}, 0.48},
      {{0.7, 0.82, 0.98, 0}, 1},
  }};
  paintGlow(context, moon, 0.055 * W, moonHalo);

  const double r = 0.022 * W;
  cairo_new_sub_path(context);
  cairo_arc(context, moon.x, moon.y, r, 0, 2 * std::numbers::pi);
  fillPath(context, {0.96, 0.97, 1, 0.96});
  const WallpaperColor moonMark{0.76, 0.83, 0.93, 0.16};
  // Both marks stay inside the disc: the farthest corner of their boxes is 0.61 r from the centre
  // for this one and 0.75 r for the next, so no clip is needed.
  addEllipse(context, moon.x - 0.35 * r, moon.y - 0.15 * r, 0.72 * r, 0.64 * r);
  fillPath(context, moonMark);
  addEllipse(context, moon.x + 0.15 * r, moon.y - 0.45 * r, 0.45 * r, 0.38 * r);
  fillPath(context, moonMark);

  // At W = 2560 this gives 1.6. From 1600 downwards it stays at 1, so the rim does not thin out on
  // small canvases.
  const double rimWidth = std::max(W / 1600, 1.0);
  fillRidge(context, ridgeProfile(96, 101, W, 0.64 * H, 0.18 * H, 1.4),
            {.top = {0.15, 0.25, 0.4, 0.95},
             .bottom = {0.09, 0.16, 0.28, 1},
             .rim = WallpaperColor{0.68, 0.82, 0.96, 0.22},
             .rimWidth = rimWidth,
             .cap = WallpaperColor{0.72, 0.84, 0.98, 0.11},
             .capLean = CapLean::left},
            W, H);

  const std::array<GradientStop, 3> mist{{
      {{0.55, 0.72, 0.9, 0}, 0},
      {{0.55, 0.72, 0.9, 0.14}, 0.5},
      {{0.55, 0.72, 0.9, 0}, 1},
  }};
  paintVerticalBand(context, 0.55 * H, 0.74 * H, mist);

  fillRidge(context, ridgeProfile(96, 202, W, 0.73 * H, 0.15 * H, 1.35),
            {.top = {0.1, 0.18, 0.31, 0.98},
             .bottom = {0.06, 0.11, 0.21, 1},
             .rim = WallpaperColor{0.6, 0.76, 0.94, 0.2},
             .rimWidth = rimWidth,
             .cap = WallpaperColor{0.66, 0.8, 0.96, 0.1},
             .capLean = CapLean::left},
            W, H);

  // The peak lies at 0.55 of the band, which is 0.75 H, or 1200 at H = 1600. It has to precede the
  // third ridge, which would otherwise be veiled as well.
  const std::array<GradientStop, 3> lowMist{{
      {{0.48, 0.65, 0.86, 0}, 0},
      {{0.48, 0.65, 0.86, 0.16}, 0.55},
      {{0.48, 0.65, 0.86, 0}, 1},
  }};
  paintVerticalBand(context, 0.64 * H, 0.84 * H, lowMist);

  fillRidge(context, ridgeProfile(80, 303, W, 0.81 * H, 0.095 * H, 1.15),
            {.top = {0.075, 0.135, 0.24, 1},
             .bottom = {0.045, 0.085, 0.16, 1},
             .rim = WallpaperColor{0.55, 0.72, 0.9, 0.16},
             .rimWidth = std::max(W / 1800, 1.0),
             .cap = std::nullopt,
             .capLean = CapLean::right},
            W, H);

  const std::array<GradientStop, 3> snowfield{{
      {{0.24, 0.36, 0.52, 1}, 0},
      {{0.13, 0.22, 0.35, 1}, 0.45},
      {{0.07, 0.12, 0.21, 1}, 1},
  }};
  paintSnowfield(context, W, H, 0.82 * H, {0.3 * W, 0.77 * H}, {0.68 * W, 0.88 * H}, 0.84 * H,
                 0.78 * H, snowfield);

  WallpaperRandom treeline(4401);
  const PineStyle treelineStyle{.tree = {0.055, 0.105, 0.195, 0.92},
                                .snow = WallpaperColor{0.58, 0.73, 0.9, 0.28},
                                .highlight = std::nullopt,
                                .highlightSide = HighlightSide::right};
  for (int j = 0; j < kTreelineCount; ++j) {
    const double jitter = treeline.next(-0.35, 0.35);
    const double heightFraction = treeline.next(0.065, 0.125);
    const double widthFactor = treeline.next(0.36, 0.46);
    // The jitter moves a tree by at most 0.35 of a slot, so the row keeps its order. With j = 10
    // and a jitter of 0.2, f is 0.243 and the sine puts the base at about 0.856 H; over the row
    // the base stays between 0.81 H and 0.86 H.
    const double f = (j + jitter) / kTreelineCount;
    const double height = heightFraction * H;
    paintPineTree(context, treelineStyle, f * W,
                  (0.835 + 0.025 * std::sin(2 * std::numbers::pi * f + 0.6)) * H, height,
                  widthFactor * height);
  }

  const std::array<GradientStop, 3> foregroundSnow{{
      {{0.2, 0.31, 0.46, 1}, 0},
      {{0.1, 0.17, 0.28, 1}, 0.48},
      {{0.055, 0.095, 0.17, 1}, 1},
  }};
  // Painted after the treeline, so the nearer snow can cover tree feet where its crest rises. The
  // band starts at 0.84 H, above the crest's highest point.
  paintSnowfield(context, W, H, 0.89 * H, {0.36 * W, 0.95 * H}, {0.66 * W, 0.82 * H}, 0.875 * H,
                 0.84 * H, foregroundSnow);

  const PineStyle foregroundStyle{.tree = {0.032, 0.065, 0.13, 0.98},
                                  .snow = WallpaperColor{0.72, 0.84, 0.96, 0.42},
                                  .highlight = std::nullopt,
                                  .highlightSide = HighlightSide::right};
  // Last of all, so these trees overlap both the snow and the treeline at the sides.
  paintPines(context, kForegroundPines, foregroundStyle, W, H, 0.44);
}

}  // namespace mistvale
