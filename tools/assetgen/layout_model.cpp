#include "assetgen/layout_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace qel::assetgen {

std::string ScreenName(ScreenSize screen) {
  return std::to_string(screen.width) + "x" + std::to_string(screen.height);
}

SizeClass ClassOf(ScreenSize screen) {
  return screen.width >= 480 ? SizeClass::kWide : SizeClass::kNormal;
}

int Scale::operator()(double length) const {
  return static_cast<int>(std::lround(length * num / den));
}

Scale ScaleOf(ScreenSize screen) {
  if (screen.width >= 480) return {2, 1};
  if (screen.width >= 320) return {4, 3};
  return {1, 1};
}

namespace {

int Even(int v) { return v & ~1; }

Rect Box(int x, int y, int w, int h) { return Rect::FromSize(x, y, w, h); }

}  // namespace

Layout MakeLayout(ScreenSize screen) {
  Layout l;
  l.screen = screen;
  l.s = ScaleOf(screen);
  const Scale& s = l.s;
  const int W = screen.width;
  const int H = screen.height;
  const bool square = W == H;

  l.std_btn_height = s(26);
  l.softkey_width = s(80);
  l.fade_height = s(16);
  const int bar_top = H - l.std_btn_height;

  for (int i = 0; i < 5; ++i) l.intro[i] = "Menu/intro" + std::to_string(i + 1) + ".jpg";
  l.std_resolution = ScreenName(screen);

  // Main menu: five plates stacked above the bottom edge; on square screens
  // they are a little flatter so that the title keeps some room.
  {
    const int w = s(160);
    const int h = square ? s(28) : s(30);
    const int gap = square ? s(5) : s(7);
    const int bottom_margin = square ? s(10) : s(12);
    const int block = 5 * h + 4 * gap;
    const int top = H - bottom_margin - block;
    for (int i = 0; i < 5; ++i) l.mm_btn[i] = Box((W - w) / 2, top + i * (h + gap), w, h);
    l.title_area = Rect{0, 0, W, top - s(4)};
  }

  // In-game menu: the same plates, centred on the screen inside the frame.
  {
    l.menu_button = {s(160), s(30)};
    const int gap = s(7);
    const int block = 5 * l.menu_button.height + 4 * gap;
    const int top = (H - block) / 2;
    for (int i = 0; i < 5; ++i) {
      l.gm_btn[i] = Box((W - l.menu_button.width) / 2, top + i * (l.menu_button.height + gap),
                        l.menu_button.width, l.menu_button.height);
    }
    const int frame = s(10);
    l.gm_frame_weight = Rect{frame, frame, frame, frame};
  }

  // Game screen.
  l.gp_border = s(16);
  l.wide_screen = W >= 480 ? 1 : 0;
  l.gp_auto_merge = 10;  // mask pixels
  l.prv_std_btn = 0;
  l.game_arrow = Even(s(32));

  // Picture grid: three columns of 64-px slots whose selected cell grows to
  // the 80-px frame; the rows that fit above the bar are shown.
  {
    l.sim_cols = 3;
    l.sim_width = l.sim_height = s(64);
    l.sim_h_gap = l.sim_v_gap = s(12);
    l.sim_h_border = (W - l.sim_cols * l.sim_width - (l.sim_cols - 1) * l.sim_h_gap) / 2;
    l.sim_fr_size = {s(80), s(80)};
    l.sim_fr_weight = s(5);
    l.sim_v_border = s(44);
    // An enlarged cell of the first row just reaches the top limit.
    l.sim_op_up = l.sim_v_border - (l.sim_fr_size.y - l.sim_height) / 2;
    l.sim_bot_edge = bar_top;
    l.sim_op_down = s(10);
    const int pitch = l.sim_height + l.sim_v_gap;
    l.sim_rows = (l.sim_bot_edge - l.sim_op_down - l.sim_v_border + l.sim_v_gap) / pitch;
  }

  // Picture overview: one inset panel between the top edge and the bar.
  l.ov_view = Rect{s(12), s(8), W - s(12), bar_top - s(4)};
  l.ov_min_off = s(18);
  l.ov_max_off = s(12);
  l.ov_up_offset = l.ov_view.top;
  l.ov_down_offset = l.ov_view.bottom;

  // Pack completed: title and a four-line summary on a plaque a little
  // below the middle, a medal above it.
  {
    const int block = s(104);  // large title, half a title of space, four lines
    l.egm_text = static_cast<int>(std::lround(0.58 * bar_top)) - block / 2;
    l.egm_plaque = Rect{s(8), l.egm_text - s(12), W - s(8), l.egm_text + block + s(12)};
  }

  // The dialog background: a caption band, a flat panel, the bar.
  {
    l.caption_band = Rect{0, 0, W, s(42)};
    l.opt_caption = Rect{0, s(4), W, l.caption_band.bottom - s(4)};
    l.dialog_panel = Rect{s(6), l.caption_band.bottom + s(4), W - s(6), bar_top - s(6)};
    l.opt_left = s(12);
    l.cbox_size = s(20);
    l.combo_offset = {s(8), s(6)};
    l.combo_gap = s(8);
    l.option_row_height = l.cbox_size + 2 * l.combo_offset.y;
    l.opt_blink = l.dialog_panel.top + s(14);
    l.opt_vibro = l.opt_blink + l.option_row_height + s(12);
    l.opt_frame_size = s(32);
    l.sc_img_rect = Rect{l.dialog_panel.left + s(4), l.dialog_panel.top + s(4),
                         l.dialog_panel.right - s(4), l.dialog_panel.bottom - s(4)};
    l.mess_center = (l.dialog_panel.top + l.dialog_panel.bottom) / 2;
    const int gap = s(14);
    const int block = 3 * l.menu_button.height + 2 * gap;
    const int top = l.mess_center - block / 2;
    for (int i = 0; i < 3; ++i) {
      l.diff_pos[i] = {(W - l.menu_button.width) / 2, top + i * (l.menu_button.height + gap)};
    }
  }

  // Pack carousel: the ring, its mirror on the floor, then the arrows with
  // the title between them; spare height goes half above the ring and a
  // quarter to each of the other two gaps.
  {
    l.big_arrow = s(32);
    const int top_margin = s(10), mirror_gap = s(4), bottom_margin = s(10);
    const int fixed = top_margin + mirror_gap + l.big_arrow + bottom_margin;
    const int room = bar_top - fixed;  // for the item and its mirror (4/3 of the item)
    int big = std::min(s(120), Even(room * 3 / 4));
    big -= big % 4;  // keeps both halves even
    l.sgm_big_size = big;
    l.sgm_small_size = big / 2;
    l.sgm_shadow_height = big / 3;
    const int spare = room - big - l.sgm_shadow_height;
    const int item_top = top_margin + spare / 2;
    l.sgm_central_x = W / 2;
    l.sgm_central_y = item_top + big / 2;
    l.sgm_left_pos_x = s(10) + l.sgm_small_size / 2;
    l.sgm_right_pos_x = W - l.sgm_left_pos_x;
    l.sgm_left_pos_y = l.sgm_right_pos_y = l.sgm_central_y;
    const int arrow_y = item_top + big + l.sgm_shadow_height + mirror_gap + spare / 4;
    l.sgm_arrow_pos = {s(8), arrow_y};
    l.floor_y = l.sgm_central_y + l.sgm_small_size / 2;
    const int zoom = std::min(W - 2 * s(20), bar_top - 2 * s(20));
    l.sgm_zoom_chnr = Box((W - zoom) / 2, (bar_top - zoom) / 2, zoom, zoom);
  }

  // Help: a title bar with the two topic arrows, a text panel between two
  // side strips, the bar.
  {
    l.std_tltl_height = s(34);
    l.help_arrow = s(24);
    const int arrow_y = (l.std_tltl_height - l.help_arrow) / 2;
    l.help_prev = {s(5), arrow_y};
    l.help_next = {W - s(5) - l.help_arrow, arrow_y};
    l.hlp_title = Rect{l.help_prev.x + l.help_arrow + s(4), 0, l.help_next.x - s(4),
                       l.std_tltl_height};
    l.hlp_rect = Rect{s(10), l.std_tltl_height, W - s(10), bar_top - 1};
    l.hlp_frame_y = l.std_tltl_height;
  }
  return l;
}

