/*
 * Runs the painters in three groups, by what their pictures depend on: the exact screen, the
 * scale, or neither. The first two build one Studio from the layout and hand it to each painter
 * with the book that collects the results. The last two functions decide which layout a scale
 * group is painted from and whether another screen can share it.
 */
#include "assetgen/skins.h"

#include "assetgen/painters.h"
#include "assetgen/studio.h"
#include "assetgen/tiles.h"

namespace qel::assetgen {

SkinBook PaintScreenSkins(const Layout& layout) {
  const Studio studio(layout);
  SkinBook book;
  PaintMainMenu(studio, book);
  PaintGameMenu(studio, book);
  PaintSoftKeys(studio, book);
  PaintDialog(studio, book);
  PaintOverview(studio, book);
  PaintCongratulation(studio, book);
  PaintGrid(studio, book);
  PaintCarousel(studio, book);
  PaintHelp(studio, book);
  PaintIntros(studio, book);
  return book;
}

SkinBook PaintScaleSkins(const Layout& layout) {
  const Studio studio(layout);
  SkinBook book;
  PaintMenuButtons(studio, book);
  PaintOptionWidgets(studio, book);
  PaintFrames(studio, book);
  PaintCarouselArrows(studio, book);
  PaintHelpArrows(studio, book);
  PaintGameButton(studio, book);
  return book;
}

SkinBook PaintRootSkins() {
  SkinBook book;
  book.Bmp("Menu/noise.bmp", NoiseTile());
  book.Bmp("Menu/cells.bmp", CellsTile());
  return book;
}

ScreenSize ScaleRepresentative(ScreenSize screen) {
  // This width is handled before the classes are asked, as it stands for itself. A 480x800 screen
  // of the wide class, by contrast, maps to 480x640.
  if (screen.width == 320) return screen;
  return ClassOf(screen) == SizeClass::kWide ? ScreenSize{480, 640} : ScreenSize{240, 320};
}

bool ScaleSkinsFit(const Layout& representative, const Layout& screen, std::string* error) {
  const Layout& a = representative;
  const Layout& b = screen;
  // Stays null while everything agrees. The chain stops at the first difference, so one message
  // may hide others. The scale is compared as numerator and denominator, so 2/1 and 4/2 would
  // count as different.
  const char* what = nullptr;
  if (a.menu_button != b.menu_button) what = "menu plates";
  else if (a.cbox_size != b.cbox_size || a.opt_frame_size != b.opt_frame_size) what = "option widgets";
  else if (a.sim_fr_size != b.sim_fr_size || a.sim_fr_weight != b.sim_fr_weight) what = "thumbnail frames";
  else if (a.big_arrow != b.big_arrow) what = "carousel arrows";
  else if (a.help_arrow != b.help_arrow) what = "help arrows";
  else if (a.game_arrow != b.game_arrow) what = "menu button";
  else if (a.s.num != b.s.num || a.s.den != b.s.den) what = "scale";
  if (what && error) *error = ScreenName(b.screen) + " needs other " + what + " than " + ScreenName(a.screen);
  return what == nullptr;
}

}  // namespace qel::assetgen
