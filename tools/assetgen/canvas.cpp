/*
 * Draws the generator's artwork with cairo and turns it into plain RGB or alpha images. Shapes are
 * passed as functions that add a path to a context, so the same shape can be measured, filled and
 * clipped in turn. The effects turn such a shape into a Mask, a float coverage map of just the
 * part of the canvas it needs, blur that and paint it back in one colour. Canvas owns the cairo
 * surface and context; code that touches its pixels directly must flush before and mark the
 * surface dirty after writing. ReleaseDrawingCaches comes last, once no cairo object is left.
 */
#include "assetgen/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <fontconfig/fontconfig.h>

namespace qel::assetgen {

// Takes 0xRRGGBB and ignores the top byte; opacity comes from the alpha argument alone. The
// channels are not multiplied by alpha: 0xFF8000 gives 1, about 0.502 and 0.
Colour Hex(uint32_t rgb, double alpha) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

// t = 0 gives a and t = 1 gives b, alpha included. t is not clamped, so values outside that range
// extrapolate and can leave 0 to 1.
Colour Mix(const Colour& a, const Colour& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Colour WithAlpha(Colour c, double alpha) {
  c.a = alpha;
  return c;
}

Colour Times(const Colour& c, double f) {
  return {std::min(1.0, c.r * f), std::min(1.0, c.g * f), std::min(1.0, c.b * f), c.a};
}

void SetSource(cairo_t* cr, const Colour& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Adds to the context's current path and paints nothing. The radius is limited to half the shorter
// side so that the corners cannot overlap: a 10 x 4 box with radius 5 gets radius 2.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
  radius = std::max(0.0, std::min(radius, std::min(w, h) / 2));
  if (radius <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Without a new sub-path, cairo would join the current point of an earlier shape to the first
  // arc with a line.
  cairo_new_sub_path(cr);
  // The corners run clockwise from the top right, as y grows downwards. cairo_arc draws the
  // straight side from the end of the previous corner by itself.
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Captures the numbers by value, so the function can outlive this call and be run several times.
PathFn RoundedRectPath(double x, double y, double w, double h, double radius) {
  return [=](cairo_t* cr) { RoundedRect(cr, x, y, w, h, radius); };
}

namespace {

void AddStops(cairo_pattern_t* pattern, std::initializer_list<Stop> stops) {
  for (const Stop& s : stops) {
    cairo_pattern_add_color_stop_rgba(pattern, s.at, s.colour.r, s.colour.g, s.colour.b, s.colour.a);
  }
}

}  // namespace

// The caller owns the returned pattern; passing it to FillWith hands it over.
cairo_pattern_t* LinearGradient(double x0, double y0, double x1, double y1,
                                std::initializer_list<Stop> stops) {
  cairo_pattern_t* pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
  AddStops(pattern, stops);
  return pattern;
}

// Both circles share one centre: stop 0 lies at radius r0 and stop 1 at r1.
cairo_pattern_t* RadialGradient(double cx, double cy, double r0, double r1,
                                std::initializer_list<Stop> stops) {
  cairo_pattern_t* pattern = cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1);
  AddStops(pattern, stops);
  return pattern;
}

// Takes over the pattern and releases it, so a pattern can be passed here once. Any path left over
// in the context is dropped first, or it would be filled too.
void FillWith(cairo_t* cr, const PathFn& path, cairo_pattern_t* pattern) {
  cairo_new_path(cr);
  path(cr);
  cairo_set_source(cr, pattern);
  cairo_fill(cr);
  // The context holds its own reference for as long as the pattern is its source.
  cairo_pattern_destroy(pattern);
}

// ---- Mask ----

Mask::Mask(int width, int height, const Rect& area)
    : area_(area.Intersect(Rect{0, 0, width, height})) {
  // A box wholly off the canvas can intersect to negative sizes; zeroing it keeps the width,
  // height and buffer size at 0.
  if (area_.IsEmpty()) area_ = Rect{0, 0, 0, 0};
  v_.assign(static_cast<size_t>(area_.Width()) * area_.Height(), 0.f);
}

namespace {

// The box of what the context's current path covers, grown and rounded out.
Rect GrownExtents(cairo_t* cr, double margin, bool stroke) {
  double x0, y0, x1, y1;
  if (stroke) {
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
  } else {
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
  }
  // The extra pixel on every side leaves room for antialiased edges. With x0 = 2.3 and a margin of
  // 5 the left edge is floor(-2.7) - 1 = -4; the Mask constructor later cuts it to the canvas.
  return Rect{static_cast<int32_t>(std::floor(x0 - margin)) - 1, static_cast<int32_t>(std::floor(y0 - margin)) - 1,
              static_cast<int32_t>(std::ceil(x1 + margin)) + 1, static_cast<int32_t>(std::ceil(y1 + margin)) + 1};
}

// Renders just the given area, yet lets draw work in canvas coordinates, and returns the result as
// coverage from 0 to 1. The area is cut to the canvas first, so the code below uses the mask's
// area and not the argument.
Mask FromA8(int width, int height, const Rect& area, const std::function<void(cairo_t*)>& draw) {
  Mask mask(width, height, area);
  const Rect& a = mask.area();
  if (a.IsEmpty()) return mask;
  cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, a.Width(), a.Height());
  cairo_t* cr = cairo_create(a8);
  // Moves the area's top left corner to the small surface's origin.
  cairo_translate(cr, -a.left, -a.top);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  draw(cr);
  cairo_destroy(cr);
  // Cairo may hold back drawing; the bytes are valid to read after a flush.
  cairo_surface_flush(a8);
  const unsigned char* data = cairo_image_surface_get_data(a8);
  const int stride = cairo_image_surface_get_stride(a8);
  for (int y = 0; y < a.Height(); ++y) {
    // Rows are stride bytes apart, which can be more than the width because cairo aligns them.
    for (int x = 0; x < a.Width(); ++x) mask.At(x, y) = data[y * stride + x] / 255.f;
  }
  cairo_surface_destroy(a8);
  return mask;
}

// A scratch context for measuring paths; destroying it frees its surface.
cairo_t* MeasuringContext() {
  // One pixel is enough, because path extents do not depend on the size of the surface.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_surface_destroy(surface);  // the context keeps its own reference
  return cr;
}

}  // namespace

// Runs path twice, once to measure it and once to fill it, so it must build the same shape both
// times. The margin reserves empty pixels around the shape for a later blur.
Mask Mask::FromPath(int width, int height, const PathFn& path, double margin) {
  cairo_t* measure = MeasuringContext();
  path(measure);
  const Rect area = GrownExtents(measure, margin, false);
  cairo_destroy(measure);
  return FromA8(width, height, area, [&](cairo_t* cr) {
    path(cr);
    cairo_fill(cr);
  });
}

Mask Mask::FromPaint(int width, int height, const std::function<void(cairo_t*)>& paint, double margin) {
  // What a painting covers is not known before it is done: paint once over
  // the whole canvas, then keep the part that holds ink.
  Mask whole = FromA8(width, height, Rect{0, 0, width, height}, paint);
  // The bounds start inside out so that the first inked pixel sets all four; x1 still at -1
  // afterwards means that nothing was painted.
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (int y = 0; y < whole.height(); ++y) {
    for (int x = 0; x < whole.width(); ++x) {
      if (whole.At(x, y) > 0) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
  }
  if (x1 < 0) return Mask(width, height, Rect{0, 0, 0, 0});
  const int m = static_cast<int>(std::ceil(margin)) + 1;
  // The +1 turns the last inked column and row into exclusive edges. The constructor cuts whatever
  // the margin pushes off the canvas.
  Mask mask(width, height, Rect{x0 - m, y0 - m, x1 + 1 + m, y1 + 1 + m});
  const Rect& a = mask.area();
  for (int y = 0; y < a.Height(); ++y) {
    // The full-canvas mask starts at 0, 0, so canvas coordinates index it directly.
    for (int x = 0; x < a.Width(); ++x) mask.At(x, y) = whole.At(a.left + x, a.top + y);
  }
  return mask;
}

namespace {

// One box pass of half-width k along a line of n values spaced by step,
// edges extended.
void BoxLine(float* line, int n, int step, int k, std::vector<float>& scratch) {
  if (k <= 0 || n <= 1) return;
  scratch.resize(static_cast<size_t>(n));
  // The results overwrite the line in place while the window still needs the original values
  // behind it, hence the copy.
  for (int i = 0; i < n; ++i) scratch[i] = line[static_cast<size_t>(i) * step];
  const float inv = 1.f / (2 * k + 1);
  double sum = 0;
  for (int i = -k; i <= k; ++i) sum += scratch[std::clamp(i, 0, n - 1)];
  for (int i = 0; i < n; ++i) {
    line[static_cast<size_t>(i) * step] = static_cast<float>(sum * inv);
    // Slides the window by one, so the cost does not grow with k. For the values 0, 0, 3 and k = 1
    // the sums are 0, 3 and 6, which gives 0, 1, 2: the last value counts twice at the edge.
    sum += scratch[std::clamp(i + k + 1, 0, n - 1)] - scratch[std::clamp(i - k, 0, n - 1)];
  }
}

}  // namespace

// The radius is the Gaussian's sigma in pixels, and 0.3 or less changes nothing. The blur works
// inside the mask's area and repeats its border values, so a shape needs empty margin around it or
// its edge smears outwards at full strength.
void Mask::Blur(double radius) {
  if (radius <= 0.3) return;
  // Three boxes of width w give a Gaussian of sigma^2 = (w^2 - 1) / 4.
  const double box = std::sqrt(4 * radius * radius + 1);
  // The half-width is rounded, so the box width is odd: radius 2 gives a box of 4.12, k = 2 and a
  // width of 5. The lower limit of 1 keeps a small radius such as 0.4 from rounding to no blur.
  const int k = std::max(1, static_cast<int>(std::lround((box - 1) / 2)));
  std::vector<float> scratch;
  const int w = width(), h = height();
  // An empty mask has no first element to take the address of.
  if (w == 0 || h == 0) return;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) BoxLine(&At(0, y), w, 1, k, scratch);
    // Columns lie w values apart in the row-major buffer, so the same routine serves both
    // directions.
    for (int x = 0; x < w; ++x) BoxLine(&At(x, 0), h, w, k, scratch);
  }
}

// Changes the stored area alone; a caller must remember that everything outside it now counts as
// 1.
void Mask::Invert() {
  for (float& v : v_) v = 1.f - v;
}

// The caller must destroy the returned surface. An empty mask still gives one transparent pixel
// instead of a surface without size.
cairo_surface_t* Mask::ToA8() const {
  cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(1, width()), std::max(1, height()));
  cairo_surface_flush(a8);
  unsigned char* data = cairo_image_surface_get_data(a8);
  const int stride = cairo_image_surface_get_stride(a8);
  std::memset(data, 0, static_cast<size_t>(stride) * std::max(1, height()));
  for (int y = 0; y < height(); ++y) {
    for (int x = 0; x < width(); ++x) {
      // Rounding in the running sums can push a blurred value slightly outside 0 to 1, which would
      // wrap in a byte.
      data[y * stride + x] = static_cast<unsigned char>(std::lround(std::clamp(At(x, y), 0.f, 1.f) * 255));
    }
  }
  // Tells cairo that the pixels changed behind its back.
  cairo_surface_mark_dirty(a8);
  return a8;
}

