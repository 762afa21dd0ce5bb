/*
 * Drives the preview's pen and key handlers against a fake host and controller and checks which
 * controller call follows. The screens get no picture and skip Init, so the pen test gives the
 * buttons their faces and positions by hand.
 */
#include "game/preview_screen.h"

#include <gtest/gtest.h>

#include "gfx/bitmap.h"
#include "testing/fake_controller.h"
#include "testing/fake_host.h"

namespace qel {
namespace {

// A plain face without a mask, there to give a button its size.
MaskedImage Face(int32_t w, int32_t h) {
  return MaskedImage{MakeRef<Bitmap>(Size{w, h}, PixelFormat::kRgb565), nullptr};
}

TEST(PreviewScreenTest, PenUpTable) {
  // Menu at the bottom left, Resume at the bottom right, the rest empty.
  enum Where { kNone, kMenu, kResume };
  struct Case {
    Where down, up;
    const char* call;  // null: nothing but a redraw
  };
  const Case cases[] = {
      {kMenu, kMenu, "ShowGameMenu"}, {kResume, kResume, "ShowGame"},
      {kNone, kNone, "ShowGame"},     {kMenu, kResume, nullptr},
      {kMenu, kNone, nullptr},        {kNone, kMenu, "ShowGame"},
  };
  // Indexed by Where. Faces 20 rows high at y = 300 cover rows 300 to 319, so y = 310 falls inside
  // both buttons' rows.
  const Point at[] = {{120, 100}, {10, 310}, {230, 310}};
  for (const Case& c : cases) {
    testing::FakeHost host;
    testing::FakeController controller;
    auto preview = MakeRef<PreviewScreen>(&host, nullptr, &controller);
    preview->menuButton.normal = Face(60, 20);
    preview->menuButton.y = 300;
    preview->resumeButton.normal = Face(60, 20);
    preview->resumeButton.x = 180;
    preview->resumeButton.y = 300;
    preview->OnPenDown(at[c.down].x, at[c.down].y);
    // Forgets earlier calls, so the count below covers the release alone.
    controller.calls.clear();
    preview->OnPenUp(at[c.up].x, at[c.up].y);
    if (c.call) {
      ASSERT_EQ(controller.calls.size(), 1u);
      EXPECT_EQ(controller.calls[0], c.call);
    } else {
      EXPECT_TRUE(controller.calls.empty());
      // Both cases without a call press Menu first, so Menu is the button whose look must be
      // restored.
      EXPECT_EQ(preview->menuButton.state, kButtonNormal);
    }
    EXPECT_EQ(preview->pressedButton, nullptr);
  }
}

TEST(PreviewScreenTest, KeyUpTable) {
  // 112 alone leads to the menu; the other four stand for the resume branch.
  for (const int32_t key : {112, 113, 13, 37, 27}) {
    testing::FakeHost host;
    testing::FakeController controller;
    auto preview = MakeRef<PreviewScreen>(&host, nullptr, &controller);
    preview->OnKeyUp(key);
    EXPECT_EQ(controller.calls.back(), key == 112 ? "ShowGameMenu" : "ShowGame") << key;
    EXPECT_EQ(preview->exitTo, key == 112 ? PreviewScreen::kExitMenu : PreviewScreen::kExitGame);
  }
}

}  // namespace
}  // namespace qel
