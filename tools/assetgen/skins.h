// Which skins are painted at which level of the archive set: what depends
// on the exact screen size goes into that size's archive, what only
// depends on the scale into the class archive (and, for 320x320, whose
// scale no class shares, into its own), the rest into the root.
#pragma once

#include "assetgen/layout_model.h"
#include "assetgen/skin_book.h"

namespace qel::assetgen {

// For "Game_WxH.dat": backgrounds, intros, the main menu's plates, the
// soft keys, the fades and the help's side pieces, the carousel's items.
SkinBook PaintScreenSkins(const Layout& layout);

// For "GameNormal.dat" (scale 1), "GameWide.dat" (scale 2) and the 4/3
// copies in "Game_320x320.dat": the masked plates, check boxes and focus
// frame, thumbnail frames, arrows and the game's menu button.
SkinBook PaintScaleSkins(const Layout& layout);

// For "GameRoot.dat": the text grain and the dissolve pattern.
SkinBook PaintRootSkins();

// The screen whose layout the scale skins of `screen` are painted from:
// 240x320 for the screens 240 wide, 480x640 for those 480 wide, 320x320 for itself.
ScreenSize ScaleRepresentative(ScreenSize screen);

// True when every screen that takes its scale skins from `representative`
// needs exactly the sizes painted for it (false with the first difference).
bool ScaleSkinsFit(const Layout& representative, const Layout& screen, std::string* error);

}  // namespace qel::assetgen
