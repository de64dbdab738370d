#pragma once

#include <span>

using cairo_t = struct _cairo;

namespace mistvale {

// The drawing forms that every wallpaper painting repeats, on a Cairo context whose origin is
// the canvas's top-left corner, y growing downward, in pixels.

// Red, green, blue and alpha in 0 … 1 (not premultiplied).
struct WallpaperColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
};

// One colour of a gradient at its location in 0 … 1.
struct GradientStop {
  WallpaperColor color;
  double location = 0;
};

struct WallpaperPoint {
  double x = 0;
  double y = 0;

  friend bool operator==(const WallpaperPoint&, const WallpaperPoint&) = default;
};

void setWallpaperColor(cairo_t* context, WallpaperColor color);

// A radial gradient from the centre out to `radius`, its last colour continuing beyond. Every
// glow of the paintings ends fully transparent; then only the circle's square is filled (the
// same pixels, without touching the rest of the canvas). A gradient Cairo cannot make is left
// out.
void paintGlow(cairo_t* context, WallpaperPoint centre, double radius,
               std::span<const GradientStop> stops);

// A linear gradient from (0, y0) down to (0, y1), its end colours continuing above and below,
// over the whole current clip.
void paintVerticalBand(cairo_t* context, double y0, double y1, std::span<const GradientStop> stops);

// The same gradient filling only the rectangle (x, y, width, height).
void fillRectWithVerticalBand(cairo_t* context, double x, double y, double width, double height,
                              std::span<const GradientStop> stops);

// Fills the current path with the non-zero winding rule and clears it.
void fillPath(cairo_t* context, WallpaperColor color);

// Adds a quadratic Bézier curve from the current point (written as the cubic of the same
// shape, Cairo having no quadratic one).
void addQuadCurve(cairo_t* context, WallpaperPoint control, WallpaperPoint end);

// Adds the closed outline of a snowfield: from the canvas's bottom-left corner up to
// (0, startY), a cubic crest with controls c1 and c2 to (W, endY), down to the bottom-right.
void addSnowfieldPath(cairo_t* context, double W, double H, double startY, WallpaperPoint c1,
                      WallpaperPoint c2, double endY);

// Adds the ellipse inscribed in the rectangle (x, y, width, height) to the current path.
void addEllipse(cairo_t* context, double x, double y, double width, double height);

// Adds a rectangle with rounded corners; the radius shrinks to fit a side that is too short.
void addRoundedRect(cairo_t* context, double x, double y, double width, double height,
                    double radius);

// Saves the context's state for a scope and restores it at the end.
class SavedDrawingState {
public:
  explicit SavedDrawingState(cairo_t* context);
  ~SavedDrawingState();
  SavedDrawingState(const SavedDrawingState&) = delete;
  SavedDrawingState& operator=(const SavedDrawingState&) = delete;

private:
  cairo_t* context_;
};

}  // namespace mistvale
