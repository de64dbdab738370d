/*
 * Draws gradients, fills and path shapes on a Cairo context that the caller owns. The gradient
 * functions each build a GradientPattern, stop if it is not valid, and then make it the context's
 * source; the add functions only extend the current path, which fillPath() later fills and clears.
 * Source, path, fill rule and transform are shared state of the context, so a setting made here
 * stays in force unless it is saved and restored, as SavedDrawingState does for a scope.
 */
#include "core/wallpaper/wallpaper_drawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mistvale {

namespace {

// Owns a gradient pattern for a scope; `valid` is false when Cairo could not make it.
class GradientPattern {
public:
  // Takes over the caller's reference even when creation failed: Cairo then returns an error
  // pattern, not null, and destroying it is allowed.
  GradientPattern(cairo_pattern_t* pattern, std::span<const GradientStop> stops)
      : pattern_(pattern) {
    if (cairo_pattern_status(pattern_) != CAIRO_STATUS_SUCCESS) return;
    // Both ends continue: a band covers its whole clip, a glow its whole square.
    cairo_pattern_set_extend(pattern_, CAIRO_EXTEND_PAD);
    for (const GradientStop& stop : stops) {
      cairo_pattern_add_color_stop_rgba(pattern_, stop.location, stop.color.red, stop.color.green,
                                        stop.color.blue, stop.color.alpha);
    }
    // Asked again because adding a stop can fail too, for instance for lack of memory.
    valid_ = cairo_pattern_status(pattern_) == CAIRO_STATUS_SUCCESS;
  }
  ~GradientPattern() { cairo_pattern_destroy(pattern_); }
  // A copy would release the same reference twice.
  GradientPattern(const GradientPattern&) = delete;
  GradientPattern& operator=(const GradientPattern&) = delete;

  [[nodiscard]] bool valid() const { return valid_; }
  [[nodiscard]] cairo_pattern_t* get() const { return pattern_; }

private:
  cairo_pattern_t* pattern_;
  bool valid_ = false;
};

// How far beyond its radius a glow's square reaches, in user units, so that the square's
// antialiased edge lies where the gradient is already fully transparent, also under the
// squashing scales of the tilted glows (down to 0.28).
constexpr double kGlowSquareMargin = 4;

}  // namespace

void setWallpaperColor(cairo_t* context, WallpaperColor color) {
  cairo_set_source_rgba(context, color.red, color.green, color.blue, color.alpha);
}

void paintGlow(cairo_t* context, WallpaperPoint centre, double radius,
               std::span<const GradientStop> stops) {
  // Written as a negation so that a NaN radius is refused as well.
  if (stops.empty() || !(radius > 0)) return;
  GradientPattern pattern(
      cairo_pattern_create_radial(centre.x, centre.y, 0, centre.x, centre.y, radius), stops);
  if (!pattern.valid()) return;
  // The context takes its own reference, so the source stays usable after `pattern` goes out of
  // scope.
  cairo_set_source(context, pattern.get());
  // The last stop in the list decides, so the outermost colour must come last. For radius 100 the
  // square starts 104 left of and above the centre and is 208 wide; under a scale of 0.28 the
  // margin of 4 still covers 1.12 pixels.
  if (stops.back().color.alpha <= 0) {
    const double reach = radius + kGlowSquareMargin;
    cairo_rectangle(context, centre.x - reach, centre.y - reach, 2 * reach, 2 * reach);
    cairo_fill(context);
  } else {
    // A last colour that is still visible continues without end, so the whole clip has to be
    // painted.
    cairo_paint(context);
  }
}

void paintVerticalBand(cairo_t* context, double y0, double y1,
                       std::span<const GradientStop> stops) {
  if (stops.empty()) return;
  GradientPattern pattern(cairo_pattern_create_linear(0, y0, 0, y1), stops);
  if (!pattern.valid()) return;
  cairo_set_source(context, pattern.get());
  cairo_paint(context);
}