// ---- Canvas ----

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
  // Without hinting, glyph shapes and advances scale evenly instead of snapping to the pixel grid;
  // grey antialiasing avoids coloured fringes.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
}

// The source gives up its surface and context, and its null pointers make its destructor do
// nothing.
Canvas::Canvas(Canvas&& other) noexcept
    : width_(other.width_), height_(other.height_), surface_(other.surface_), cr_(other.cr_) {
  other.surface_ = nullptr;
  other.cr_ = nullptr;
}

// Swaps instead of freeing: the old surface is released when other is destroyed, and assigning a
// canvas to itself does no harm.
Canvas& Canvas::operator=(Canvas&& other) noexcept {
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(surface_, other.surface_);
  std::swap(cr_, other.cr_);
  return *this;
}

Canvas::~Canvas() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

// Pixels are native-endian 0xAARRGGBB with colour already multiplied by alpha. Call Flush before
// using the pointer and MarkDirty after writing through it.
uint32_t* Canvas::Row(int y) {
  unsigned char* data = cairo_image_surface_get_data(surface_);
  return reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_));
}

const uint32_t* Canvas::Row(int y) const {
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_));
}

void Canvas::Flush() const { cairo_surface_flush(surface_); }
void Canvas::MarkDirty() { cairo_surface_mark_dirty(surface_); }

