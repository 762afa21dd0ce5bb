// Every caption of every language must fit where the screens put it: the
// bottom buttons' skins, the soft-key bars, the plates of the menus, the
// option rows and the titles. The check reads what ships (a program folder's
// archives, layout table, language and help files) and measures each text
// with the game's own renderer, in the flags the screens draw it with, at
// the font size of the folder's screen.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qel::packs {

// The width of a text the renderer could not measure.
inline constexpr int kUnmeasured = -1;

struct CaptionMisfit {
  std::string language;  // "nl"
  std::string screen;    // "240x320"
  std::string where;     // "options, right button"
  std::string text;      // UTF-8
  int width = 0;         // what the text takes, or kUnmeasured
  int room = 0;          // what the screen gives it
};

// One line for the build's log: language, screen size, where, the text,
// its width and the room.
std::string DescribeMisfit(const CaptionMisfit& misfit);

// Checks the program folder `programs`/WxH of every screen size for every
// language it ships. False (with `error`) when a folder cannot be read;
// the texts that do not fit are appended to `misfits`.
bool CheckCaptionsFit(const std::filesystem::path& programs, std::vector<CaptionMisfit>* misfits,
                      std::string* error);

}  // namespace qel::packs
