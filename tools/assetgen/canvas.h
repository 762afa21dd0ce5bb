// The drawing kit of the skins: a cairo image surface with the few effects
// the look is made of (soft drop shadows and glows, inner shadows of inset
// panels, bevels lit from the top left, textures as paint sources) and the
// conversions to the plain buffers the file writers take.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <cairo.h>

#include "assetgen/raster.h"
#include "base/geometry.h"

namespace qel::assetgen {

struct Colour {
  double r = 0, g = 0, b = 0, a = 1;
};

// 0xRRGGBB
Colour Hex(uint32_t rgb, double alpha = 1);
Colour Mix(const Colour& a, const Colour& b, double t);
Colour WithAlpha(Colour c, double alpha);
// Towards black (f < 1) or brighter (f > 1), channel by channel.
Colour Times(const Colour& c, double f);

void SetSource(cairo_t* cr, const Colour& c);

// Something that adds a path to a context (it does not fill or stroke).
using PathFn = std::function<void(cairo_t*)>;

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
PathFn RoundedRectPath(double x, double y, double w, double h, double radius);

// Gradient stops: offset and colour.
struct Stop {
  double at;
  Colour colour;
};
cairo_pattern_t* LinearGradient(double x0, double y0, double x1, double y1,
                                std::initializer_list<Stop> stops);
cairo_pattern_t* RadialGradient(double cx, double cy, double r0, double r1,
                                std::initializer_list<Stop> stops);
// Fills the path with the pattern and releases it.
void FillWith(cairo_t* cr, const PathFn& path, cairo_pattern_t* pattern);

// A coverage map over part of a canvas (the shape's box and a margin for
// blurring), for blurred effects. Coordinates are the canvas's.
class Mask {
 public:
  // Zero coverage over the part of a width x height canvas inside `area`.
  Mask(int width, int height, const Rect& area);
  // The path's anti-aliased coverage, over its extents grown by `margin`.
  static Mask FromPath(int width, int height, const PathFn& path, double margin = 0);
  // The coverage of whatever `paint` draws (fills or strokes, any colour).
  static Mask FromPaint(int width, int height, const std::function<void(cairo_t*)>& paint,
                        double margin = 0);
  const Rect& area() const { return area_; }
  // Local coordinates: (0, 0) is the area's top-left corner.
  int width() const { return area_.Width(); }
  int height() const { return area_.Height(); }
  float& At(int x, int y) { return v_[static_cast<size_t>(y) * width() + x]; }
  float At(int x, int y) const { return v_[static_cast<size_t>(y) * width() + x]; }
  // About a Gaussian of this radius (three box passes each way, the
  // area's edge values extended beyond it).
  void Blur(double radius);
  void Invert();
  // A new cairo A8 surface of the area's coverage; the caller destroys it.
  cairo_surface_t* ToA8() const;

 private:
  Rect area_;
  std::vector<float> v_;
};

class Canvas {
 public:
  Canvas(int width, int height);  // transparent
  Canvas(Canvas&& other) noexcept;
  Canvas& operator=(Canvas&& other) noexcept;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas();

  int width() const { return width_; }
  int height() const { return height_; }
  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }

  // Premultiplied 0xAARRGGBB pixels; call Flush before and MarkDirty after
  // writing them directly.
  uint32_t* Row(int y);
  const uint32_t* Row(int y) const;
  void Flush() const;
  void MarkDirty();

  void Clear(const Colour& c);
  // Paints another canvas at (x, y) with an extra opacity.
  void Draw(const Canvas& other, double x, double y, double opacity = 1);
  Canvas Copy() const;
  Canvas Crop(const Rect& r) const;

  // Colour without premultiplication; transparent pixels become black.
  RgbImage ToRgb() const;
  GreyImage ToAlpha() const;
  static Canvas FromRgb(const RgbImage& image);

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Effects. Radii and offsets are in pixels of the canvas.
void PaintMask(Canvas& canvas, const Mask& mask, const Colour& colour, double dx = 0, double dy = 0);
void DropShadow(Canvas& canvas, const PathFn& path, double dx, double dy, double blur,
                const Colour& colour);
// The same for a shape given by its painting (strokes included).
void DropShadowOf(Canvas& canvas, const std::function<void(cairo_t*)>& paint, double dx, double dy,
                  double blur, const Colour& colour);
// The shadow that the rim of an inset shape throws inside it.
void InnerShadow(Canvas& canvas, const PathFn& path, double dx, double dy, double blur,
                 const Colour& colour);
// Highlights on the rims facing the top-left light and shade on the others.
void Bevel(Canvas& canvas, const PathFn& path, double radius, double highlight, double shade,
           bool raised = true);
// The same over a coverage map (many shapes at once, such as a cut puzzle).
void BevelMask(Canvas& canvas, const Mask& shape, double radius, double highlight, double shade,
               bool raised = true);

// Text outline of the product name art (never of translatable text).
struct TextStyle {
  const char* family = "DejaVu Serif";
  bool bold = true;
  bool italic = false;
  double size = 20;
};
// Adds the text's path with its left end of the baseline at (x, y).
void TextPath(cairo_t* cr, const char* text, const TextStyle& style, double x, double y);
// Width and the ink's top and bottom relative to the baseline.
struct TextBox {
  double width = 0, ink_top = 0, ink_bottom = 0, x_bearing = 0;
};
TextBox MeasureText(const char* text, const TextStyle& style);

// Gives back cairo's and fontconfig's caches once nothing is drawn any
// more (at the end of a program), so that it ends with nothing allocated.
void ReleaseDrawingCaches();

}  // namespace qel::assetgen
