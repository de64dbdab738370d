/*
 * Draws winter scenery straight onto a Cairo context, layer over layer, with no state kept between
 * calls: seeded functions build their own generator each time. A ridge takes two steps:
 * ridgeProfile() computes the crest, then fillRidge() paints it and asks ridgeCapPeaks() where the
 * snow goes. paintPines() turns canvas fractions into pixels and hands each tree to
 * paintPineTree(). Since y grows downward, a higher point has the smaller y throughout.
 */
#include "core/wallpaper/wallpaper_primitives.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "core/base/assert.h"
#include "core/wallpaper/wallpaper_random.h"

namespace mistvale {

namespace {

constexpr double kPi = std::numbers::pi;
// The width at which every small detail has its nominal size.
constexpr double kStandardWidth = 2560;
// Columns that make up one aurora curtain; neighbours overlap about 7.5 times.
constexpr int kAuroraColumns = 340;
constexpr double kAuroraColumnOverlap = 7.5;

// `t` is a uniform draw from 0 up to 1, so the thresholds act as shares: 16% of stars turn out
// bluish, 12% warm and 72% nearly white.
WallpaperColor starTint(double t, double alpha) {
  if (t < 0.16) return {0.84, 0.92, 1.0, alpha};
  if (t < 0.28) return {1.0, 0.94, 0.82, alpha};
  return {0.95, 0.97, 1.0, alpha};
}

}  // namespace

// Each star takes exactly five draws in a fixed order, so a larger `count` adds stars without
// moving the earlier ones; adding or dropping a draw would rearrange the field.
void paintStars(cairo_t* context, std::uint64_t seed, int count, double W, double H, double band) {
  WallpaperRandom random(seed);
  const double bandHeight = H * band;
  for (int i = 0; i < count; ++i) {
    const double x = random.next(0.01, 0.99) * W;
    // The exponent above 1 pulls stars toward the top: a draw of 0.5 lands at 0.42 of the band.
    const double y = std::pow(random.nextUnit(), 1.25) * bandHeight;
    const double strength = random.next(0.28, 0.92);
    const double size = random.next(0.7, 2.2);
    const double tint = random.nextUnit();

    // Stars dim from full strength at the top to 0.18 of it at the band's lower edge; a band of
    // zero height must skip the division 0 / 0.
    const double fade = bandHeight > 0 ? 1 - 0.82 * y / bandHeight : 1;
    const double alpha = strength * std::max(fade, 0.12);
    const double r = size * W / kStandardWidth;
    if (i % 15 == 0) {
      const std::array<GradientStop, 3> glow{{
          {{0.92, 0.96, 1, 0.42 * alpha}, 0},
          {{0.78, 0.88, 1, 0.12 * alpha}, 0.4},
          {{0.78, 0.88, 1, 0}, 1},
      }};
      paintGlow(context, {x, y}, 5.8 * r, glow);
    }
    addEllipse(context, x - r, y - r, 2 * r, 2 * r);
    fillPath(context, starTint(tint, alpha));
  }
}

std::vector<WallpaperPoint> ridgeProfile(int segments, std::uint64_t seed, double W, double baseY,
                                         double amplitude, double power) {
  MV_ASSERT(segments >= 1, "ridgeProfile(): a ridge needs at least one segment");
  WallpaperRandom random(seed);
  const double f1 = random.next(1.8, 3.2);
  const double p1 = random.next(0, 2 * kPi);
  const double f2 = random.next(4, 6.8);
  const double p2 = random.next(0, 2 * kPi);
  const double f3 = random.next(9, 14);
  const double p3 = random.next(0, 2 * kPi);
  const double f4 = random.next(18, 28);
  const double p4 = random.next(0, 2 * kPi);

  // The random choices are complete before sampling starts, so `segments` decides only how densely
  // the same crest is sampled.
  std::vector<WallpaperPoint> points;
  points.reserve(static_cast<std::size_t>(segments) + 1);
  for (int i = 0; i <= segments; ++i) {
    const double u = static_cast<double>(i) / segments;
    const double theta = u * kPi * 2;
    const double s1 = std::sin(f1 * theta + p1);
    const double s2 = std::sin(f2 * theta + p2);
    const double s3 = std::sin(f3 * theta + p3);
    const double s4 = std::sin(f4 * theta + p4);
    // Two ridged terms give the sharp peaks, two smooth ones the rolling detail.
    const double a = std::pow(1 - std::abs(s1), power);
    const double b = std::pow(1 - std::abs(s2), 0.9 * power);
    // The weights add up to 1 and each term stays in 0 … 1 for a positive `power`, so h does too.
    // With a = 1, b = 0.5 and both sines at 0, h = 0.52 + 0.14 + 0.07 + 0.03 = 0.76.
    const double h = 0.52 * a + 0.28 * b + 0.14 * (0.5 * s3 + 0.5) + 0.06 * (0.5 * s4 + 0.5);
    points.push_back({u * W, baseY - h * amplitude});
  }
  return points;
}

// The lower limit also keeps the step above zero, without which the loop in ridgeCapPeaks() would
// never advance on short ridges: 180 points give 5, 40 points give 2.
std::size_t ridgeCapStep(std::size_t pointCount) {
  const std::size_t step = pointCount / 36;
  return step >= 3 ? step : 2;
}

std::vector<std::size_t> ridgeCapPeaks(std::span<const WallpaperPoint> points) {
  std::vector<std::size_t> peaks;
  const std::size_t n = points.size();
  const std::size_t k = ridgeCapStep(n);
  // The sum d + k < n avoids n - k, which would wrap around for an unsigned n below k. Fewer than
  // five points give no peaks. Points between the tested ones are ignored, so a cap may sit beside
  // the true summit.
  for (std::size_t d = k; d + k < n; d += k) {
    // Ties count, so a plateau carries caps too.
    if (points[d].y <= points[d - k].y && points[d].y <= points[d + k].y) peaks.push_back(d);
  }
  return peaks;
}

void fillRidge(cairo_t* context, std::span<const WallpaperPoint> points, const RidgeStyle& style,
               double W, double H) {
  if (points.empty()) return;
  double yTop = points.front().y;
  for (const WallpaperPoint& point : points)
    yTop = std::min(yTop, point.y);

  {
    // The ridge's outline becomes the clip, so the gradient and the caps can reach past the
    // mountain and still end at its slopes.
    SavedDrawingState saved(context);
    cairo_move_to(context, 0, H);
    for (const WallpaperPoint& point : points)
      cairo_line_to(context, point.x, point.y);
    cairo_line_to(context, points.back().x, H);
    cairo_close_path(context);
    cairo_set_fill_rule(context, CAIRO_FILL_RULE_WINDING);
    cairo_clip(context);
    const std::array<GradientStop, 2> band{{{style.top, 0}, {style.bottom, 1}}};
    paintVerticalBand(context, yTop, H, band);

    if (style.cap) {
      // The sign of `a` mirrors the whole cap. On a 2560 × 1600 canvas a is ±115.2 and v is 208,
      // so the outermost corner lies about 83 pixels sideways and 135 below the peak.
      const double a = style.capLean == CapLean::left ? -0.045 * W : 0.045 * W;
      const double v = 0.13 * H;
      for (const std::size_t index : ridgeCapPeaks(points)) {
        const auto [px, py] = points[index];
        cairo_move_to(context, px, py);
        cairo_line_to(context, px + 0.72 * a, py + 0.65 * v);
        cairo_line_to(context, px + 0.12 * a, py + 0.95 * v);
        cairo_line_to(context, px - 0.18 * a, py + 0.42 * v);
        cairo_close_path(context);
        fillPath(context, *style.cap);
      }
    }
  }

  // The rim is stroked outside the clipped block, because that clip would cut off the half of the
  // line above the crest.
  if (style.rim) {
    SavedDrawingState saved(context);
    cairo_move_to(context, points.front().x, points.front().y);
    for (const WallpaperPoint& point : points.subspan(1))
      cairo_line_to(context, point.x, point.y);
    setWallpaperColor(context, *style.rim);
    cairo_set_line_width(context, style.rimWidth);
    cairo_set_line_join(context, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(context, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(context);
  }
}

void paintPineTree(cairo_t* context, const PineStyle& style, double x, double baseY, double height,
                   double width) {
  const double top = baseY - height;
  cairo_rectangle(context, x - 0.075 * width, baseY - 0.14 * height, 0.15 * width, 0.18 * height);
  fillPath(context, style.tree);

  const auto quadTo = [context](double cx, double cy, double ex, double ey) {
    addQuadCurve(context, {cx, cy}, {ex, ey});
  };
  // Six tiers from the top down; each is finished (shape, snow, highlight) before the next,
  // wider one overlaps it.
  for (int m = 0; m < 6; ++m) {
    // The first tier spans 0 to 0.25 of the height and the second 0.127 to 0.39, so each starts
    // inside the one above. The last ends at 0.95, leaving a bit of trunk, with a half-width of
    // 0.52 × `width`.
    const double q = (m + 1) / 6.0;
    const double tt = top + (m / 6.0) * 0.76 * height;
    const double tb = top + std::min(0.84 * q + 0.11, 0.95) * height;
    const double hw = (std::pow(q, 0.88) * 0.76 + 0.28) * width / 2;
    const double th = tb - tt;
    const double lip = 0.16 * th;

    cairo_move_to(context, x, tt);
    quadTo(x - 0.42 * hw, tt + 0.62 * th, x - hw, tb);
    quadTo(x - 0.45 * hw, tb + 0.35 * lip, x, tb - lip);
    quadTo(x + 0.45 * hw, tb + 0.35 * lip, x + hw, tb);
    quadTo(x + 0.42 * hw, tt + 0.62 * th, x, tt);
    cairo_close_path(context);
    fillPath(context, style.tree);

    if (style.snow) {
      // The snow shares the tier's tip but stops at 0.88 of its half-width, leaving a dark fringe;
      // the minimum keeps it visible on tiny trees.
      const double depth = std::max(0.22 * th, 1.5);
      cairo_move_to(context, x, tt);
      quadTo(x - 0.38 * hw, tt + 0.5 * th, x - 0.88 * hw, tb - 0.35 * depth);
      quadTo(x - 0.36 * hw, tt + 1.95 * depth, x, tt + 1.45 * depth);
      quadTo(x + 0.36 * hw, tt + 1.95 * depth, x + 0.88 * hw, tb - 0.35 * depth);
      quadTo(x + 0.38 * hw, tt + 0.5 * th, x, tt);
      cairo_close_path(context);
      fillPath(context, *style.snow);
    }

    if (style.highlight) {
      const double e = style.highlightSide == HighlightSide::right ? hw : -hw;
      SavedDrawingState saved(context);
      cairo_move_to(context, x + 0.15 * e, tt + 0.25 * th);
      quadTo(x + 0.52 * e, tt + 0.65 * th, x + 0.95 * e, tb - 1.5);
      setWallpaperColor(context, *style.highlight);
      cairo_set_line_width(context, std::max(0.025 * width, 1.2));
      cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
      cairo_stroke(context);
    }
  }
}

void paintPines(cairo_t* context, std::span<const PinePlacement> pines, const PineStyle& style,
                double W, double H, double widthFactor) {
  // The copy lets the highlight vary per tree without touching the caller's style. It is set anew
  // each round, so an unlit pine does not inherit the light of the one before.
  PineStyle pineStyle = style;
  for (const PinePlacement& pine : pines) {
    pineStyle.highlight = pine.lit ? style.highlight : std::nullopt;
    pineStyle.highlightSide = pine.side;
    const double height = pine.height * H;
    paintPineTree(context, pineStyle, pine.x * W, pine.baseY * H, height, widthFactor * height);
  }
}

void paintCabinWindow(cairo_t* context, int columns, int rows, WallpaperRect rect, double scale) {
  MV_ASSERT(columns >= 1 && rows >= 1, "paintCabinWindow(): a window has at least one pane");
  const double s = scale;
  const auto [x, y, w, h] = rect;
  const WallpaperPoint centre{x + w / 2, y + h / 2};
  const double size = std::max(w, h);

  const std::array<GradientStop, 3> outerGlow{{
      {{1, 0.78, 0.36, 0.44}, 0},
      {{0.98, 0.56, 0.18, 0.16}, 0.45},
      {{0.95, 0.45, 0.12, 0}, 1},
  }};
  paintGlow(context, centre, 2.1 * size, outerGlow);

  // The frame is a full rectangle over the glow's bright middle; the light drawn next leaves only
  // a border 4.5 × `scale` wide.
  const WallpaperRect frame{x - 4.5 * s, y - 4.5 * s, w + 9 * s, h + 9 * s};
  cairo_rectangle(context, frame.x, frame.y, frame.width, frame.height);
  fillPath(context, {0.1, 0.055, 0.032, 1});

  {
    SavedDrawingState saved(context);
    cairo_rectangle(context, x, y, w, h);
    cairo_clip(context);
    // The light's last colour is opaque and fills the whole pane beyond the radius.
    const std::array<GradientStop, 3> light{{
        {{1, 0.97, 0.84, 1}, 0},
        {{1, 0.8, 0.38, 1}, 0.52},
        {{0.92, 0.54, 0.16, 1}, 1},
    }};
    paintGlow(context, {centre.x, centre.y + 0.08 * h}, 0.92 * size, light);
  }

  // Three columns over a width of 90 give lines at 30 and 60; one column gives none. All lines
  // share one stroke, so the translucent colour does not build up where they cross.
  for (int i = 1; i < columns; ++i) {
    const double lineX = x + w * i / columns;
    cairo_move_to(context, lineX, y);
    cairo_line_to(context, lineX, y + h);
  }
  for (int j = 1; j < rows; ++j) {
    const double lineY = y + h * j / rows;
    cairo_move_to(context, x, lineY);
    cairo_line_to(context, x + w, lineY);
  }
  setWallpaperColor(context, {0.14, 0.078, 0.045, 0.95});
  cairo_set_line_width(context, std::max(3 * s, 1.2));
  cairo_stroke(context);

  addRoundedRect(context, frame.x - 2 * s, frame.y + frame.height - 2 * s, frame.width + 4 * s,
                 7 * s, 3.5 * s);
  fillPath(context, {0.95, 0.91, 0.84, 0.88});
}

void paintAuroraBand(cairo_t* context, const AuroraBand& band, double W, double H, double scale) {
  SavedDrawingState saved(context);
  // Screening only brightens, so the overlapping columns add up to a glow without passing white.
  cairo_set_operator(context, CAIRO_OPERATOR_SCREEN);
  const double mix = band.hueMix;
  const double g = 0.14 * (1 - mix);
  const double span = band.endX - band.startX;
  const double columnWidth = span * W / kAuroraColumns * kAuroraColumnOverlap;
  for (int i = 0; i < kAuroraColumns; ++i) {
    const double t = static_cast<double>(i) / (kAuroraColumns - 1);
    const double alpha = t * kPi;
    // The curtain fades toward both ends and ripples along its length.
    const double e = std::pow(std::sin(alpha), 0.85);
    const double v = std::sin(13 * t + 2.2 * band.phase);
    const double w = std::cos(7.5 * t - 1.4 * band.phase);
    const double A = ((0.5 * v + 0.5) * 0.6 + (0.5 * w + 0.5) * 0.4) * 0.55 + 0.45;
    // The ripple A stays within 0.45 … 1, so B is at most 0.34 × `intensity`; an intensity of 0.01
    // therefore falls below the limit in every column.
    const double B = e * band.intensity * A * 0.34;
    if (!(B > 0.004)) continue;

    const double c = std::sin(2.1 * alpha + band.phase);
    const double d = std::cos(3.8 * alpha + 1.3 * band.phase);
    const double cx = (t * span + band.startX) * W;
    const double ch = (0.42 * e + 0.58) * (band.thickness * H * (0.42 * A + 0.72));
    // The two wave weights add up to 1, which keeps the lower edge within `waveAmplitude` of
    // `baseY`.
    const double yb = ((0.35 * d + 0.65 * c) * band.waveAmplitude + band.baseY) * H;

    // Both end stops are transparent, so a column has no hard top or bottom, and the light peaks
    // near the lower edge. A `hueMix` of 0.5 gives the first stop a red of 0.27 + 0.07 = 0.34 and
    // a green of 0.43.
    const std::array<GradientStop, 5> stops{{
        {{0.54 * mix + g, 0.58 * (1 - mix) + 0.28 * mix, 0.96, 0}, 0},
        {{0.58 * mix + g, 0.74 * (1 - mix) + 0.34 * mix, 0.95, 0.42 * B}, 0.3},
        {{0.14, 0.86, 0.78, 0.74 * B}, 0.66},
        {{0.24, 1, 0.72, 0.98 * B}, 0.89},
        {{0.24, 1, 0.72, 0}, 1},
    }};
    fillRectWithVerticalBand(context, cx - columnWidth / 2, yb - ch, columnWidth, ch + 18 * scale,
                             stops);
  }
}

}  // namespace mistvale