namespace {

std::string Num(int v) { return std::to_string(v); }
std::string Pt(Point p) { return Num(p.x) + " " + Num(p.y); }
std::string Rc(const Rect& r) {
  return Num(r.left) + " " + Num(r.top) + " " + Num(r.right) + " " + Num(r.bottom);
}

// Key order of the table: bytes, a shorter key before a longer one with the
// same beginning (which is what std::string's comparison gives).
void SortByKey(std::vector<LayoutRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const LayoutRow& a, const LayoutRow& b) { return a.key < b.key; });
}

}  // namespace

std::vector<LayoutRow> LayoutRows(const Layout& l) {
  std::vector<LayoutRow> ints = {
      {"int", "combo_gap", Num(l.combo_gap)},
      {"int", "egm_text", Num(l.egm_text)},
      {"int", "gp_auto_merge", Num(l.gp_auto_merge)},
      {"int", "gp_border", Num(l.gp_border)},
      {"int", "hlp_frame_y", Num(l.hlp_frame_y)},
      {"int", "mess_center", Num(l.mess_center)},
      {"int", "opt_blink", Num(l.opt_blink)},
      {"int", "opt_left", Num(l.opt_left)},
      {"int", "opt_vibro", Num(l.opt_vibro)},
      {"int", "ov_down_offset", Num(l.ov_down_offset)},
      {"int", "ov_max_off", Num(l.ov_max_off)},
      {"int", "ov_min_off", Num(l.ov_min_off)},
      {"int", "ov_up_offset", Num(l.ov_up_offset)},
      {"int", "prv_std_btn", Num(l.prv_std_btn)},
      {"int", "sgm_big_size", Num(l.sgm_big_size)},
      {"int", "sgm_central_x", Num(l.sgm_central_x)},
      {"int", "sgm_central_y", Num(l.sgm_central_y)},
      {"int", "sgm_left_pos_x", Num(l.sgm_left_pos_x)},
      {"int", "sgm_left_pos_y", Num(l.sgm_left_pos_y)},
      {"int", "sgm_right_pos_x", Num(l.sgm_right_pos_x)},
      {"int", "sgm_right_pos_y", Num(l.sgm_right_pos_y)},
      {"int", "sgm_shadow_height", Num(l.sgm_shadow_height)},
      {"int", "sgm_small_size", Num(l.sgm_small_size)},
      {"int", "sim_bot_edge", Num(l.sim_bot_edge)},
      {"int", "sim_cols", Num(l.sim_cols)},
      {"int", "sim_fr_weight", Num(l.sim_fr_weight)},
      {"int", "sim_h_border", Num(l.sim_h_border)},
      {"int", "sim_h_gap", Num(l.sim_h_gap)},
      {"int", "sim_height", Num(l.sim_height)},
      {"int", "sim_op_down", Num(l.sim_op_down)},
      {"int", "sim_op_up", Num(l.sim_op_up)},
      {"int", "sim_rows", Num(l.sim_rows)},
      {"int", "sim_v_border", Num(l.sim_v_border)},
      {"int", "sim_v_gap", Num(l.sim_v_gap)},
      {"int", "sim_width", Num(l.sim_width)},
      {"int", "std_btn_height", Num(l.std_btn_height)},
      {"int", "std_tltl_height", Num(l.std_tltl_height)},
      {"int", "wide_screen", Num(l.wide_screen)},
  };
  std::vector<LayoutRow> points = {
      {"point", "combo_offset", Pt(l.combo_offset)},
      {"point", "diff_pos1", Pt(l.diff_pos[0])},
      {"point", "diff_pos2", Pt(l.diff_pos[1])},
      {"point", "diff_pos3", Pt(l.diff_pos[2])},
      {"point", "help_next", Pt(l.help_next)},
      {"point", "help_prev", Pt(l.help_prev)},
      {"point", "sgm_arrow_pos", Pt(l.sgm_arrow_pos)},
      {"point", "sim_fr_size", Pt(l.sim_fr_size)},
  };
  std::vector<LayoutRow> rects = {
      {"rect", "gm_frame_weight", Rc(l.gm_frame_weight)},
      {"rect", "hlp_rect", Rc(l.hlp_rect)},
      {"rect", "hlp_title", Rc(l.hlp_title)},
      {"rect", "opt_caption", Rc(l.opt_caption)},
      {"rect", "ov_view", Rc(l.ov_view)},
      {"rect", "sc_img_rect", Rc(l.sc_img_rect)},
      {"rect", "sgm_zoom_chnr", Rc(l.sgm_zoom_chnr)},
  };
  for (int i = 0; i < 5; ++i) {
    rects.push_back({"rect", "gm_btn" + Num(i + 1), Rc(l.gm_btn[i])});
    rects.push_back({"rect", "mm_btn" + Num(i + 1), Rc(l.mm_btn[i])});
  }
  std::vector<LayoutRow> strings;
  for (int i = 0; i < 5; ++i) strings.push_back({"string", "intro" + Num(i + 1), l.intro[i]});
  strings.push_back({"string", "std_resolution", l.std_resolution});

  std::vector<LayoutRow> rows;
  for (auto* group : {&ints, &points, &rects, &strings}) {
    SortByKey(*group);
    rows.insert(rows.end(), group->begin(), group->end());
  }
  return rows;
}

