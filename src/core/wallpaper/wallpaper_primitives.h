#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/wallpaper/wallpaper_drawing.h"

namespace mistvale {

// The building blocks of the three painted wallpapers: a star field, mountain ridges with snow
// caps, snowy pines, a lit cabin window and a curtain of aurora. Each draws on a Cairo context
// with the origin at the canvas's top-left corner, in pixels of a canvas `W` × `H`; small
// details scale with s = `W` ÷ 2560. All are pure: the same arguments give the same pixels.

// A star field in the top `band` fraction of the canvas, thinning out downward; every
// fifteenth star, the first included, has a soft glow.
void paintStars(cairo_t* context, std::uint64_t seed, int count, double W, double H, double band);

// `segments` + 1 points of a ridge from x = 0 to x = `W`, rising at most `amplitude` above
// `baseY`, with sharp peaks; `power` sharpens them further.
[[nodiscard]] std::vector<WallpaperPoint> ridgeProfile(int segments, std::uint64_t seed, double W,
                                                       double baseY, double amplitude,
                                                       double power);

// The distance between the ridge points tested for a snow cap: a 36th of the points, at
// least 3; fewer than 108 points test every second one.
[[nodiscard]] std::size_t ridgeCapStep(std::size_t pointCount);

// The indices of the ridge points that carry a snow cap: every `ridgeCapStep`-th point (from
// one step in, stopping one step before the end) not lower than its tested neighbours.
[[nodiscard]] std::vector<std::size_t> ridgeCapPeaks(std::span<const WallpaperPoint> points);

// Which way a ridge's snow caps trail down from their peaks.
enum class CapLean { left, right };

struct RidgeStyle {
  WallpaperColor top;
  WallpaperColor bottom;
  std::optional<WallpaperColor> rim;
  double rimWidth = 1;
  std::optional<WallpaperColor> cap;
  CapLean capLean = CapLean::right;
};

// Fills the area under a ridge with a band from its highest peak down to the canvas's bottom,
// adds the snow caps and strokes the rim along the crest. Nothing happens for no points.
void fillRidge(cairo_t* context, std::span<const WallpaperPoint> points, const RidgeStyle& style,
               double W, double H);

// The side of a pine on which light from a warm source catches its tiers.
enum class HighlightSide { left, right };

struct PineStyle {
  WallpaperColor tree;
  std::optional<WallpaperColor> snow;
  std::optional<WallpaperColor> highlight;
  HighlightSide highlightSide = HighlightSide::right;
};

// One pine of six snowy tiers standing at (x, baseY), its trunk reaching a little below.
void paintPineTree(cairo_t* context, const PineStyle& style, double x, double baseY, double height,
                   double width);

// Where a pine of a painting stands, in fractions of the canvas. Only a lit pine catches the
// style's highlight, on its `side`.
struct PinePlacement {
  double x;
  double baseY;
  double height;
  bool lit = false;
  HighlightSide side = HighlightSide::right;
};

// Paints every pine of `pines` on a W × H canvas, each `widthFactor` × its height wide.
void paintPines(cairo_t* context, std::span<const PinePlacement> pines, const PineStyle& style,
                double W, double H, double widthFactor);

struct WallpaperRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// A lit window in `rect`: a warm glow around it, a dark frame, the light inside, muntins that
// split it into `columns` × `rows` panes (each at least 1) and a snowy sill.
void paintCabinWindow(cairo_t* context, int columns, int rows, WallpaperRect rect, double scale);

// One curtain of aurora. Positions and `thickness` are fractions of the canvas, `phase` is in
// radians, `hueMix` turns the curtain's upper part from cyan-blue (0) to violet (1); its lower
// edge is always green.
struct AuroraBand {
  double startX = 0;
  double endX = 0;
  double baseY = 0;
  double waveAmplitude = 0;
  double phase = 0;
  double thickness = 0;
  double intensity = 0;
  double hueMix = 0;
};

// The curtain as 340 overlapping columns screened onto the picture; a column too faint to see
// is skipped, so an intensity of 0 draws nothing.
void paintAuroraBand(cairo_t* context, const AuroraBand& band, double W, double H, double scale);

}  // namespace mistvale