void fillRectWithVerticalBand(cairo_t* context, double x, double y, double width, double height,
                              std::span<const GradientStop> stops) {
  if (stops.empty()) return;
  // Both ends share one x, so the colour changes with y alone and the choice of x does not matter.
  GradientPattern pattern(cairo_pattern_create_linear(x + width / 2, y, x + width / 2, y + height),
                          stops);
  if (!pattern.valid()) return;
  cairo_set_source(context, pattern.get());
  // Joins whatever path is pending, and the fill then covers and clears both; start with an empty
  // path.
  cairo_rectangle(context, x, y, width, height);
  cairo_fill(context);
}

void fillPath(cairo_t* context, WallpaperColor color) {
  setWallpaperColor(context, color);
  // Overlapping shapes that run in the same direction stay filled, where the even-odd rule would
  // cut holes.
  cairo_set_fill_rule(context, CAIRO_FILL_RULE_WINDING);
  cairo_fill(context);
}

void addQuadCurve(cairo_t* context, WallpaperPoint control, WallpaperPoint end) {
  double startX = 0;
  double startY = 0;
  // Needs a current point: without one Cairo reports (0, 0), and the curve is computed from there.
  cairo_get_current_point(context, &startX, &startY);
  constexpr double kTwoThirds = 2.0 / 3.0;
  // Each cubic control lies two thirds of the way from its end point to the quadratic control.
  // With x values of start 0, control 30 and end 60 they are 20 and 40.
  cairo_curve_to(context, startX + kTwoThirds * (control.x - startX),
                 startY + kTwoThirds * (control.y - startY),
                 end.x + kTwoThirds * (control.x - end.x), end.y + kTwoThirds * (control.y - end.y),
                 end.x, end.y);
}

void addSnowfieldPath(cairo_t* context, double W, double H, double startY, WallpaperPoint c1,
                      WallpaperPoint c2, double endY) {
  cairo_move_to(context, 0, H);
  cairo_line_to(context, 0, startY);
  cairo_curve_to(context, c1.x, c1.y, c2.x, c2.y, W, endY);
  cairo_line_to(context, W, H);
  cairo_close_path(context);
}

void addEllipse(cairo_t* context, double x, double y, double width, double height) {
  // A zero scale cannot be inverted and would put the context into an error state that stops all
  // later drawing.
  if (!(width > 0) || !(height > 0)) return;
  cairo_save(context);
  cairo_translate(context, x + width / 2, y + height / 2);
  cairo_scale(context, width / 2, height / 2);
  // Otherwise the arc would first draw a line from the current point to the ellipse.
  cairo_new_sub_path(context);
  cairo_arc(context, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_close_path(context);
  // The path keeps its device coordinates; only the transform is restored.
  cairo_restore(context);
}

void addRoundedRect(cairo_t* context, double x, double y, double width, double height,
                    double radius) {
  // A 100 × 20 rectangle with radius 30 gets 10, making its short ends half circles. Sides must
  // not be negative, or the clamp's bounds would cross.
  const double r = std::clamp(radius, 0.0, std::min(width, height) / 2);
  constexpr double kQuarter = std::numbers::pi / 2;
  cairo_new_sub_path(context);
  // The corners run clockwise on screen from the top right; Cairo joins each arc to the previous
  // one by a straight line, which forms the sides.
  cairo_arc(context, x + width - r, y + r, r, -kQuarter, 0);
  cairo_arc(context, x + width - r, y + height - r, r, 0, kQuarter);
  cairo_arc(context, x + r, y + height - r, r, kQuarter, 2 * kQuarter);
  cairo_arc(context, x + r, y + r, r, 2 * kQuarter, 3 * kQuarter);
  cairo_close_path(context);
}

SavedDrawingState::SavedDrawingState(cairo_t* context) : context_(context) {
  cairo_save(context_);
}

// Restores the clip, transform, source and fill rule, but not the path, which Cairo keeps outside
// the saved state. Saves and restores must nest, and the context must outlive this object.
SavedDrawingState::~SavedDrawingState() {
  cairo_restore(context_);
}

}  // namespace mistvale
