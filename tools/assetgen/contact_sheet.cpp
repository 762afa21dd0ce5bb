/*
 * Paints mock game screens from the generated skins and writes them, with the smaller skins laid
 * out underneath, as one labelled PNG. WriteContactSheet makes a Layout, has Library paint and
 * decode the skins, and passes both to Screens, which composes one screen-sized canvas per mock.
 * The sheet is then measured before it is allocated, since its height depends on how the small
 * skins wrap. Code that edits pixels directly works on cairo's premultiplied values and brackets
 * the work with Flush and MarkDirty.
 */
#include "assetgen/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "assetgen/canvas.h"
#include "assetgen/image_files.h"
#include "assetgen/scenery.h"
#include "assetgen/skins.h"

namespace qel::assetgen {
namespace {

// The skins as the game reads them back: decoded, masks applied.
class Library {
 public:
  // The order of these calls fixes the order of the small skins on the sheet. The scale skins are
  // painted with the layout of the screen that represents this one's scale, not with `layout`
  // itself.
  explicit Library(const Layout& layout) {
    Collect(PaintScreenSkins(layout));
    Collect(PaintScaleSkins(MakeLayout(ScaleRepresentative(layout.screen))));
    Collect(PaintRootSkins());
  }

  // An unknown name throws std::out_of_range. The reference stays good for the Library's lifetime,
  // as the map is filled only in the constructor.
  const Canvas& Get(const std::string& name) const { return images_.at(name); }
  // A colour skin with its mask as alpha.
  Canvas Masked(const std::string& name, const std::string& mask) const {
    // The mask must be at least as wide and as high as the colour skin, because the loops run over
    // the colour skin's size and read the mask at the same coordinates.
    const Canvas& colour = Get(name);
    const Canvas& alpha = Get(mask);
    Canvas out = colour.Copy();
    // Cairo may still hold pending drawing, so both surfaces are flushed before their pixels are
    // touched.
    alpha.Flush();
    out.Flush();
    for (int y = 0; y < out.height(); ++y) {
      uint32_t* row = out.Row(y);
      const uint32_t* m = alpha.Row(y);
      for (int x = 0; x < out.width(); ++x) {
        const uint32_t level = m[x] & 0xFF;  // grey: any channel
        const uint32_t p = row[x];
        // The surface is premultiplied, so each channel shrinks with the new alpha. Adding 127
        // rounds to nearest: channel 200 at level 128 gives (25600 + 127) / 255 = 100.
        auto scale = [&](uint32_t c) { return (c * level + 127) / 255; };
        row[x] = (level << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) | scale(p & 0xFF);
      }
    }
    // Tells cairo that the pixels changed behind its back, so that later drawing from this surface
    // uses the new ones.
    out.MarkDirty();
    return out;
  }
  const std::vector<std::string>& order() const { return order_; }

 private:
  // Decodes each skin from its encoded bytes, so the sheet shows the losses of the JPEG files too.
  // A name met again replaces the earlier image but keeps its first place in order_.
  void Collect(const SkinBook& book) {
    for (const Skin& skin : book.skins()) {
      RgbImage image;
      int components = 0;
      if (skin.format == SkinFormat::kJpeg || skin.format == SkinFormat::kGreyJpeg) {
        DecodeJpeg(skin.bytes, &image, &components);
      } else {
        DecodeBmp24(skin.bytes, &image);
      }
      // Must come before the insertion, after which every name would count as known.
      if (!images_.count(skin.name)) order_.push_back(skin.name);
      // Canvas has no default constructor, which rules out images_[name] = ....
      images_.insert_or_assign(skin.name, Canvas::FromRgb(image));
    }
  }

