// A contact sheet of one screen size: every screen put together as the game
// shows it (background, skins at their places, sample captions in the
// game's colours and text sizes), the intro pictures, and every other skin
// on its own, so the look can be judged without running the game.
#pragma once

#include <string>

#include "assetgen/layout_model.h"

namespace qel::assetgen {

bool WriteContactSheet(ScreenSize screen, const std::string& png_path, std::string* error);

}  // namespace qel::assetgen
