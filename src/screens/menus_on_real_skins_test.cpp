// The menus on the way to a game, on the skins, layout table and built-in
// pack the build writes, with the real text renderer: main menu, New Game,
// the carousel turned and back, the pack chosen and zoomed into its picture
// grid, the first picture chosen. The test stands in for the controller (it
// builds the screens the controller would, in the same order), so it shows
// that every file the screens read is there and fits them. With
// QEL_SCREENSHOT_DIR set it writes a PNG of every step there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/utf.h"
#include "game/game_state.h"
#include "game/pack.h"
#include "screens/main_menu_screen.h"
#include "screens/menus_test_support.h"
#include "screens/pack_zoom_transition.h"
#include "screens/real_skins_support.h"
#include "screens/select_image_screen.h"
#include "screens/select_pack_screen.h"
#include "testing/fake_clock.h"
#include "testing/fake_host.h"
#include "ui/transitions.h"

namespace qel {
namespace {

using testing::FakeClock;
using testing::FakeHost;
using testing::MenuController;

class RealSkinsRoad : public ::testing::TestWithParam<Size> {
 protected:
  void SetUp() override {
#ifndef QEL_PROGRAM_DIR
    GTEST_SKIP() << "the build's program folders are not known here";
#else
    ASSERT_NO_FATAL_FAILURE(skins.Load(QEL_PROGRAM_DIR, GetParam(), controller.layout));
    controller.resource_file_system = skins.resources;
    controller.font_factory = skins.fonts.get();
    controller.pack_list = &skins.packs;
    host = std::make_unique<FakeHost>(GetParam());
#endif
  }

  void Show(RefPtr<Screen> screen) {
    host->SetScreen(screen);
    screen->Activate(true);
  }

  // The frame as the application would draw it, kept when asked.
  RefPtr<Bitmap> Frame(const std::string& step) {
    RefPtr<Bitmap> frame = host->DrawFrame();
    skins.Keep(*frame, step);
    return frame;
  }

  // Runs the overlay to its end as the controller does: a step of its
  // period at each tick. The frame after `shot_step` steps is kept.
  void RunOverlay(int32_t steps, int32_t shot_step, const std::string& shot) {
    RefPtr<Transition> overlay = host->overlay();
    ASSERT_NE(overlay, nullptr);
    for (int32_t i = 0; i < steps; ++i) {
      if (i == shot_step) Frame(shot);
      clock.Advance(overlay->Period());
      if (!overlay->Step(overlay->Period())) break;
    }
    host->SetOverlay(nullptr);
  }

  static bool Varied(const Bitmap& frame, Rect area) {
    const uint16_t first = frame.Row565(area.top)[area.left];
    for (int32_t y = area.top; y < area.bottom; ++y) {
      for (int32_t x = area.left; x < area.right; ++x) {
        if (frame.Row565(y)[x] != first) return true;
      }
    }
    return false;
  }