  std::map<std::string, Canvas> images_;
  std::vector<std::string> order_;
};

// Red is in the low byte and blue in the high one, the reverse of Hex: 0x99E6FF gives red 0xFF,
// green 0xE6, blue 0x99, a pale cream.
Colour Ref(uint32_t colorref) {
  return {(colorref & 0xFF) / 255.0, ((colorref >> 8) & 0xFF) / 255.0, ((colorref >> 16) & 0xFF) / 255.0, 1};
}

// Sample captions: DejaVu Sans at the game's sizes (12, 16 or 24 px; bold;
// large is 5/4 of that and bold).
struct Writer {
  // Held by reference, so the Layout must outlive the Writer.
  const Layout& l;
  double Em() const { return l.screen.width >= 480 ? 24 : l.screen.width >= 320 ? 16 : 12; }
  // Draws one line centred on (cx, cy). There is no wrapping or clipping, so text that is too wide
  // runs past its box.
  void Text(Canvas& c, const char* text, double cx, double cy, uint32_t colorref, bool bold, bool large,
            bool shadow = false) const {
    TextStyle style{"DejaVu Sans", bold || large, false, large ? Em() * 5 / 4 : Em()};
    const TextBox box = MeasureText(text, style);
    cairo_t* cr = c.cr();
    // Centres the ink rather than the font's line box. With ink from -12 to 4 the baseline lands
    // at cy + 4, and the ink spans cy - 8 to cy + 8.
    const double x = cx - box.width / 2, y = cy - (box.ink_top + box.ink_bottom) / 2;
    // The shadow is the same text in black, 2 px lower, and has to be filled first so that the
    // caption covers it.
    if (shadow) {
      cairo_new_path(cr);
      TextPath(cr, text, style, x, y + 2);
      SetSource(cr, Colour{0, 0, 0, 1});
      cairo_fill(cr);
    }
    // Drops any path left in the context, which would otherwise be filled along with the text.
    cairo_new_path(cr);
    TextPath(cr, text, style, x, y);
    SetSource(cr, Ref(colorref));
    cairo_fill(cr);
  }
  // Always bold. `shift` moves the caption right and down by that many pixels, which gives pressed
  // buttons their sunken look.
  void InRect(Canvas& c, const char* text, const Rect& r, uint32_t colorref, bool large = false, int shift = 0) const {
    Text(c, text, (r.left + r.right) / 2.0 + shift, (r.top + r.bottom) / 2.0 + shift, colorref, true, large);
  }
  // The captions are centred in boxes of softkey_width at the two ends of the bottom bar. Only
  // text is drawn; the bar itself comes from the background.
  void SoftKeys(Canvas& c, const char* left, const char* right) const {
    const int H = l.screen.height, bar = l.std_btn_height, kw = l.softkey_width;
    InRect(c, left, Rect{0, H - bar, kw, H}, 0x99E6FF);
    InRect(c, right, Rect{l.screen.width - kw, H - bar, l.screen.width, H}, 0x99E6FF);
  }
};

void Put(Canvas& target, const Canvas& image, double x, double y, double alpha = 1) {
  target.Draw(image, x, y, alpha);
}

// Scales the two axes independently, so the proportions are kept only if `to` has those of the
// image. A clip set by the caller still applies, and save and restore leave the caller's transform
// as it was.
void Stretch(Canvas& target, const Canvas& image, const Rect& to) {
  cairo_t* cr = target.cr();
  cairo_save(cr);
  cairo_translate(cr, to.left, to.top);
  cairo_scale(cr, static_cast<double>(to.Width()) / image.width(), static_cast<double>(to.Height()) / image.height());
  // The source is set after the transform, so the image's own pixel grid is what gets scaled onto
  // `to`.
  cairo_set_source_surface(cr, image.surface(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

// The nine-piece frame of the options rows, as the game builds it.
Canvas Frame9(const Canvas& skin, int w, int h) {
  // Starts transparent, and nothing is copied into the middle, so a row drawn earlier shows
  // through the frame.
  Canvas out(w, h);
  const int sw = skin.width(), sh = skin.height();
  // Copies the cw x ch block at (sx, sy) of the skin to (dx, dy). The source is offset by dx - sx
  // and dy - sy so that the block falls under the clip; empty blocks are skipped.
  auto copy = [&](int sx, int sy, int cw, int ch, int dx, int dy) {
    if (cw <= 0 || ch <= 0) return;
    cairo_t* cr = out.cr();
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, cw, ch);
    cairo_clip(cr);
    cairo_set_source_surface(cr, skin.surface(), dx - sx, dy - sy);
    cairo_paint(cr);
    cairo_restore(cr);
  };
  copy(0, 0, 15, 15, 0, 0);
  copy(sw - 15, 0, 15, 15, w - 15, 0);
  copy(0, sh - 15, 15, 15, 0, h - 15);
  copy(sw - 15, sh - 15, 15, 15, w - 15, h - 15);
  // Corners are 15 px squares, but the edges are strips 10 px thick taken from between 10 px
  // margins. The skin must be larger than 20 px each way, or the loops below would not advance.
  const int tw = sw - 20, th = sh - 20;
  for (int x = 15; x < w - 15; x += tw) {
    // The last tile is cut to what remains: a 40 px skin in a 100 px frame gives tiles of 20, 20,
    // 20 and 10 from x = 15, ending at the right corner.
    const int n = std::min(tw, w - 15 - x);
    copy(10, 0, n, 10, x, 0);
    copy(10, sh - 10, n, 10, x, h - 10);
  }
  for (int y = 15; y < h - 15; y += th) {
    const int n = std::min(th, h - 15 - y);
    copy(0, 10, 10, n, 0, y);
    copy(sw - 10, 10, 10, n, w - 10, y);
  }
  return out;
}

// The fitted size of (w, h) inside (bw, bh), never enlarged.
Rect FitCentred(int w, int h, const Rect& box) {
  // The 1.0 is what prevents enlarging. 400 x 300 in a 200 x 200 box gives k = 0.5, so 200 x 150
  // placed 25 px below the box's top.
  double k = std::min({1.0, static_cast<double>(box.Width()) / w, static_cast<double>(box.Height()) / h});
  const int fw = static_cast<int>(w * k), fh = static_cast<int>(h * k);
  return Rect::FromSize(box.left + (box.Width() - fw) / 2, box.top + (box.Height() - fh) / 2, fw, fh);
}

// A sample picture standing in for a pack picture.
Canvas SamplePicture(int w, int h, double scale, int which) {
  // Even numbers give a sunset and odd ones stained glass; the number also varies the last
  // argument. `scale` matters only to the sunset, while the glass goes by the width, with a floor
  // of 8.
  return which % 2 == 0 ? Sunset(w, h, scale, 0x5a5e7 + which) : StainedGlass(w, h, std::max(8.0, w / 5.0), 0x61a55 + which);
}

// The canvas must have the screen's size, since the sheet draws it unscaled into a fixed cell.
// Canvas cannot be copied implicitly, hence the std::move at the push_back calls.
struct Mock {
  std::string label;
  Canvas canvas;
};

// Each block below paints one screen from back to front on its own canvas. The order of the blocks
// is the order of the cells on the sheet.
std::vector<Mock> Screens(const Library& lib, const Layout& l) {
  const Writer w{l};
  const int W = l.screen.width, H = l.screen.height;
  const double s = l.s.factor();
  std::vector<Mock> out;
  // A copy, because the mocks draw over it and several of them start from the same
  // custom_menu.jpg.
  auto bg = [&](const char* name) { return lib.Get(name).Copy(); };

  {  // Main menu, New Game focused.
    Canvas c = bg("Menu/main_menu.jpg");
    const char* captions[] = {"New Game", "Options", "Help", "About", "Exit"};
    for (int i = 0; i < 5; ++i) {
      const std::string stem = "Menu/mm" + std::to_string(i + 1);
      // One sheet shows all three plate states: the first button focused, the fourth pressed with
      // its caption shifted by a pixel, the others normal.
      const char* state = i == 0 ? "_select.jpg" : i == 3 ? "_down.jpg" : "_norm.jpg";
      Put(c, lib.Get(stem + state), l.mm_btn[i].left, l.mm_btn[i].top);
      w.InRect(c, captions[i], l.mm_btn[i], 0xC1EFFE, false, i == 3 ? 1 : 0);
    }
    out.push_back({"main_menu.jpg + mm plates", std::move(c)});
  }
  {  // In-game menu over a picture.
    Canvas c = bg("Menu/gamemenu.jpg");
    const Rect& m = l.gm_frame_weight;
    // gm_frame_weight holds the frame's thickness on each side, not a rectangle, so right and
    // bottom are measured back from the screen's edges.
    const Rect window{m.left, m.top, W - m.right, H - m.bottom};
    Canvas picture = SamplePicture(window.Width(), window.Height(), s, 0);
    // The duotone the game lays over its frame, at alpha 60.
    picture.Flush();
    const Colour dark = Ref(0x3F5E84), light = Ref(0xAED6E4);
    for (int y = 0; y < picture.height(); ++y) {
      uint32_t* row = picture.Row(y);
      for (int x = 0; x < picture.width(); ++x) {
        const uint32_t p = row[x];
        // Brightness from 0 for black to 1 for white, as the weights add up to 1. It picks the
        // place between the dark and the light tone.
        const double v = (0.3 * ((p >> 16) & 0xFF) + 0.59 * ((p >> 8) & 0xFF) + 0.11 * (p & 0xFF)) / 255;
        const Colour t = Mix(dark, light, v);
        // Alpha is forced to full, so the plain channels are also valid premultiplied ones; the
        // opacity comes in only at the Put below.
        row[x] = 0xFF000000u | (static_cast<uint32_t>(t.r * 255) << 16) | (static_cast<uint32_t>(t.g * 255) << 8) |
                 static_cast<uint32_t>(t.b * 255);
      }
    }
    picture.MarkDirty();
    Put(c, picture, window.left, window.top, 60 / 256.0);
    const char* captions[] = {"Resume", "New Game", "Options", "Help", "Exit"};
    for (int i = 0; i < 5; ++i) {
      const bool focus = i == 0;
      Put(c, lib.Masked(focus ? "Menu/button_select.jpg" : "Menu/button_normal.jpg",
                        focus ? "Menu/button_select_mask.jpg" : "Menu/button_normal_mask.jpg"),
          l.gm_btn[i].left, l.gm_btn[i].top);
      w.InRect(c, captions[i], l.gm_btn[i], 0x99E6FF);
    }
    out.push_back({"gamemenu.jpg + button_*", std::move(c)});
  }
  {  // Options, the Blinking row focused, OK pressed.
    Canvas c = bg("Menu/custom_menu.jpg");
    w.InRect(c, "Options", l.opt_caption, 0xC2F0FF, true);
    const char* labels[] = {"Blinking", "Vibration"};
    const int ys[] = {l.opt_blink, l.opt_vibro};
    const Canvas frame = lib.Masked("Menu/opt_frame.jpg", "Menu/opt_frame_alpha.jpg");
    for (int i = 0; i < 2; ++i) {
      const int bx = l.opt_left + l.combo_offset.x, by = ys[i] + l.combo_offset.y;
      Put(c, lib.Get(i == 0 ? "Menu/cbox_on.jpg" : "Menu/cbox_off.jpg"), bx, by);
      // Text centres on x, so half the measured width is added to make the label start just after
      // the box and its gap. The style measured must match the one drawn, bold included.
      w.Text(c, labels[i], bx + l.cbox_size + l.combo_gap + MeasureText(labels[i], TextStyle{"DejaVu Sans", true, false, w.Em()}).width / 2,
             by + l.cbox_size / 2.0, 0xC2F0FF, true, false);
      // Only the focused row gets a frame, and it goes over the finished row.
      if (i == 0) Put(c, Frame9(frame, W - 2 * l.opt_left, l.option_row_height), l.opt_left, ys[i]);
    }
    Put(c, lib.Get("Menu/left.jpg"), 0, H - l.std_btn_height);
    w.InRect(c, "OK", Rect{0, H - l.std_btn_height, l.softkey_width, H}, 0x99E6FF, false, 1);
    w.InRect(c, "Cancel", Rect{W - l.softkey_width, H - l.std_btn_height, W, H}, 0x99E6FF);
    out.push_back({"custom_menu.jpg: options", std::move(c)});
  }
  {  // Difficulty.
    Canvas c = bg("Menu/custom_menu.jpg");
    w.InRect(c, "Select Difficult", l.opt_caption, 0xC2F0FF, true);
    const char* captions[] = {"Easy", "Medium", "Hard"};
    for (int i = 0; i < 3; ++i) {
      const bool focus = i == 0;
      Put(c, lib.Masked(focus ? "Menu/button_select.jpg" : "Menu/button_normal.jpg",
                        focus ? "Menu/button_select_mask.jpg" : "Menu/button_normal_mask.jpg"),
          l.diff_pos[i].x, l.diff_pos[i].y);
      w.InRect(c, captions[i], Rect::FromSize(l.diff_pos[i].x, l.diff_pos[i].y, l.menu_button.width, l.menu_button.height), 0x99E6FF);
    }
    w.SoftKeys(c, "Back", "Random");
    out.push_back({"custom_menu.jpg: difficulty", std::move(c)});
  }
  {  // Own picture preview.
    Canvas c = bg("Menu/custom_menu.jpg");
    w.InRect(c, "Preview", l.opt_caption, 0xC2F0FF, true);
    Canvas picture = SamplePicture(400, 300, 1, 2);
    // The sample is always 400 x 300, whatever the screen, so this shows how a foreign size is
    // fitted into the preview.
    Stretch(c, picture, FitCentred(400, 300, l.sc_img_rect));
    w.SoftKeys(c, "Select", "Back");
    out.push_back({"custom_menu.jpg: own picture", std::move(c)});
  }
  {  // A message.
    Canvas c = bg("Menu/custom_menu.jpg");
    w.InRect(c, "Warning", l.opt_caption, 0xC2F0FF, true);
    w.Text(c, "The image has bad aspect", W / 2.0, l.mess_center, 0xC2F0FF, false, false);
    w.SoftKeys(c, "OK", "Cancel");
    out.push_back({"custom_menu.jpg: message", std::move(c)});
  }
  {  // Picture overview.
    Canvas c = bg("Menu/overview.jpg");
    const Rect& v = l.ov_view;
    const char* lines[] = {"New record!", "Time: 0:03:07", "Pieces: 48", "", "Evening over the hills,",
                           "with the last light on", "the water."};
    const double lh = w.Em() * 1.17;
    // Text takes the centre of a line, hence the extra half line height.
    double y = v.top + l.ov_min_off + lh / 2;
    for (const char* line : lines) {
      // An empty entry draws nothing but still moves y on, leaving a blank line.
      if (*line) w.Text(c, line, W / 2.0, y, 0xA6DCED, false, false);
      y += lh;
    }
    Canvas picture = SamplePicture(300, 200, 1, 0);
    // The box reaches 200 px below the view so that a picture too tall for the remaining space is
    // cut by the clip, as scrolled content would be, and not shrunk to fit.
    const Rect fit = FitCentred(300, 200, Rect{v.left, static_cast<int>(y + lh), v.right, v.bottom + 200});
    cairo_t* cr = c.cr();
    cairo_save(cr);
    cairo_rectangle(cr, v.left, v.top, v.Width(), v.Height());
    cairo_clip(cr);
    Stretch(c, picture, fit);
    cairo_restore(cr);
    // The fades: strips of the background through their masks.
    const Canvas& base = lib.Get("Menu/overview.jpg");
    // `at` is both where a strip is cut and where it is put back, so it lines up with the
    // background. The lower strip ends at ov_down_offset.
    for (auto [mask_name, at] : {std::pair{"Menu/overview_up.jpg", l.ov_up_offset},
                                 std::pair{"Menu/overview_down.jpg", l.ov_down_offset - l.fade_height}}) {
      Canvas strip = base.Crop(Rect{0, at, W, at + l.fade_height});
      Canvas mask = lib.Get(mask_name).Copy();
      strip.Flush();
      mask.Flush();
      for (int yy = 0; yy < strip.height(); ++yy) {
        uint32_t* row = strip.Row(yy);
        const uint32_t* m = mask.Row(yy);
        for (int x = 0; x < strip.width(); ++x) {
          const uint32_t a = m[x] & 0xFF, p = row[x];
          auto k = [&](uint32_t ch) { return (ch * a + 127) / 255; };
          // The mask level becomes the strip's alpha: at 255 the background hides the text, at 0
          // the text shows fully. The channels are premultiplied to match.
          row[x] = (a << 24) | (k((p >> 16) & 0xFF) << 16) | (k((p >> 8) & 0xFF) << 8) | k(p & 0xFF);
        }
      }
      strip.MarkDirty();
      Put(c, strip, 0, at);
    }
    w.SoftKeys(c, "Menu", "Next");
    out.push_back({"overview.jpg + fades", std::move(c)});
  }
  {  // Pack completed.
    Canvas c = bg("Menu/congratulation.jpg");
    const double large = w.Em() * 5 / 4 * 1.17;
    // 0x00F0FF is yellow here, as red is the low byte.
    w.Text(c, "Congratulations!", W / 2.0, l.egm_text + large / 2, 0x00F0FF, true, true, true);
    const char* lines[] = {"Pack: Nature", "Pictures: 12", "Total pieces: 738", "Total time: 1:42:10"};
    double y = l.egm_text + large * 1.5 + w.Em() * 0.6;
    for (const char* line : lines) {
      w.Text(c, line, W / 2.0, y, 0xC2F0FF, false, false);
      y += w.Em() * 1.17 * 1.5;
    }
    w.SoftKeys(c, "About", "Menu");
    out.push_back({"congratulation.jpg", std::move(c)});
  }
  {  // Picture grid: four playable, the rest locked; the first enlarged.
    Canvas c = bg("Menu/menu_select_image.jpg");
    const Canvas& frame = lib.Get("Menu/frame.jpg");
    const Canvas& locked = lib.Get("Menu/frame_empty.jpg");
    const int pitch = l.sim_height + l.sim_v_gap;
    // One row more than sim_rows, so that cells also run under the fade at the bottom edge.
    const int count = l.sim_cols * (l.sim_rows + 1);
    // Backwards, so that the enlarged first cell is painted last and lies over its neighbours.
    for (int i = count - 1; i >= 0; --i) {
      const int col = i % l.sim_cols, row = i / l.sim_cols;
      const int sx = (l.sim_width + l.sim_h_gap) * col + l.sim_h_border;
      const int sy = pitch * row + l.sim_v_border;
      Canvas cell = (i < 4 ? frame : locked).Copy();
      if (i < 4) {
        const int inner = frame.width() - 2 * l.sim_fr_weight;
        // The picture fills the width between the frame's borders at 4:3 and is centred
        // vertically: 80 px wide gives 60 px high.
        Canvas picture = SamplePicture(inner, inner * 3 / 4, s, i);
        Put(cell, picture, l.sim_fr_weight, (frame.height() - inner * 3 / 4) / 2);
      }
      // The first cell keeps its skin's full size, centred on its slot; the others are scaled to
      // the slot. An 80 px cell on a 60 px slot starts 10 px further left.
      Rect r = i == 0 ? Rect::FromSize(sx + (l.sim_width - cell.width()) / 2, sy + (l.sim_height - cell.height()) / 2,
                                       cell.width(), cell.height())
                      : Rect::FromSize(sx, sy, l.sim_width, l.sim_height);
      // Pushes a cell that grew past the top or left limit back inside without changing its size.
      if (r.top < l.sim_op_up) r = r.Offset(0, l.sim_op_up - r.top);
      if (r.left < l.sim_h_border) r = r.Offset(l.sim_h_border - r.left, 0);
      Stretch(c, cell, r);
    }
    // The background over the cells from the bottom edge, with its fade.
    const Canvas& base = lib.Get("Menu/menu_select_image.jpg");
    cairo_t* cr = c.cr();
    // One pixel row at a time, the opacity rising by 1 / sim_op_down. With 8 rows it goes 0, 0.125
    // and so on to 0.875, and the solid part starts at sim_bot_edge.
    for (int k = 0; k < l.sim_op_down; ++k) {
      const int y = l.sim_bot_edge - l.sim_op_down + k;
      cairo_save(cr);
      cairo_rectangle(cr, 0, y, W, 1);
      cairo_clip(cr);
      // Drawn from the origin, so the clip lets through exactly the background's own row at this
      // height.
      cairo_set_source_surface(cr, base.surface(), 0, 0);
      cairo_paint_with_alpha(cr, k * 256.0 / l.sim_op_down / 256.0);
      cairo_restore(cr);
    }
    cairo_save(cr);
    cairo_rectangle(cr, 0, l.sim_bot_edge, W, H - l.sim_bot_edge);
    cairo_clip(cr);
    cairo_set_source_surface(cr, base.surface(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    w.SoftKeys(c, "Select", "Back");
    out.push_back({"menu_select_image.jpg", std::move(c)});
  }
  {  // Carousel: a pack in the middle, our own items beside it.
    Canvas c = bg("Menu/menu_select_pack.jpg");
    const int B = l.sgm_big_size, S = l.sgm_small_size;
    const Rect M = Rect::FromSize(l.sgm_central_x - B / 2, l.sgm_central_y - B / 2, B, B);
    const Rect L = Rect::FromSize(l.sgm_left_pos_x - S / 2, l.sgm_left_pos_y - S / 2, S, S);
    const Rect R = Rect::FromSize(l.sgm_right_pos_x - S / 2, l.sgm_right_pos_y - S / 2, S, S);
    // The pack's cover is four sample pictures, two by two, each half of the big size.
    Canvas cover(B, B);
    for (int q = 0; q < 4; ++q) {
      Canvas p = SamplePicture(B / 2, B / 2, s, q);
      Put(cover, p, (q % 2) * (B / 2), (q / 2) * (B / 2));
    }
    // The mirror: the whole image upside down, squeezed to `height`, its
    // alpha falling from 48 to 0.
    auto mirror = [&](const Canvas& img, const Rect& at, int height) {
      // The scaled height of the side mirrors can come down to 0, and then there is nothing to
      // draw.
      if (height <= 0) return;
      Canvas flipped(at.Width(), height);
      cairo_t* fr = flipped.cr();
      // With the origin at the bottom and y reversed, the image's last row lands on row 0 of the
      // reflection, next to the edge it mirrors.
      cairo_translate(fr, 0, height);
      cairo_scale(fr, static_cast<double>(at.Width()) / img.width(), -static_cast<double>(height) / img.height());
      cairo_set_source_surface(fr, img.surface(), 0, 0);
      cairo_paint(fr);
      flipped.Flush();
      for (int yy = 0; yy < height; ++yy) {
        // About 0.19 on the first row and half of that midway. All four channels are multiplied by
        // it, which keeps the pixel premultiplied.
        const double a = 48.0 / 255 * (1 - static_cast<double>(yy) / height);
        uint32_t* row = flipped.Row(yy);
        for (int xx = 0; xx < at.Width(); ++xx) {
          const uint32_t p = row[xx];
          auto k = [&](uint32_t ch) { return static_cast<uint32_t>(ch * a); };
          row[xx] = (k(p >> 24) << 24) | (k((p >> 16) & 0xFF) << 16) | (k((p >> 8) & 0xFF) << 8) | k(p & 0xFF);
        }
      }
      flipped.MarkDirty();
      Put(c, flipped, at.left, at.bottom);
    };
    for (auto [name, at] : {std::pair{"Menu/internet.jpg", L}, std::pair{"Menu/custom.jpg", R}}) {
      Stretch(c, lib.Get(name), at);
      // Multiplies before dividing: 30 * 40 / 80 is 15, whereas S / B alone would be 0 in
      // integers.
      mirror(lib.Get(name), at, l.sgm_shadow_height * S / B);
    }
    Stretch(c, cover, M);
    mirror(cover, M, l.sgm_shadow_height);
    const Canvas left = lib.Masked("Menu/big_left.bmp", "Menu/big_left_a.bmp");
    const Canvas right = lib.Masked("Menu/big_right.bmp", "Menu/big_right_a.bmp");
    Put(c, left, l.sgm_arrow_pos.x, l.sgm_arrow_pos.y);
    // The left arrow's margin is reused from the right edge, so the two sit symmetrically.
    Put(c, right, W - right.width() - l.sgm_arrow_pos.x, l.sgm_arrow_pos.y);
    w.Text(c, "Nature Pictures", W / 2.0, l.sgm_arrow_pos.y + l.big_arrow / 2.0 - 6, 0xC2F0FF, false, false);
    w.SoftKeys(c, "Select", "Back");
    out.push_back({"menu_select_pack.jpg", std::move(c)});
  }
  {  // Help.
    Canvas c = bg("Menu/help.jpg");
    w.InRect(c, "How to play", l.hlp_title, 0xC2F0FF, true);
    Put(c, lib.Masked("Menu/help_left.jpg", "Menu/help_left_a.jpg"), l.help_prev.x, l.help_prev.y);
    Put(c, lib.Masked("Menu/help_right.jpg", "Menu/help_right_a.jpg"), l.help_next.x, l.help_next.y);
    const char* lines[] = {"Drag the pieces into", "place. A piece that", "comes near its place",
                           "joins its neighbours;", "a corner group near", "its corner is fixed."};
    double y = l.hlp_rect.top + l.ov_min_off + w.Em() * 0.6;
    for (const char* line : lines) {
      w.Text(c, line, (l.hlp_rect.left + l.hlp_rect.right) / 2.0, y, 0xA6DCED, false, false);
      y += w.Em() * 1.17 * 1.5;
    }
    w.SoftKeys(c, "About", "Back");
    out.push_back({"help.jpg + arrows", std::move(c)});
  }
  {  // The game with its menu button.
    Canvas c = SamplePicture(W, H, s, 0);
    Put(c, lib.Masked("Menu/Arrow.jpg", "Menu/ArrowMask.jpg"), 0, H - l.game_arrow);
    out.push_back({"game: Arrow.jpg", std::move(c)});
  }
  for (int i = 0; i < 5; ++i) {
    out.push_back({"intro" + std::to_string(i + 1) + ".jpg", lib.Get(l.intro[i]).Copy()});
  }
  return out;
}

}  // namespace

// Returns false only if the PNG cannot be written, with the reason in `error` unless that is null.
bool WriteContactSheet(ScreenSize screen, const std::string& png_path, std::string* error) {
  const Layout layout = MakeLayout(screen);
  const Library lib(layout);
  std::vector<Mock> mocks = Screens(lib, layout);
  const int W = screen.width, H = screen.height;
  const int gap = 16, label = 22, cols = W >= 480 ? 5 : 7;
  const int cell_w = W + gap, cell_h = H + label + gap;
  // Rounds up so that a partly filled last row gets its space: 17 mocks in 7 columns take 3 rows.
  const int rows = (static_cast<int>(mocks.size()) + cols - 1) / cols;

  // The other skins, on a dark neutral ground, in the order they were made.
  std::vector<std::pair<std::string, Canvas>> small;
  for (const std::string& name : lib.order()) {
    const Canvas& c = lib.Get(name);
    if (c.width() == W && c.height() == H) continue;  // shown above
    // The menu plates are left out by their name prefix, as the main menu mock shows them; the two
    // help frames are skipped by name.
    if (name.rfind("Menu/mm", 0) == 0 || name == "Menu/help_left_frame.jpg" || name == "Menu/help_right_frame.jpg") continue;
    small.push_back({name, c.Copy()});
  }
  const int sheet_w = gap + cols * cell_w;
  // Places the small skins in lines from left to right, with y counted from the top of their own
  // area. Only positions are worked out here, because the sheet cannot be created until its height
  // is known.
  int x = gap, y = 0, line_h = 0;
  std::vector<std::pair<Point, size_t>> places;
  for (size_t i = 0; i < small.size(); ++i) {
    // At least 124 px, to leave room for the label under a narrow skin.
    const int w = std::max(small[i].second.width(), 124);
    if (x + w + gap > sheet_w) {
      x = gap;
      y += line_h + label + gap;
      line_h = 0;
    }
    places.push_back({{x, y}, i});
    x += w + gap;
    line_h = std::max(line_h, small[i].second.height());
  }
  // The last line is never closed by the loop, so its height and label are added here.
  const int small_h = y + line_h + label + gap;
  // The 30 px between the two parts must match the one in `top` below, or the small skins would
  // run off the sheet or leave a gap.
  const int sheet_h = gap + rows * cell_h + 30 + small_h;

  Canvas sheet(sheet_w, sheet_h);
  sheet.Clear(Hex(0x3a3a3e));
  cairo_t* cr = sheet.cr();
  auto label_at = [&](const std::string& text, double lx, double ly) {
    cairo_new_path(cr);
    TextPath(cr, text.c_str(), TextStyle{"DejaVu Sans", false, false, 11}, lx, ly);
    SetSource(cr, Hex(0xd8d8d8));
    cairo_fill(cr);
  };
  for (size_t i = 0; i < mocks.size(); ++i) {
    const int cx = gap + static_cast<int>(i % cols) * cell_w, cy = gap + static_cast<int>(i / cols) * cell_h;
    Put(sheet, mocks[i].canvas, cx, cy);
    label_at(mocks[i].label, cx, cy + H + 15);
  }
  const int top = gap + rows * cell_h + 30;
  for (const auto& [at, i] : places) {
    const auto& [name, canvas] = small[i];
    Put(sheet, canvas, at.x, top + at.y);
    // Shows the name without its folder. Without a slash rfind gives npos, and npos + 1 wraps to
    // 0, so the whole name is used.
    label_at(name.substr(name.rfind('/') + 1), at.x, top + at.y + canvas.height() + 14);
  }
  if (cairo_surface_write_to_png(sheet.surface(), png_path.c_str()) != CAIRO_STATUS_SUCCESS) {
    if (error) *error = "cannot write " + png_path;
    return false;
  }
  return true;
}

}  // namespace qel::assetgen