void Canvas::Clear(const Colour& c) {
  cairo_save(cr_);
  // SOURCE replaces the pixels, alpha included; the default operator would blend a translucent
  // colour with what is there.
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  SetSource(cr_, c);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void Canvas::Draw(const Canvas& other, double x, double y, double opacity) {
  cairo_save(cr_);
  cairo_set_source_surface(cr_, other.surface_, x, y);
  cairo_paint_with_alpha(cr_, opacity);
  cairo_restore(cr_);
}

// Copies pixels only: the new canvas starts with a fresh context, without this one's transform,
// clip or path.
Canvas Canvas::Copy() const { return Crop(Rect{0, 0, width_, height_}); }

// The rectangle may reach past the canvas; those parts come out transparent.
Canvas Canvas::Crop(const Rect& r) const {
  Canvas out(r.Width(), r.Height());
  cairo_set_operator(out.cr_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(out.cr_, surface_, -r.left, -r.top);
  cairo_paint(out.cr_);
  // Puts back cairo's default, so later drawing on the crop blends as on any other canvas.
  cairo_set_operator(out.cr_, CAIRO_OPERATOR_OVER);
  return out;
}

// Undoes the multiplication by alpha and drops alpha, so a half-transparent red comes out as full
// red. Use ToAlpha for the matching opacity.
RgbImage Canvas::ToRgb() const {
  cairo_surface_flush(surface_);
  RgbImage image(width_, height_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  for (int y = 0; y < height_; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width_; ++x) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      uint8_t* out = image.At(x, y);
      // A fully transparent pixel has no colour to recover, and the division below would be by
      // zero.
      if (a == 0) {
        out[0] = out[1] = out[2] = 0;
        continue;
      }
      const uint32_t channel[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
      for (int c = 0; c < 3; ++c) {
        // Adding a / 2 rounds to nearest: a stored 64 at alpha 128 gives (16320 + 64) / 128 = 128.
        out[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (channel[c] * 255 + a / 2) / a));
      }
    }
  }
  return image;
}

GreyImage Canvas::ToAlpha() const {
  cairo_surface_flush(surface_);
  GreyImage image(width_, height_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  for (int y = 0; y < height_; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width_; ++x) image.At(x, y) = static_cast<uint8_t>(row[x] >> 24);
  }
  return image;
}

Canvas Canvas::FromRgb(const RgbImage& image) {
  Canvas canvas(image.width, image.height);
  canvas.Flush();
  for (int y = 0; y < image.height; ++y) {
    uint32_t* row = canvas.Row(y);
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.At(x, y);
      // At full alpha the multiplied and the plain colour are the same, so the bytes go in
      // unchanged.
      row[x] = 0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
  }
  canvas.MarkDirty();
  return canvas;
}

// ---- Effects ----

void PaintMask(Canvas& canvas, const Mask& mask, const Colour& colour, double dx, double dy) {
  if (mask.area().IsEmpty()) return;
  cairo_surface_t* a8 = mask.ToA8();
  cairo_t* cr = canvas.cr();
  cairo_save(cr);
  SetSource(cr, colour);
  // The small surface is placed at its area's position on the canvas plus the offset. The colour's
  // own alpha scales the coverage.
  cairo_mask_surface(cr, a8, mask.area().left + dx, mask.area().top + dy);
  cairo_restore(cr);
  cairo_surface_destroy(a8);
}

// Paints over what is already there, including the inside of the path, so it has to come before
// the shape itself.
void DropShadow(Canvas& canvas, const PathFn& path, double dx, double dy, double blur,
                const Colour& colour) {
  // Three box passes spread coverage by 3k pixels, and k is at most blur + 0.5 once blur reaches
  // 0.5, so this margin holds the whole spread unless the canvas edge cuts it.
  Mask mask = Mask::FromPath(canvas.width(), canvas.height(), path, 3 * blur + 2);
  mask.Blur(blur);
  PaintMask(canvas, mask, colour, dx, dy);
}

// For a painting that is more than one path, such as several strokes. The shadow follows the alpha
// painted, so translucent parts cast a weaker one.
void DropShadowOf(Canvas& canvas, const std::function<void(cairo_t*)>& paint, double dx, double dy,
                  double blur, const Colour& colour) {
  Mask mask = Mask::FromPaint(canvas.width(), canvas.height(), paint, 3 * blur + 2);
  mask.Blur(blur);
  PaintMask(canvas, mask, colour, dx, dy);
}

void InnerShadow(Canvas& canvas, const PathFn& path, double dx, double dy, double blur,
                 const Colour& colour) {
  // Outside the area the inverted coverage is 1, which is what the blur's
  // extended edges give.
  const double margin = 3 * blur + std::max(std::abs(dx), std::abs(dy)) + 2;
  // The margin includes the larger offset because the mask is painted shifted by it: blur 2 with
  // dx 3 gives 6 + 3 + 2 = 11.
  Mask mask = Mask::FromPath(canvas.width(), canvas.height(), path, margin);
  // Inverting comes before the blur, so the darkness outside the shape is what spreads inwards
  // across its edge.
  mask.Invert();
  mask.Blur(blur);
  cairo_t* cr = canvas.cr();
  cairo_save(cr);
  cairo_new_path(cr);
  path(cr);
  // The mask is darkest outside the path; the clip lets through just what reaches inside.
  cairo_clip(cr);
  // Beyond the mask's area (where the offset uncovers) the shadow is full.
  cairo_surface_t* a8 = mask.ToA8();
  SetSource(cr, colour);
  cairo_mask_surface(cr, a8, mask.area().left + dx, mask.area().top + dy);
  cairo_surface_destroy(a8);
  cairo_restore(cr);
}

// Lights a shape from the top left by treating its blurred coverage as a height map whose slope
// gives the direction a rim faces. The shape needs an empty margin for the blur, and its own fill
// should be painted first because the light and shade go on top.
void BevelMask(Canvas& canvas, const Mask& shape, double radius, double highlight, double shade,
               bool raised) {
  Mask blurred = shape;
  blurred.Blur(radius);
  const int w = shape.width(), h = shape.height();
  Mask light(canvas.width(), canvas.height(), shape.area());
  Mask dark(canvas.width(), canvas.height(), shape.area());
  // A blurred step rises by at most about 0.4 / sigma per pixel.
  const double gain = radius * 2.5 / std::sqrt(2.0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float c = shape.At(x, y);
      if (c <= 0) continue;
      // Half the difference of the two neighbours gives the slope per pixel; at the border of the
      // area the pixel itself replaces the missing neighbour.
      const float gx = (blurred.At(std::min(x + 1, w - 1), y) - blurred.At(std::max(x - 1, 0), y)) * 0.5f;
      const float gy = (blurred.At(x, std::min(y + 1, h - 1)) - blurred.At(x, std::max(y - 1, 0))) * 0.5f;
      // Coverage that rises to the right and downwards means the shape lies that way. With radius
      // 4 a diagonal rim slopes about 0.07 both ways, and 0.14 x 7.07 gives about 1; a straight
      // top or left rim gives about 0.7. On the top right and bottom left the two slopes cancel.
      double facing = (gx + gy) * gain;  // > 0 on the rims that face the top left
      if (!raised) facing = -facing;
      facing = std::clamp(facing, -1.0, 1.0);
      // Multiplying by the sharp coverage keeps the light inside the shape and its antialiased
      // edge.
      if (facing > 0) light.At(x, y) = static_cast<float>(facing * c);
      if (facing < 0) dark.At(x, y) = static_cast<float>(-facing * c);
    }
  }
  PaintMask(canvas, light, Colour{1, 0.97, 0.88, highlight});
  PaintMask(canvas, dark, Colour{0, 0, 0, shade});
}

