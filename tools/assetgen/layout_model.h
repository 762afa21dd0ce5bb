// The layout of every screen at every supported size, in one place. The
// layout table "repository.txt" is written from it, and every skin painter
// takes its sizes and positions from it, so the pictures and the positions
// the game reads from the table cannot drift apart.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/geometry.h"

namespace qel::assetgen {

struct ScreenSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// The six screens the game supports, in the order of the table's columns
// and of the resource archives.
inline constexpr std::array<ScreenSize, 6> kScreens = {{
    {240, 240}, {240, 320}, {240, 400}, {320, 320}, {480, 640}, {480, 800}}};

// "240x320"
std::string ScreenName(ScreenSize screen);

// Screens up to 320 wide share "GameNormal.dat", 480-wide ones "GameWide.dat".
enum class SizeClass { kNormal, kWide };
SizeClass ClassOf(ScreenSize screen);

// Lengths are designed for screens 240 wide and scaled by 4/3 at 320 and by
// 2 at 480, the same steps as the text sizes (12, 16 and 24 px).
struct Scale {
  int num = 1;
  int den = 1;
  int operator()(double length) const;  // rounded to the nearest pixel
  double factor() const { return static_cast<double>(num) / den; }
};
Scale ScaleOf(ScreenSize screen);

struct Layout {
  ScreenSize screen;
  Scale s;

  // Shared by many screens.
  int std_btn_height = 0;  // the soft-key bar at the bottom
  int softkey_width = 0;   // "Menu/left.jpg" and "Menu/right.jpg"
  int fade_height = 0;     // "Menu/overview_up.jpg" and "overview_down.jpg"

  // Intro pictures and the download page.
  std::array<std::string, 5> intro;
  std::string std_resolution;

  // Main menu: the five plates; the title art fills the space above them.
  std::array<Rect, 5> mm_btn;
  Rect title_area;

  // In-game menu.
  std::array<Rect, 5> gm_btn;
  Rect gm_frame_weight;  // insets, not a rectangle
  Size menu_button;      // "Menu/button_*.jpg", also the difficulty plates

  // Game screen and preview.
  int gp_border = 0;
  int wide_screen = 0;
  int gp_auto_merge = 0;
  int prv_std_btn = 0;
  int game_arrow = 0;  // "Menu/Arrow.jpg": even, halved on half-size boards

  // Picture grid.
  int sim_cols = 0, sim_rows = 0, sim_width = 0, sim_height = 0;
  int sim_h_gap = 0, sim_v_gap = 0, sim_h_border = 0, sim_v_border = 0;
  int sim_op_up = 0, sim_op_down = 0, sim_bot_edge = 0, sim_fr_weight = 0;
  Point sim_fr_size;

  // Picture overview.
  Rect ov_view;
  int ov_min_off = 0, ov_max_off = 0, ov_up_offset = 0, ov_down_offset = 0;

  // Pack completed.
  int egm_text = 0;
  Rect egm_plaque;  // the panel behind title and summary

  // The dialog background "custom_menu.jpg": options, message, custom picture, difficulty.
  Rect caption_band;  // the title band at the top
  Rect opt_caption;
  Rect dialog_panel;  // the flat inset panel below the band
  int opt_left = 0, opt_blink = 0, opt_vibro = 0;
  Point combo_offset;
  int combo_gap = 0;
  int cbox_size = 0;  // "Menu/cbox_*.jpg"
  int option_row_height = 0;
  int opt_frame_size = 0;  // "Menu/opt_frame.jpg"
  Rect sc_img_rect;
  std::array<Point, 3> diff_pos;
  int mess_center = 0;

  // Pack carousel.
  int sgm_big_size = 0, sgm_small_size = 0;
  int sgm_central_x = 0, sgm_central_y = 0;
  int sgm_left_pos_x = 0, sgm_left_pos_y = 0, sgm_right_pos_x = 0, sgm_right_pos_y = 0;
  int sgm_shadow_height = 0;
  Point sgm_arrow_pos;
  Rect sgm_zoom_chnr;
  int big_arrow = 0;  // "Menu/big_left.bmp" and friends
  int floor_y = 0;    // where the stage's floor begins

  // Help.
  Rect hlp_rect, hlp_title;
  int std_tltl_height = 0, hlp_frame_y = 0;
  Point help_prev, help_next;
  int help_arrow = 0;  // "Menu/help_left.jpg" and friends
};

Layout MakeLayout(ScreenSize screen);

// One row of "repository.txt" for one screen: type, key and the value text.
struct LayoutRow {
  std::string type;
  std::string key;
  std::string value;
};

// Every key the game reads, grouped by type (int, point, rect, string) and
// in byte order of the key inside each type, as the table's lookups need.
std::vector<LayoutRow> LayoutRows(const Layout& layout);

// Checks the rules the table and the screens rely on: no empty or negative
// cell, every key non-zero where zero would break a screen, and the shapes
// fit where the screens put them. False with a reason.
bool CheckLayout(const Layout& layout, std::string* error);

// "repository.txt" for all six screens: a header, then one row per key,
// TAB-separated, every row ending in CR LF. False (with a reason) when a
// layout breaks a rule.
bool BuildRepositoryText(std::string* text, std::string* error);

}  // namespace qel::assetgen