namespace {

struct Checker {
  const Layout& l;
  std::string* error;
  bool ok = true;

  void Fail(const std::string& what) {
    if (ok && error) *error = ScreenName(l.screen) + ": " + what;
    ok = false;
  }
  void NonZero(const char* key, int v) {
    if (v <= 0) Fail(std::string(key) + " must be above 0");
  }
  void Inside(const char* what, const Rect& r, const Rect& outer) {
    if (r.IsEmpty() || r.left < outer.left || r.top < outer.top || r.right > outer.right ||
        r.bottom > outer.bottom) {
      Fail(std::string(what) + " does not fit");
    }
  }
  void Apart(const char* what, const Rect& a, const Rect& b) {
    if (!a.Intersect(b).IsEmpty()) Fail(std::string(what) + " overlap");
  }
};

}  // namespace

bool CheckLayout(const Layout& l, std::string* error) {
  Checker c{l, error};
  const Rect screen{0, 0, l.screen.width, l.screen.height};
  const int bar_top = l.screen.height - l.std_btn_height;
  const Rect above_bar{0, 0, l.screen.width, bar_top};

  // No cell empty or negative: every value is a run of digits.
  for (const LayoutRow& row : LayoutRows(l)) {
    if (row.value.empty()) c.Fail(row.key + " is empty");
    if (row.type != "string" && row.value.find('-') != std::string::npos) {
      c.Fail(row.key + " is negative");
    }
  }

  // Keys with which a screen breaks when they read 0.
  c.NonZero("gp_auto_merge", l.gp_auto_merge);  // nothing would ever join
  c.NonZero("std_btn_height", l.std_btn_height);
  c.NonZero("sim_cols", l.sim_cols);  // the grid divides by it
  c.NonZero("sim_rows", l.sim_rows);
  c.NonZero("sim_width", l.sim_width);
  c.NonZero("sim_height", l.sim_height);
  c.NonZero("sim_bot_edge", l.sim_bot_edge);
  c.NonZero("sim_fr_size", std::min(l.sim_fr_size.x, l.sim_fr_size.y));
  c.NonZero("sgm_big_size", l.sgm_big_size);      // the mirror divides by it
  c.NonZero("sgm_small_size", l.sgm_small_size);  // the side mirrors divide by it
  c.NonZero("opt_blink", l.opt_blink);
  c.NonZero("opt_vibro", l.opt_vibro);
  c.NonZero("mess_center", l.mess_center);
  for (int i = 0; i < 3; ++i) c.NonZero("diff_pos", l.diff_pos[i].y);
  if (l.ov_view.Width() <= 0 || l.hlp_rect.Width() <= 0) c.Fail("text areas must have a width");
  if (l.sc_img_rect.Width() <= 0 || l.sc_img_rect.Height() <= 0) c.Fail("sc_img_rect is empty");

  // Shapes inside the screen and clear of each other.
  for (int i = 0; i < 5; ++i) {
    c.Inside("mm_btn", l.mm_btn[i], screen);  // the main menu has no soft keys
    c.Inside("gm_btn", l.gm_btn[i], screen);
    if (i > 0) {
      c.Apart("mm_btn", l.mm_btn[i - 1], l.mm_btn[i]);
      c.Apart("gm_btn", l.gm_btn[i - 1], l.gm_btn[i]);
    }
    if (l.gm_btn[i].Width() != l.menu_button.width || l.gm_btn[i].Height() != l.menu_button.height) {
      c.Fail("gm_btn differs from the plate size");
    }
  }
  if (l.title_area.Height() < l.s(34)) c.Fail("no room for the title");

  // Options: the rows and their frames (BuildFrame9 needs 30 px) on the panel.
  if (l.option_row_height < 30) c.Fail("option rows lower than 30 px");
  if (l.opt_frame_size < 21) c.Fail("opt_frame smaller than 21 px");
  const Rect blink_row{l.opt_left, l.opt_blink, l.screen.width - l.opt_left,
                       l.opt_blink + l.option_row_height};
  const Rect vibro_row = blink_row.Offset(0, l.opt_vibro - l.opt_blink);
  c.Inside("Blinking row", blink_row, l.dialog_panel);
  c.Inside("Vibration row", vibro_row, l.dialog_panel);
  c.Apart("option rows", blink_row, vibro_row);
  c.Inside("opt_caption", l.opt_caption, l.caption_band);
  c.Inside("sc_img_rect", l.sc_img_rect, l.dialog_panel);
  for (int i = 0; i < 3; ++i) {
    c.Inside("diff_pos", Rect::FromSize(l.diff_pos[i].x, l.diff_pos[i].y, l.menu_button.width,
                                        l.menu_button.height),
             l.dialog_panel);
  }

  // Grid: the shown rows, enlarged cells included, stay above the fade band.
  {
    const int pitch = l.sim_height + l.sim_v_gap;
    const int grow = (l.sim_fr_size.y - l.sim_height) / 2;
    const int last_bottom = l.sim_v_border + (l.sim_rows - 1) * pitch + l.sim_height + grow;
    if (last_bottom > l.sim_bot_edge - l.sim_op_down) c.Fail("grid rows reach the bar");
    if (l.sim_op_up < 0 || l.sim_h_border <= 0) c.Fail("grid borders");
    const int grid_right = l.sim_h_border + l.sim_cols * l.sim_width + (l.sim_cols - 1) * l.sim_h_gap;
    if (grid_right > l.screen.width - l.sim_h_border) c.Fail("grid too wide");
    if (l.sim_fr_weight * 2 >= l.sim_fr_size.x) c.Fail("frame border too wide");
  }

  // Carousel: items, mirrors, arrows and title above the bar.
  {
    const int h = l.sgm_big_size / 2;
    const Rect centre{l.sgm_central_x - h, l.sgm_central_y - h, l.sgm_central_x - h + l.sgm_big_size,
                      l.sgm_central_y - h + l.sgm_big_size + l.sgm_shadow_height};
    c.Inside("carousel centre item", centre, above_bar);
    const int hs = l.sgm_small_size / 2;
    c.Inside("carousel left item",
             Rect{l.sgm_left_pos_x - hs, l.sgm_left_pos_y - hs, l.sgm_left_pos_x + hs,
                  l.sgm_left_pos_y + hs},
             above_bar);
    const Rect arrow = Rect::FromSize(l.sgm_arrow_pos.x, l.sgm_arrow_pos.y, l.big_arrow, l.big_arrow);
    c.Inside("carousel arrows", arrow, above_bar);
    c.Apart("carousel arrows and mirror", arrow.Offset(l.sgm_central_x - arrow.left - arrow.Width() / 2, 0),
            centre);
    c.Inside("sgm_zoom_chnr", l.sgm_zoom_chnr, above_bar);
  }

  // Overview and help text areas.
  c.Inside("ov_view", l.ov_view, above_bar);
  if (l.ov_down_offset - l.fade_height < l.ov_up_offset + l.fade_height) c.Fail("overview fades overlap");
  c.Inside("hlp_rect", l.hlp_rect, above_bar);
  c.Inside("hlp_title", l.hlp_title, screen);
  c.Apart("help arrows",
          Rect::FromSize(l.help_prev.x, l.help_prev.y, l.help_arrow, l.help_arrow), l.hlp_title);
  c.Apart("help arrows",
          Rect::FromSize(l.help_next.x, l.help_next.y, l.help_arrow, l.help_arrow), l.hlp_title);
  if (l.hlp_rect.left <= 0 || l.hlp_rect.right >= l.screen.width) c.Fail("help side strips");

  // Pack completed: the plaque above the bar.
  c.Inside("egm plaque", l.egm_plaque, above_bar);

  if (l.game_arrow % 2 != 0) c.Fail("the game's menu button must have an even size");
  return c.ok;
}

bool BuildRepositoryText(std::string* text, std::string* error) {
  std::vector<std::vector<LayoutRow>> columns;
  for (ScreenSize screen : kScreens) {
    const Layout layout = MakeLayout(screen);
    if (!CheckLayout(layout, error)) return false;
    columns.push_back(LayoutRows(layout));
  }
  std::string out = "type\tkey";
  for (ScreenSize screen : kScreens) out += "\t" + ScreenName(screen);
  out += "\r\n";
  const std::vector<LayoutRow>& first = columns.front();
  for (size_t r = 0; r < first.size(); ++r) {
    out += first[r].type + "\t" + first[r].key;
    for (const auto& column : columns) {
      if (column[r].key != first[r].key || column[r].type != first[r].type) {
        if (error) *error = "layout rows differ between screens at " + first[r].key;
        return false;
      }
      out += "\t" + column[r].value;
    }
    out += "\r\n";
  }
  *text = std::move(out);
  return true;
}

}  // namespace qel::assetgen