  FakeClock clock;
  testing::RealSkins skins;
  std::vector<RefPtr<Pack>>& packs = skins.packs;
  MenuController controller;
  std::unique_ptr<FakeHost> host;
  GameState state;
};

TEST_P(RealSkinsRoad, FromTheMainMenuToTheFirstPicture) {
  const Size size = GetParam();
  auto menu = MakeRef<MainMenuScreen>(host.get(), &controller);
  ASSERT_TRUE(menu->Init());
  for (const Button& button : menu->buttons) {
    EXPECT_NE(button.normal.image, nullptr);
    EXPECT_NE(button.selected.image, nullptr);
    EXPECT_NE(button.pressed.image, nullptr);
  }
  Show(menu);
  RefPtr<Bitmap> frame = Frame("1-main-menu");
  const Rect new_game = controller.layout.GetRect("mm_btn1");
  EXPECT_TRUE(Varied(*frame, new_game)) << "New Game shows its caption";

  menu->OnKeyDown(13);
  menu->OnKeyUp(13);
  ASSERT_NE(controller.Last("ShowSelectPack"), nullptr);

  // The controller's ShowSelectPack: the remembered item, none yet.
  auto carousel = MakeRef<SelectPackScreen>(host.get(), &controller, packs, state.selectedItem);
  ASSERT_TRUE(carousel->Init(nullptr));
  RefPtr<Transition> fade;
  menu->Activate(false);
  menu->MakeExitTransition(fade, carousel.get());
  ASSERT_NE(fade, nullptr);
  host->SetOverlay(fade);
  Show(carousel);
  menu = nullptr;
  RunOverlay(40, 10, "2-menu-fading");
  frame = Frame("3-carousel");
  EXPECT_EQ(carousel->current, 0);
  EXPECT_NE(carousel->titleImage, nullptr);
  EXPECT_TRUE(Varied(*frame, carousel->centreRect));
  for (int32_t i = 0; i < carousel->ItemCount(); ++i) EXPECT_NE(carousel->ItemImage(i), nullptr);
  EXPECT_NE(carousel->buttons[2].normal.image, nullptr);
  EXPECT_NE(carousel->buttons[0].pressed.image, nullptr);

  // Turn to the custom picture and back.
  carousel->OnKeyUp(39);
  host->RunTimers(clock, 200);
  Frame("4-carousel-turning");
  host->RunTimers(clock, 600);
  EXPECT_EQ(carousel->current, 1);
  Frame("5-carousel-custom");
  carousel->OnKeyUp(37);
  host->RunTimers(clock, 800);
  EXPECT_EQ(carousel->current, 0);

  // The pack chosen: the controller's ShowSelectImage on picture 0.
  carousel->OnKeyUp(13);
  const MenuController::Call* chosen = controller.Last("ShowSelectImage");
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->text, packs[0]->id);
  auto grid = MakeRef<SelectImageScreen>(host.get(), &controller, &state, packs[0], 0, chosen->number);
  ASSERT_TRUE(grid->Init(nullptr));
  RefPtr<Transition> zoom;
  carousel->Activate(false);
  carousel->MakeExitTransition(zoom, grid.get());
  ASSERT_NE(dynamic_cast<PackZoomTransition*>(zoom.get()), nullptr);
  host->SetOverlay(zoom);
  Show(grid);
  carousel = nullptr;
  RunOverlay(PackZoomTransition::kSteps, 4, "6-pack-zoom");
  EXPECT_TRUE(grid->laidOut);
  frame = Frame("7-picture-grid");
  ASSERT_FALSE(grid->cells.empty());
  EXPECT_NE(grid->cells[0].image, grid->lockedImage);
  EXPECT_EQ(grid->cells[0].zoom, SelectImageScreen::kFullZoom);
  if (grid->cells.size() > 1) {
    EXPECT_EQ(grid->cells[1].image, grid->lockedImage);
  }

  // The first picture chosen: the grid hands it to the controller.
  grid->OnKeyUp(13);
  const MenuController::Call* start = controller.Last("StartPackPicture");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->number, 0u);
  ASSERT_NE(start->picture, nullptr);
  ASSERT_NE(start->screenPicture, nullptr);
  EXPECT_LE(start->screenPicture->Width(), size.width);
  EXPECT_LE(start->screenPicture->Height(), size.height);
  controller.has_game = true;
  RefPtr<Transition> to_preview;
  grid->Activate(false);
  grid->MakeExitTransition(to_preview, nullptr);
  ASSERT_NE(dynamic_cast<ZoomTransition*>(to_preview.get()), nullptr);
  host->SetOverlay(to_preview);
  host->SetScreen(MakeRef<testing::SolidScreen>(0));
  grid = nullptr;
  RunOverlay(12, 5, "8-picture-zoom");
  host->SetScreen(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Screens, RealSkinsRoad,
                         ::testing::Values(Size{240, 320}, Size{480, 640}, Size{240, 240},
                                           Size{480, 800}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace qel
