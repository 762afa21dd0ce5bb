// The pack-completed screen (screen id 7), shown after the last picture of a
// pack: the title "Congratulations!" with a drop shadow and a centred summary
// of the pack over its festive background. Its soft keys are About (the help
// topic "40") and Menu (the main menu); it leaves with a melt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "game/pack_summary.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"
#include "gfx/font_factory.h"
#include "ui/button.h"
#include "ui/screen.h"

namespace qel {

class AppHost;
class GameControllerBase;

class CongratulationScreen : public Screen {
 public:
  static constexpr ColorRef kTitleColour1 = 0xF0FF;
  static constexpr ColorRef kTitleColour2 = 0xDCE6;
  static constexpr uint32_t kTitleFlags = 0x60020;  // TextLarge, TextGreyLevels, one line
  static constexpr ColorRef kSummaryColour1 = 0xC2F0FF;
  static constexpr ColorRef kSummaryColour2 = 0xBEEDFD;
  static constexpr uint32_t kSummaryFlags = 0x20001;  // every line centred, grey edges
  static constexpr ColorRef kButtonColour1 = 0x99E6FF;
  static constexpr ColorRef kButtonColour2 = 0x82C8F0;
  static constexpr int32_t kKeyLeftSoft = 112;   // VK_F1
  static constexpr int32_t kKeyRightSoft = 113;  // VK_F2

  // Takes the render size, loads the background, builds the title and its
  // shadow and the soft keys. The screen is complete after BuildSummary or
  // LoadState.
  CongratulationScreen(AppHost* host, GameControllerBase* controller);
  ~CongratulationScreen() override;

  // Keeps a copy of the summary and renders its text.
  void BuildSummary(const PackSummary& summary);
  // The four lines of the summary, each through the translator.
  static std::u16string SummaryText(const PackSummary& summary);

  // ---- Screen ----
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void OnKeyDown(int32_t key) override;
  // The left soft key opens About; any other key released leads to the main menu.
  void OnKeyUp(int32_t key) override;
  void Draw(Surface& surface) override;
  void SetViewSize(Size size) override { viewSize = size; }
  // The summary's four fields.
  bool SaveState(std::vector<uint8_t>& state) override;
  // Reads what it can of the four fields (the rest stay empty or zero) and
  // builds the summary; always true.
  bool LoadState(const std::vector<uint8_t>& state, size_t& cursor) override;
  // Draws the content into the background, which melts away over the next screen.
  void MakeExitTransition(RefPtr<Transition>& out, Screen* next) override;

  void BuildTitle();
  // The title with its shadow, the summary and the soft keys.
  void DrawContent(Surface& surface);
  // The soft key under the point: About first, then Menu; null for none.
  Button* ButtonAt(Point point);
  void ShowAbout();

  AppHost* host;                   // plain: the application outlives its screens
  GameControllerBase* controller;  // plain: the controller outlives its screens
  Size viewSize;                   // recorded only; the layout comes from the table
  RefPtr<Bitmap> background;       // counted; holds the soft keys' captions
  MaskedImage title;
  MaskedImage summaryImage;
  RefPtr<Bitmap> titleShadow;      // counted; the title's image in black, drawn through its mask
  Button aboutButton;
  Button menuButton;
  Button* pressedButton = nullptr;  // one of the two, or null
  PackSummary summary;

 private:
  void MakeSoftKeys();
};

}  // namespace qel
