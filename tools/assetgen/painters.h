// The painters of the skins, one per screen (or family of skins). Each adds
// its files to a SkinBook; sizes and places come from the Studio's layout.
#pragma once

#include "assetgen/skin_book.h"
#include "assetgen/studio.h"

namespace qel::assetgen {

// Per screen size (the archive "Game_WxH.dat").
void PaintMainMenu(const Studio& studio, SkinBook& book);       // main_menu.jpg, mm*_*.jpg
void PaintGameMenu(const Studio& studio, SkinBook& book);       // gamemenu.jpg
void PaintSoftKeys(const Studio& studio, SkinBook& book);       // left.jpg, right.jpg, button.jpg
void PaintDialog(const Studio& studio, SkinBook& book);         // custom_menu.jpg
void PaintOverview(const Studio& studio, SkinBook& book);       // overview.jpg and its fades
void PaintCongratulation(const Studio& studio, SkinBook& book); // congratulation.jpg
void PaintGrid(const Studio& studio, SkinBook& book);           // menu_select_image.jpg
void PaintCarousel(const Studio& studio, SkinBook& book);       // menu_select_pack.jpg, custom.jpg, internet.jpg
void PaintHelp(const Studio& studio, SkinBook& book);           // help.jpg, its side frames
void PaintIntros(const Studio& studio, SkinBook& book);         // intro1..5.jpg

// Per scale (the class archives; the 320x320 archive carries its own).
void PaintMenuButtons(const Studio& studio, SkinBook& book);    // button_*.jpg and masks
void PaintOptionWidgets(const Studio& studio, SkinBook& book);  // cbox_*.jpg, opt_frame*.jpg
void PaintFrames(const Studio& studio, SkinBook& book);         // frame.jpg, frame_empty.jpg
void PaintCarouselArrows(const Studio& studio, SkinBook& book); // big_*.bmp
void PaintHelpArrows(const Studio& studio, SkinBook& book);     // help_left*.jpg, help_right*.jpg
void PaintGameButton(const Studio& studio, SkinBook& book);     // Arrow*.jpg

}  // namespace qel::assetgen
