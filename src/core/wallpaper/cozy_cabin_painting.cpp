/*
 * Paints a lit cabin in a snowy night, back to front on one cairo context. CabinGeometry first
 * turns the canvas size into the cabin's lines, and the surroundings, body, roof and the warm
 * light on the near snow all read from it, which keeps them aligned when the size changes. The
 * backdrop is laid down before the cabin, and the near snow and foreground pines come after it.
 * Moved or clipped drawing sits in blocks with their own saved state, so the code after a block
 * works in plain canvas coordinates again.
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

constexpr double kPi = std::numbers::pi;

// The pines beside the cabin all face it.
constexpr std::array<PinePlacement, 4> kCabinPines{{
    {0.575, 0.80, 0.22, true, HighlightSide::right},
    {0.618, 0.79, 0.25, true, HighlightSide::right},
    {0.848, 0.79, 0.24, true, HighlightSide::left},
    {0.892, 0.81, 0.28, true, HighlightSide::left},
}};

// Of the foreground pines only the two on the right, near the cabin, catch its light.
constexpr std::array<PinePlacement, 6> kForegroundPines{{
    {0.02, 1.03, 0.44, false, HighlightSide::right},
    {0.075, 1.01, 0.36, false, HighlightSide::right},
    {0.135, 1.02, 0.28, false, HighlightSide::right},
    {0.195, 1.01, 0.21, false, HighlightSide::right},
    {0.925, 1.02, 0.34, true, HighlightSide::left},
    {0.978, 1.03, 0.42, true, HighlightSide::left},
}};

// Each tree takes three values from the treeline generator and the count also divides the width,
// so changing it shifts the whole row.
constexpr int kTreelineCount = 52;
// Tied to the divisor 10 in the smoke loop, which makes the last puff reach t = 1. With more puffs
// and the same divisor t would pass 1 and the opacity would turn negative.
constexpr int kSmokePuffs = 11;
constexpr int kBulbsPerSide = 10;

// The cabin's lines, every one derived from the canvas size.
struct CabinGeometry {
  // Members are initialised in the order they are declared, and later ones read earlier ones, so
  // the fields below must keep this order. At 2560 by 1600: s = 1, cx = 1881.6, cw = 473.6, ground
  // = 1256, wallTop = 1072, apex = 872, and the walls run from x0 = 1673.2 to x1 = 2090.
  CabinGeometry(double W, double H)
      : s(W / 2560),
        cx(0.735 * W),
        cw(0.185 * W),
        ground(0.785 * H),
        wallHeight(0.115 * H),
        wallTop(ground - wallHeight),
        apex(wallTop - 0.125 * H),
        bodyWidth(0.88 * cw),
        x0(cx - 0.44 * cw),
        x1(x0 + bodyWidth),
        leftEave{x0 - 0.14 * cw, wallTop + 18 * s},
        rightEave{x1 + 0.14 * cw, wallTop + 18 * s} {}

  // Scale for small lengths such as line widths and overhangs; it follows the width alone.
  double s;
  double cx;
  // Base width from which the horizontal measures are taken. The walls use 0.88 of it and the
  // eaves reach a further 0.14 beyond each wall.
  double cw;
  double ground;
  double wallHeight;
  double wallTop;
  // The roof's peak. Like wallTop it has a smaller y than the ground, because y grows downwards.
  double apex;
  double bodyWidth;
  double x0;
  double x1;
  // The eaves lie 18 s below the wall top, so the roof overlaps the walls and leaves no gap.
  WallpaperPoint leftEave;
  WallpaperPoint rightEave;
};

// Works from the sky to the middle snowfield. The snowfield comes last and its colours are opaque,
// so it buries the feet of those treeline pines that reach below its crest.
void paintBackdrop(cairo_t* context, double W, double H) {
  const std::array<GradientStop, 4> sky{{
      {{0.028, 0.052, 0.112, 1}, 0},
      {{0.058, 0.105, 0.205, 1}, 0.38},
      {{0.105, 0.175, 0.3, 1}, 0.72},
      {{0.145, 0.225, 0.355, 1}, 1},
  }};
  paintVerticalBand(context, 0, H, sky);

  {
    // A flat, tilted ellipse of light across the upper sky.
    SavedDrawingState saved(context);
    // Cairo applies the latest transform to the coordinates first: the glow is flattened, then
    // tilted, then moved. Another order would skew it or shift its centre. At W = 2560 the radius
    // of 1331 keeps its length along the tilted axis and shrinks to about 373 across it.
    cairo_translate(context, 0.42 * W, 0.22 * H);
    cairo_rotate(context, -0.32);
    cairo_scale(context, 1, 0.28);
    const std::array<GradientStop, 3> tilted{{
        {{0.55, 0.72, 0.95, 0.13}, 0},
        {{0.38, 0.56, 0.82, 0.05}, 0.5},
        {{0.2, 0.35, 0.6, 0}, 1},
    }};
    paintGlow(context, {0, 0}, 0.52 * W, tilted);
  }

  paintStars(context, 20261225, 240, W, H, 0.58);

  const std::array<GradientStop, 3> cold{{
      {{0.52, 0.68, 0.9, 0.16}, 0},
      {{0.3, 0.45, 0.7, 0.04}, 0.5},
      {{0.15, 0.25, 0.45, 0}, 1},
  }};
  paintGlow(context, {0.18 * W, 0.36 * H}, 0.3 * W, cold);

  fillRidge(context, ridgeProfile(92, 707, W, 0.62 * H, 0.16 * H, 1.35),
            {.top = {0.125, 0.205, 0.335, 0.95},
             .bottom = {0.075, 0.13, 0.235, 1},
             .rim = WallpaperColor{0.62, 0.76, 0.94, 0.18},
             .rimWidth = std::max(W / 2560, 1.0),
             .cap = WallpaperColor{0.7, 0.82, 0.96, 0.1},
             .capLean = CapLean::left},
            W, H);

  // Zero opacity at both ends lets the mist fade in and out without a visible edge. At H = 1600 it
  // spans 864 to 1200 and is densest at 1032.
  const std::array<GradientStop, 3> mist{{
      {{0.45, 0.62, 0.82, 0}, 0},
      {{0.45, 0.62, 0.82, 0.16}, 0.5},
      {{0.45, 0.62, 0.82, 0}, 1},
  }};
  paintVerticalBand(context, 0.54 * H, 0.75 * H, mist);

  WallpaperRandom treeline(8821);
  const PineStyle treelineStyle{.tree = {0.048, 0.092, 0.17, 0.96},
                                .snow = WallpaperColor{0.58, 0.72, 0.88, 0.3},
                                .highlight = std::nullopt,
                                .highlightSide = HighlightSide::right};
  for (int j = 0; j < kTreelineCount; ++j) {
    const double jitter = treeline.next(-0.35, 0.35);
    const double heightFraction = treeline.next(0.09, 0.17);
    const double widthFactor = treeline.next(0.36, 0.46);
    // Jitter stays within 0.35 of a slot, so neighbours are 0.3 to 1.7 slots apart and never swap
    // places. The first tree may stand slightly left of the canvas, at f = -0.35 / 52.
    const double f = (j + jitter) / kTreelineCount;
    const double height = heightFraction * H;
    paintPineTree(context, treelineStyle, f * W, (0.74 + 0.025 * std::cos(2.2 * kPi * f)) * H,
                  height, widthFactor * height);
  }

  SavedDrawingState saved(context);
  addSnowfieldPath(context, W, H, 0.74 * H, {0.32 * W, 0.82 * H}, {0.68 * W, 0.69 * H}, 0.755 * H);
  // The band fills the full width, so the clip is what gives the snow its curved crest. The band
  // begins at 0.7 H, above the crest's highest point at about 0.736 H, so no part of the snow
  // lacks colour.
  cairo_clip(context);
  const std::array<GradientStop, 3> snowfield{{
      {{0.25, 0.36, 0.52, 1}, 0},
      {{0.14, 0.22, 0.35, 1}, 0.45},
      {{0.08, 0.13, 0.22, 1}, 1},
  }};
  paintVerticalBand(context, 0.7 * H, H, snowfield);
}

// The warm light around the cabin, the pines beside it, the light it throws on the snow and
// the smoke from its chimney.
void paintCabinSurroundings(cairo_t* context, const CabinGeometry& cabin, double W, double H) {
  const double s = cabin.s;
  const std::array<GradientStop, 3> cabinLight{{
      {{1, 0.72, 0.3, 0.26}, 0},
      {{0.95, 0.52, 0.16, 0.1}, 0.46},
      {{0.8, 0.35, 0.1, 0}, 1},
  }};
  // Painted before the pines and the cabin, which then stand in front of the light's bright
  // centre.
  paintGlow(context, {cabin.cx, cabin.ground - 0.55 * cabin.wallHeight}, 0.24 * W, cabinLight);

  paintPines(context, kCabinPines,
             {.tree = {0.036, 0.07, 0.132, 0.98},
              .snow = WallpaperColor{0.68, 0.79, 0.92, 0.42},
              .highlight = WallpaperColor{1, 0.75, 0.35, 0.42},
              .highlightSide = HighlightSide::right},
             W, H, 0.44);

  {
    SavedDrawingState saved(context);
    cairo_translate(context, cabin.cx - 0.06 * cabin.cw, cabin.ground + 0.035 * H);
    // Stretches the round glow into a pool lying on the snow: at W = 2560 a radius of 417 becomes
    // about 688 across and 175 up and down. Its upper part reaches above the ground line, where
    // the walls painted later cover it.
    cairo_scale(context, 1.65, 0.42);
    const std::array<GradientStop, 4> onSnow{{
        {{1, 0.82, 0.42, 0.62}, 0},
        {{0.98, 0.64, 0.24, 0.32}, 0.35},
        {{0.92, 0.48, 0.14, 0.08}, 0.7},
        {{0.85, 0.4, 0.1, 0}, 1},
    }};
    paintGlow(context, {0, 0}, 0.88 * cabin.cw, onSnow);
  }

  // The puffs rise, drift right, sway and fade out; the last one is fully transparent.
  for (int k = 0; k < kSmokePuffs; ++k) {
    // Both position and size follow t. For k = 5 at 2560 by 1600, t is 0.5: the puff sits 63 right
    // of the chimney's axis (17 of sway, 46 of drift), 148 above its top, with radius 36 and
    // opacity 0.08.
    const double t = k / 10.0;
    const double a = 0.16 * (1 - t);
    const std::array<GradientStop, 3> puff{{
        {{0.84, 0.89, 0.96, a}, 0},
        {{0.68, 0.77, 0.9, 0.35 * a}, 0.55},
        {{0.68, 0.77, 0.9, 0}, 1},
    }};
    paintGlow(context,
              {cabin.cx - 0.26 * cabin.cw + 18 * s * std::sin(2.4 * t) + 92 * s * t,
               cabin.apex + 0.015 * H - 0.185 * H * t},
              (14 + 44 * t) * s, puff);
  }
}

void paintCabinBody(cairo_t* context, const CabinGeometry& cabin, double H) {
  const double s = cabin.s;
  // Subtracting half of the 30 s width centres the chimney on the x where the smoke starts, and
  // chimneyY equals the smoke's starting height. Move these together with the puffs. The roof,
  // painted later, hides the foot.
  const double chimneyX = cabin.cx - 0.26 * cabin.cw - 15 * s;
  const double chimneyY = cabin.apex + 0.015 * H;
  cairo_rectangle(context, chimneyX, chimneyY, 30 * s, 82 * s);
  fillPath(context, {0.18, 0.16, 0.18, 1});
  addRoundedRect(context, chimneyX - 4 * s, chimneyY - 7 * s, 38 * s, 11 * s, 5 * s);
  fillPath(context, {0.8, 0.88, 0.97, 0.94});

  // The shadow spans from 8 s above the ground line to 14 s below it; the walls cover its upper
  // part, which leaves a dark strip at their foot.
  addEllipse(context, cabin.x0 - 18 * s, cabin.ground - 8 * s, cabin.bodyWidth + 36 * s, 22 * s);
  fillPath(context, {0.02, 0.04, 0.08, 0.55});

  {
    SavedDrawingState saved(context);
    cairo_rectangle(context, cabin.x0, cabin.wallTop, cabin.bodyWidth, cabin.wallHeight);
    cairo_clip(context);
    const std::array<GradientStop, 2> logs{{
        {{0.22, 0.13, 0.085, 1}, 0},
        {{0.14, 0.082, 0.052, 1}, 1},
    }};
    paintVerticalBand(context, cabin.wallTop, cabin.ground, logs);
    setWallpaperColor(context, {0.07, 0.04, 0.025, 0.58});
    cairo_set_line_width(context, std::max(1.8 * s, 1.0));
    // Seven seams divide the wall into eight logs, each 23 high at H = 1600. The top and bottom
    // edges get no seam, and the clip trims the line where it meets the corners.
    for (int k = 1; k <= 7; ++k) {
      const double seamY = cabin.wallTop + k * cabin.wallHeight / 8;
      cairo_move_to(context, cabin.x0, seamY);
      cairo_line_to(context, cabin.x1, seamY);
      cairo_stroke(context);
    }
  }

  // The gable reaches 4 s below the wall top and 6 s past each wall, so no backdrop shows at the
  // joint. Its peak starts 12 s under the apex, behind the roof boards.
  cairo_move_to(context, cabin.cx, cabin.apex + 12 * s);
  cairo_line_to(context, cabin.x0 - 6 * s, cabin.wallTop + 4 * s);
  cairo_line_to(context, cabin.x1 + 6 * s, cabin.wallTop + 4 * s);
  cairo_close_path(context);
  fillPath(context, {0.19, 0.112, 0.072, 1});

  const double bw = cabin.bodyWidth;
  const double hw = cabin.wallHeight;
  const double gable = cabin.wallTop - cabin.apex;
  // The side windows mirror each other, since 0.34 is the 0.1 margin plus the 0.24 width. The
  // third is centred in the gable and ends at 0.82 of its height, clear of the wall.
  paintCabinWindow(context, 2, 2,
                   {cabin.x0 + 0.1 * bw, cabin.wallTop + 0.25 * hw, 0.24 * bw, 0.44 * hw}, s);
  paintCabinWindow(context, 2, 2,
                   {cabin.x1 - 0.34 * bw, cabin.wallTop + 0.25 * hw, 0.24 * bw, 0.44 * hw}, s);
  paintCabinWindow(context, 2, 2,
                   {cabin.cx - 0.11 * bw, cabin.apex + 0.44 * gable, 0.22 * bw, 0.38 * gable}, s);

  const double dw = 0.165 * bw;
  const double dh = 0.72 * hw;
  const double doorX = cabin.cx - dw / 2;
  const double doorY = cabin.ground - dh;
  cairo_rectangle(context, doorX, doorY, dw, dh);
  setWallpaperColor(context, {0.28, 0.15, 0.08, 1});
  // Keeps the rectangle as the current path so that the stroke below can outline it; cairo_fill
  // would clear it.
  cairo_fill_preserve(context);
  setWallpaperColor(context, {0.12, 0.06, 0.03, 1});
  cairo_set_line_width(context, std::max(2.5 * s, 1.0));
  cairo_stroke(context);

  const WallpaperPoint lamp{doorX + dw + 10 * s, doorY + 0.26 * dh};
  const std::array<GradientStop, 3> lampGlow{{
      {{1, 0.95, 0.72, 0.92}, 0},
      {{1, 0.68, 0.24, 0.28}, 0.4},
      {{1, 0.6, 0.18, 0}, 1},
  }};
  paintGlow(context, lamp, 38 * s, lampGlow);
  // cairo_arc draws a line from the current point to the arc's start if there is one; a new
  // sub-path rules that out.
  cairo_new_sub_path(context);
  cairo_arc(context, lamp.x, lamp.y, 3.5 * s, 0, 2 * kPi);
  fillPath(context, {1, 0.97, 0.86, 1});

  const WallpaperPoint wreath{cabin.cx, doorY + 0.36 * dh};
  const double r = 0.24 * dw;
  cairo_new_sub_path(context);
  cairo_arc(context, wreath.x, wreath.y, r, 0, 2 * kPi);
  setWallpaperColor(context, {0.11, 0.38, 0.2, 0.96});
  cairo_set_line_width(context, std::max(5 * s, 2.0));
  cairo_stroke(context);
  // Half of 8.4 is 4.2, so the red ellipse is centred under the wreath, lying across the lowest
  // part of the ring.
  addEllipse(context, cabin.cx - 4.2 * s, wreath.y + r - 4 * s, 8.4 * s, 6.2 * s);
  fillPath(context, {0.88, 0.18, 0.2, 0.98});
}

void paintRoof(cairo_t* context, const CabinGeometry& cabin) {
  const double s = cabin.s;
  const double cx = cabin.cx;
  const double apex = cabin.apex;
  const WallpaperPoint el = cabin.leftEave;
  const WallpaperPoint er = cabin.rightEave;

  // One outline covers both slopes: out along the top to the left eave, back underneath to 20 s
  // below the apex, and the mirror image on the right.
  cairo_move_to(context, cx, apex);
  cairo_line_to(context, el.x, el.y);
  cairo_line_to(context, el.x + 12 * s, el.y + 13 * s);
  cairo_line_to(context, cx, apex + 20 * s);
  cairo_line_to(context, er.x - 12 * s, er.y + 13 * s);
  cairo_line_to(context, er.x, er.y);
  cairo_close_path(context);
  fillPath(context, {0.11, 0.065, 0.04, 1});

  {
    SavedDrawingState saved(context);
    // The snow rises 16 s above the apex but ends 10 s below it, while the boards go down to 20 s,
    // so a dark strip stays visible under the snow. The curves at the eaves carry it 8 s past the
    // roof's ends.
    cairo_move_to(context, cx, apex - 16 * s);
    addQuadCurve(context, {(cx + el.x) / 2 - 8 * s, (apex + el.y) / 2 - 12 * s},
                 {el.x - 8 * s, el.y - 2 * s});
    addQuadCurve(context, {el.x - 4 * s, el.y + 11 * s}, {el.x + 14 * s, el.y + 9 * s});
    cairo_line_to(context, cx, apex + 10 * s);
    cairo_line_to(context, er.x - 14 * s, er.y + 9 * s);
    addQuadCurve(context, {er.x + 4 * s, er.y + 11 * s}, {er.x + 8 * s, er.y - 2 * s});
    addQuadCurve(context, {(cx + er.x) / 2 + 8 * s, (apex + er.y) / 2 - 12 * s},
                 {cx, apex - 16 * s});
    cairo_close_path(context);
    cairo_clip(context);
    // The snow's lower edge catches the warm light.
    const std::array<GradientStop, 3> snow{{
        {{0.84, 0.9, 0.98, 1}, 0},
        {{0.62, 0.74, 0.88, 1}, 0.68},
        {{0.82, 0.72, 0.58, 1}, 1},
    }};
    paintVerticalBand(context, apex - 16 * s, el.y + 12 * s, snow);
  }

  // Ten bulbs per side on a line 16 s below the roof edge, none at the apex.
  const std::array<GradientStop, 3> bulbGlow{{
      {{1, 0.88, 0.52, 0.9}, 0},
      {{1, 0.65, 0.22, 0.22}, 0.45},
      {{1, 0.55, 0.15, 0}, 1},
  }};
  for (const WallpaperPoint eave : {el, er}) {
    for (int k = 1; k <= kBulbsPerSide; ++k) {
      // Starting at k = 1 keeps the two sides from placing a bulb at the same peak. The fifth bulb
      // has f = 0.5, halfway to the eave, and the tenth hangs 16 s directly below it.
      const double f = static_cast<double>(k) / kBulbsPerSide;
      const WallpaperPoint bulb{cx + f * (eave.x - cx), apex + 16 * s + f * (eave.y - apex)};
      paintGlow(context, bulb, 12 * s, bulbGlow);
      cairo_new_sub_path(context);
      cairo_arc(context, bulb.x, bulb.y, 2.2 * s, 0, 2 * kPi);
      fillPath(context, {1, 0.96, 0.82, 1});
    }
  }
}

}  // namespace

void paintCozyCabin(cairo_t* context, double W, double H) {
  const CabinGeometry cabin(W, H);
  paintBackdrop(context, W, H);
  paintCabinSurroundings(context, cabin, W, H);
  paintCabinBody(context, cabin, H);
  paintRoof(context, cabin);

  {
    SavedDrawingState saved(context);
    // This nearer snow goes over the cabin scene and under the foreground pines. The warm glow
    // shares its clip, so it tints the snow without spilling onto the walls above the crest.
    addSnowfieldPath(context, W, H, 0.855 * H, {0.34 * W, 0.79 * H}, {0.68 * W, 0.93 * H},
                     0.885 * H);
    cairo_clip(context);
    const std::array<GradientStop, 3> snow{{
        {{0.2, 0.3, 0.44, 1}, 0},
        {{0.11, 0.18, 0.29, 1}, 0.5},
        {{0.055, 0.095, 0.17, 1}, 1},
    }};
    paintVerticalBand(context, 0.8 * H, H, snow);
    const std::array<GradientStop, 3> warmth{{
        {{1, 0.72, 0.32, 0.22}, 0},
        {{0.95, 0.55, 0.18, 0.06}, 0.5},
        {{0.9, 0.45, 0.12, 0}, 1},
    }};
    paintGlow(context, {cabin.cx - 0.15 * cabin.cw, 0.875 * H}, 0.22 * W, warmth);
  }

  paintPines(context, kForegroundPines,
             {.tree = {0.028, 0.058, 0.115, 0.99},
              .snow = WallpaperColor{0.72, 0.82, 0.94, 0.42},
              .highlight = WallpaperColor{1, 0.74, 0.34, 0.34},
              .highlightSide = HighlightSide::right},
             W, H, 0.45);
}

}  // namespace mistvale