void Bevel(Canvas& canvas, const PathFn& path, double radius, double highlight, double shade,
           bool raised) {
  Mask shape = Mask::FromPath(canvas.width(), canvas.height(), path, 3 * radius + 2);
  BevelMask(canvas, shape, radius, highlight, shade, raised);
}

// Adds glyph outlines to the current path, which the caller then fills or strokes. x and y are the
// start of the baseline, not the top left corner.
void TextPath(cairo_t* cr, const char* text, const TextStyle& style, double x, double y) {
  cairo_select_font_face(cr, style.family, style.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, style.size);
  cairo_move_to(cr, x, y);
  cairo_text_path(cr, text);
}

TextBox MeasureText(const char* text, const TextStyle& style) {
  // A Canvas rather than a bare context, so the font options match those used for drawing; its
  // size does not affect the measurement.
  Canvas scratch(4, 4);
  cairo_t* cr = scratch.cr();
  cairo_select_font_face(cr, style.family, style.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, style.size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  // Vertical values are relative to the baseline with y downwards: a bearing of -7 and a height of
  // 9 give -7 and 2. The first value is the advance, which counts trailing spaces, unlike the ink
  // width.
  return TextBox{e.x_advance, e.y_bearing, e.y_bearing + e.height, e.x_bearing};
}

// Call this when no canvas, pattern or other cairo object is alive any more. Cairo goes first
// because its font caches still refer to fontconfig data, which FcFini then frees.
void ReleaseDrawingCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace qel::assetgen
