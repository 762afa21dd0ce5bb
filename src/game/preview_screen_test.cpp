/*
 * Drives PreviewScreen against a fake host and controller and checks what a user would notice:
 * which controller call a pen or key release makes, how the picture is fitted and drawn, and how
 * large the closing fade is. The table tests build a new host, controller and preview for each
 * row, so no button state or recorded call carries over. Pixel checks draw into or read RGB565
 * bitmaps, and expected colours go through ColorRefTo565 before they are compared.
 */
#include "game/preview_screen.h"

#include <gtest/gtest.h>

#include "game/game_screen.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"
#include "gfx/surface.h"
#include "storage/layout_table.h"
#include "storage/test_streams.h"
#include "testing/fake_controller.h"
#include "testing/fake_host.h"
#include "ui/transitions.h"

namespace qel {
namespace {

LayoutTable PreviewLayout(int32_t button_bar, int32_t bar_height, int32_t wide_screen = 0) {
  LayoutTable table;
  // The table text is tab-separated with CRLF rows, and its one value column is headed 240x320,
  // the same size passed to Load. PreviewLayout(1, 40) gives prv_std_btn 1, std_btn_height 40 and
  // wide_screen 0.
  const std::string text = "type\tkey\t240x320\r\nint\tprv_std_btn\t" + std::to_string(button_bar) +
                           "\r\nint\tstd_btn_height\t" + std::to_string(bar_height) +
                           "\r\nint\twide_screen\t" + std::to_string(wide_screen) + "\r\n";
  auto stream = MakeRef<testing::MemoryStream>(text);
  std::u16string error;
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a failed load
  // the table is still returned and the test goes on.
  EXPECT_TRUE(table.Load(stream.get(), Size{240, 320}, error));
  return table;
}

// A picture of one colour inside a one-pixel frame of another, so that the
// fill colour (the frame's) differs from the picture's inside.
RefPtr<Bitmap> Framed(Size size, ColorRef inside, ColorRef frame) {
  auto picture = MakeRef<Bitmap>(size, PixelFormat::kRgb565);
  BitmapSurface surface(picture);
  // The whole surface is filled first and the inside painted over it; the other order would wipe
  // out the inside. For 100 x 50 the inner rectangle is 1, 1, 99, 49, which leaves one pixel of
  // frame on each side.
  surface.FillRect(frame, nullptr);
  const Rect inner{1, 1, size.width - 1, size.height - 1};
  surface.FillRect(inside, &inner);
  return picture;
}

// The controller's kept game screen, which the preview lends its fade from.
class GameController : public testing::FakeController {
 public:
  // Answers null until a test sets `game`, so that has to happen before the preview asks for its
  // exit transition.
  RefPtr<GameScreen> GetGameScreen() override { return game; }
  RefPtr<GameScreen> game;
};

MaskedImage Face(int32_t w, int32_t h) {
  return MaskedImage{MakeRef<Bitmap>(Size{w, h}, PixelFormat::kRgb565), nullptr};
}

TEST(PreviewScreenTest, PenUpTable) {
  // Menu at the bottom left, Resume at the bottom right, the rest empty.
  enum Where { kNone, kMenu, kResume };
  // `down` and `up` index the points in `at`, so the order of Where and of that array must match.
  struct Case {
    Where down, up;
    const char* call;  // null: nothing but a redraw
  };
  // What was under the pen when it went down decides the outcome. A press on a button counts only
  // when released on the same button, while a press on empty ground shows the game even when
  // released over Menu.
  const Case cases[] = {
      {kMenu, kMenu, "ShowGameMenu"}, {kResume, kResume, "ShowGame"},
      {kNone, kNone, "ShowGame"},     {kMenu, kResume, nullptr},
      {kMenu, kNone, nullptr},        {kNone, kMenu, "ShowGame"},
  };
  const Point at[] = {{120, 100}, {10, 310}, {230, 310}};
  for (const Case& c : cases) {
    // The preview gets plain pointers to host and controller, so both are declared before it and
    // are destroyed after it.
    testing::FakeHost host;
    testing::FakeController controller;
    auto preview = MakeRef<PreviewScreen>(&host, nullptr, &controller);
    preview->menuButton.normal = Face(60, 20);
    preview->menuButton.y = 300;
    preview->resumeButton.normal = Face(60, 20);
    preview->resumeButton.x = 180;
    preview->resumeButton.y = 300;
    preview->OnPenDown(at[c.down].x, at[c.down].y);
    // Drops whatever the pen-down recorded, so the count below covers the release alone.
    controller.calls.clear();
    preview->OnPenUp(at[c.up].x, at[c.up].y);
    if (c.call) {
      ASSERT_EQ(controller.calls.size(), 1u);
      EXPECT_EQ(controller.calls[0], c.call);
    } else {
      EXPECT_TRUE(controller.calls.empty());
      // A press that slid off Menu must leave the button looking unpressed.
      EXPECT_EQ(preview->menuButton.state, kButtonNormal);
    }
    EXPECT_EQ(preview->pressedButton, nullptr);
  }
}

TEST(PreviewScreenTest, KeyUpTable) {
  // Of these keys only 112 leads to the menu; the others all resume the game.
  for (const int32_t key : {112, 113, 13, 37, 27}) {
    testing::FakeHost host;
    testing::FakeController controller;
    auto preview = MakeRef<PreviewScreen>(&host, nullptr, &controller);
    preview->OnKeyUp(key);
    EXPECT_EQ(controller.calls.back(), key == 112 ? "ShowGameMenu" : "ShowGame") << key;
    EXPECT_EQ(preview->exitTo, key == 112 ? PreviewScreen::kExitMenu : PreviewScreen::kExitGame);
  }
}

TEST(PreviewScreenTest, InitFitsThePictureAboveTheBarAndNeverEnlargesIt) {
  struct Case {
    const char* what;
    Size render;
    int32_t bar;  // std_btn_height with the button bar, 0 for soft keys
    Size picture;
    Size fitted;
  };
  // The smaller of the two ratios decides the scale. With a bar of 40 the area is 240 x 278: 480 x
  // 640 is bound by height, 278 * 480 / 640 = 208.5, cut to 208, while 960 x 480 is bound by width
  // and becomes 240 x 120.
  const Case cases[] = {
      {"twice the screen", {240, 320}, 0, {480, 640}, {240, 320}},
      {"smaller than the screen", {240, 320}, 0, {100, 50}, {100, 50}},
      // The bar and two pixels more come off the height: 240 x 278.
      {"above the bar, height-bound", {240, 320}, 40, {480, 640}, {208, 278}},
      {"above the bar, width-bound", {240, 320}, 40, {960, 480}, {240, 120}},
      {"a wide screen at full size", {480, 640}, 0, {960, 480}, {480, 240}},
      {"just fits above the bar", {240, 320}, 40, {240, 278}, {240, 278}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeHost host(c.render);
    testing::FakeController controller;
    controller.layout = PreviewLayout(c.bar != 0, c.bar);
    const ColorRef inside = 0x0000FF;  // red
    auto preview = MakeRef<PreviewScreen>(&host, Framed(c.picture, inside, 0xFF0000), &controller);
    ASSERT_TRUE(preview->Init(0xFFFFFF, 0xC8C8C8, nullptr));
    ASSERT_NE(preview->picture, nullptr);
    EXPECT_EQ(preview->picture->GetSize(), c.fitted);
    EXPECT_EQ(preview->picture->Row565(c.fitted.height / 2)[c.fitted.width / 2], ColorRefTo565(inside))
        << "the whole picture scaled in";
    EXPECT_EQ(preview->viewSize, c.render);
    // Compared as 565 pixels, so low bits that a 16-bit pixel cannot hold make no difference.
    EXPECT_EQ(ColorRefTo565(preview->fillColour), ColorRefTo565(0xFF0000)) << "the edge of the picture as given";

    // Drawn centred in the area above the bar, the fill colour around it.
    auto frame = MakeRef<Bitmap>(c.render, PixelFormat::kRgb565);
    {
      BitmapSurface surface(frame);
      preview->Draw(surface);
    }
    const int32_t x = (c.render.width - c.fitted.width) / 2;
    // Only the bar itself is taken off here, so the two spare pixels are shared above and below:
    // (320 - 278 - 40) / 2 = 1.
    const int32_t y = (c.render.height - c.fitted.height - c.bar) / 2;
    EXPECT_EQ(frame->Row565(y + c.fitted.height / 2)[x + c.fitted.width / 2], ColorRefTo565(inside));
    // A picture that fills the width has no column to its left, and x - 1 would then be outside
    // the row.
    if (x > 0) {
      EXPECT_EQ(frame->Row565(y + c.fitted.height / 2)[x - 1], ColorRefTo565(0xFF0000));
    }
    if (y > 0) {
      EXPECT_EQ(frame->Row565(y - 1)[x + c.fitted.width / 2], ColorRefTo565(0xFF0000));
    }
  }
}

TEST(PreviewScreenTest, AScreenPictureGivenIsKeptAsItIs) {
  testing::FakeHost host;
  testing::FakeController controller;
  auto preview = MakeRef<PreviewScreen>(&host, Framed({480, 640}, 0x0000FF, 0xFF0000), &controller);
  // At 90 x 120 and all green, this picture matches neither the full one's size nor its colours. A
  // rescaled picture or a fill colour taken from the wrong bitmap would show.
  const RefPtr<Bitmap> fitted = Framed({90, 120}, 0x00FF00, 0x00FF00);
  ASSERT_TRUE(preview->Init(0xFFFFFF, 0xC8C8C8, fitted));
  EXPECT_EQ(preview->picture, fitted);
  EXPECT_EQ(ColorRefTo565(preview->fillColour), ColorRefTo565(0xFF0000));
}

TEST(PreviewScreenTest, TheFadeIsHalvedForTheHalfSizeGameButNotForTheMenu) {
  struct Case {
    int32_t wide_screen;
    int32_t key;  // 113 resumes the game, 112 opens the menu
    Size fade;
  };
  const Case cases[] = {
      {1, 113, {240, 320}},
      {1, 112, {480, 640}},
      {0, 113, {480, 640}},
      {0, 112, {480, 640}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.wide_screen) + " " + std::to_string(c.key));
    testing::FakeHost host(Size{480, 640});
    GameController controller;
    controller.layout = PreviewLayout(0, 0, c.wide_screen);
    controller.game = MakeRef<GameScreen>(&host, &controller, 0);
    // Confirms that the layout's wide_screen reached the game screen; otherwise the fade sizes
    // below would prove nothing.
    ASSERT_EQ(controller.game->UsesHalfSizeRendering(), c.wide_screen != 0);
    auto preview = MakeRef<PreviewScreen>(&host, Framed({480, 640}, 0x0000FF, 0xFF0000), &controller);
    ASSERT_TRUE(preview->Init(0xFFFFFF, 0xC8C8C8, nullptr));
    // The key goes first because it sets exitTo, the destination on which the size of the fade
    // depends.
    preview->OnKeyUp(c.key);
    RefPtr<Transition> fade;
    preview->MakeExitTransition(fade, nullptr);
    ASSERT_NE(fade, nullptr);
    const RefPtr<Bitmap>& snapshot = controller.game->snapshot;
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->GetSize(), c.fade);
    // The cast is unchecked and relies on the exit transition being an ImageFadeTransition.
    // Comparing the pointers shows that the fade shares the game's bitmap instead of holding a
    // copy.
    EXPECT_EQ(static_cast<ImageFadeTransition*>(fade.get())->image, snapshot) << "the game's own snapshot";
    EXPECT_EQ(snapshot->Row565(c.fade.height / 2)[c.fade.width / 2], ColorRefTo565(0x0000FF))
        << "the preview drawn into it";
  }
}

}  // namespace
}  // namespace qel
