/*
 * Drives the main menu by pen and key on plain one-colour skins held in memory, with a controller
 * that logs the calls it gets. The fixture writes the layout and files, and Make then builds and
 * initialises a screen from them, so a test that needs other files must change them first. Results
 * are read from the screen's public fields, from the pixels, or from the log, which has to be
 * cleared before each further choice because ExpectAction wants exactly one call.
 */
#include "screens/main_menu_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/font_factory.h"
#include "screens/menus_test_support.h"
#include "testing/fake_host.h"
#include "ui/transitions.h"

namespace qel {
namespace {

using testing::FakeHost;
using testing::MemoryFileSystem;
using testing::MenuController;
using testing::Rgb;

// Four clearly different colours, so that a pixel tells which picture it came from.
constexpr Rgb kBackground{0, 0, 96};
constexpr Rgb kNormal{0, 96, 0};
constexpr Rgb kSelected{96, 96, 0};
constexpr Rgb kPressed{96, 0, 0};

// Five 160 x 30 buttons down the middle of a 240 x 320 skin.
Rect ButtonRect(int32_t i) { return Rect{40, 130 + 37 * i, 200, 160 + 37 * i}; }

class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<testing::LayoutRow> rows;
    for (int32_t i = 0; i < 5; ++i) {
      const Rect r = ButtonRect(i);
      // Layout names count from 1 while indexes count from 0: i = 0 gives mm_btn1 with the text
      // "40 130 200 160".
      rows.push_back({"rect", "mm_btn" + std::to_string(i + 1),
                      std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                          std::to_string(r.right) + " " + std::to_string(r.bottom)});
    }
    controller.layout = testing::BuildLayout(rows);
    files->Add(u"Menu/main_menu.jpg", testing::Jpeg(240, 320, kBackground));
    // The skins are as large as the layout rectangles, so here the tap area and the rectangle
    // agree; a test can break that by adding other skins.
    for (int32_t i = 1; i <= 5; ++i) AddSkins(i, 160, 30);
    controller.resource_file_system = files;
    // The controller gets a plain pointer, and the fixture's own reference keeps the factory
    // alive.
    controller.font_factory = fonts.get();
  }

  void AddSkins(int32_t item, int32_t w, int32_t h) {
    const std::u16string base = u"Menu/mm" + Utf8ToUtf16(std::to_string(item));
    files->Add(base + u"_norm.jpg", testing::Jpeg(w, h, kNormal));
    files->Add(base + u"_select.jpg", testing::Jpeg(w, h, kSelected));
    files->Add(base + u"_down.jpg", testing::Jpeg(w, h, kPressed));
  }

  RefPtr<MainMenuScreen> Make() {
    auto screen = MakeRef<MainMenuScreen>(&host, &controller);
    EXPECT_TRUE(screen->Init());
    return screen;
  }

  // For item 0 this is (120, 145), halfway between 40 and 200 and between 130 and 160.
  static Point Centre(int32_t i) {
    const Rect r = ButtonRect(i);
    return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  FakeHost host;
  MenuController controller;
  testing::FakeTextRenderer renderer;
  // Declared after renderer because it is built with its address; members are destroyed in reverse
  // order, so the fixture lets go of the factory first.
  RefPtr<FontFactory> fonts = MakeRef<FontFactory>(&renderer, nullptr);
  RefPtr<MemoryFileSystem> files = MakeRef<MemoryFileSystem>();
};

// What each item asks of the controller.
struct Expected {
  const char* call;
  const char16_t* text;  // the item or topic handed on
};
// Indexed by menu item, top to bottom. Help and About make the same call and differ only in the
// topic.
constexpr Expected kActions[5] = {
    {"ShowSelectPack", u""}, {"ShowOptions", u""}, {"ShowHelp", u""},
    {"ShowHelp", u"40"},     {"Quit", u""},
};

void ExpectAction(const MenuController& controller, int32_t item) {
  // The assertion leaves this helper at once on failure, so the log is not indexed when it is
  // empty.
  ASSERT_EQ(controller.log.size(), 1u) << "item " << item;
  const MenuController::Call& call = controller.log[0];
  EXPECT_EQ(call.name, kActions[item].call) << "item " << item;
  EXPECT_EQ(call.text, kActions[item].text) << "item " << item;
  EXPECT_EQ(call.state, nullptr) << "no return state";
}

TEST_F(MainMenuTest, WithoutItsSkinInitFailsAndLoadsNothingElse) {
  files->Delete(u"Menu/main_menu.jpg");
  auto screen = MakeRef<MainMenuScreen>(&host, &controller);
  EXPECT_FALSE(screen->Init());
  for (const Button& button : screen->buttons) EXPECT_EQ(button.normal.image, nullptr);
  RefPtr<Transition> out;
  // With no background there is nothing to fade, and out must stay null.
  screen->MakeExitTransition(out, nullptr);
  EXPECT_EQ(out, nullptr);
}

TEST_F(MainMenuTest, NewGameHasTheFocusAtStart) {
  auto screen = Make();
  EXPECT_EQ(screen->focus, 0);
  EXPECT_EQ(screen->pressed, -1);
  EXPECT_EQ(screen->buttons[0].state, kButtonSelected);
  for (int32_t i = 1; i < 5; ++i) EXPECT_EQ(screen->buttons[i].state, kButtonNormal);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ((Point{screen->buttons[i].x, screen->buttons[i].y}),
              (Point{ButtonRect(i).left, ButtonRect(i).top}));
  }
  // The menu has nothing of its own to save: the state stays empty, and loading it does not move
  // the cursor.
  std::vector<uint8_t> state;
  EXPECT_TRUE(screen->SaveState(state));
  EXPECT_TRUE(state.empty());
  size_t cursor = 0;
  EXPECT_TRUE(screen->LoadState(state, cursor));
  EXPECT_EQ(cursor, 0u);
}

TEST_F(MainMenuTest, EveryItemByTheKeys) {
  for (int32_t item = 0; item < 5; ++item) {
    controller.log.clear();
    // A new screen each round puts the focus back on item 0, so pressing Down item times lands on
    // item.
    auto screen = Make();
    for (int32_t i = 0; i < item; ++i) {
      screen->OnKeyDown(40);
      screen->OnKeyUp(40);
    }
    EXPECT_EQ(screen->focus, item);
    EXPECT_EQ(screen->buttons[item].state, kButtonSelected);
    screen->OnKeyDown(13);
    EXPECT_EQ(screen->buttons[item].state, kButtonPressed);
    EXPECT_TRUE(controller.log.empty()) << "a key chooses on its release";
    screen->OnKeyUp(13);
    ExpectAction(controller, item);
  }
}

TEST_F(MainMenuTest, TheFocusWrapsAroundAndSpaceChoosesToo) {
  auto screen = Make();
  screen->OnKeyDown(38);  // Up from New Game
  EXPECT_EQ(screen->focus, 4);
  EXPECT_EQ(screen->buttons[4].state, kButtonSelected);
  EXPECT_EQ(screen->buttons[0].state, kButtonNormal);
  screen->OnKeyDown(40);  // Down from Exit
  EXPECT_EQ(screen->focus, 0);
  // Only this choice is in the log, since moving the focus calls nothing on the controller.
  screen->OnKeyDown(32);
  screen->OnKeyUp(32);
  ExpectAction(controller, 0);
}

TEST_F(MainMenuTest, EveryItemByThePen) {
  for (int32_t item = 0; item < 5; ++item) {
    controller.log.clear();
    auto screen = Make();
    const Point at = Centre(item);
    screen->OnPenDown(at.x, at.y);
    EXPECT_EQ(screen->buttons[item].state, kButtonPressed);
    EXPECT_EQ(screen->focus, item);
    // The lift may differ from the press as long as it hits the same button: for item 0, (125,
    // 148) is still inside 40..199 by 130..159.
    screen->OnPenUp(at.x + 5, at.y + 3);
    ExpectAction(controller, item);
  }
}

TEST_F(MainMenuTest, LiftingThePenOnAnotherButtonChoosesNothing) {
  auto screen = Make();
  const Point help = Centre(2);
  const Point about = Centre(3);
  screen->OnPenDown(help.x, help.y);
  // The press had moved the focus to Help, and it stays there: Help falls back from pressed to
  // selected, and About is not touched.
  screen->OnPenUp(about.x, about.y);
  EXPECT_TRUE(controller.log.empty());
  EXPECT_EQ(screen->focus, 2);
  EXPECT_EQ(screen->buttons[2].state, kButtonSelected);
  EXPECT_EQ(screen->buttons[3].state, kButtonNormal);
}

TEST_F(MainMenuTest, APenDownOffTheButtonsDoesNotRedraw) {
  auto screen = Make();
  // The buttons begin at x 40 and y 130, so this point misses them all. Pen down returns before
  // the redraw, while pen up asks for one whatever it hit, hence the counts 0 and then 1.
  screen->OnPenDown(5, 5);
  EXPECT_EQ(host.invalidate_all_count, 0);
  EXPECT_EQ(screen->focus, 0);
  screen->OnPenUp(5, 5);
  EXPECT_EQ(host.invalidate_all_count, 1);
  EXPECT_TRUE(controller.log.empty());
}

TEST_F(MainMenuTest, HitTestTakesTheSkinsSizeAndTheLaterButtonWins) {
  // Button 2 reaches 10 pixels into button 3's rectangle.
  AddSkins(3, 160, 47);
  // Button 2 starts at y 204 and its skin now ends before 251, though its layout rectangle still
  // ends at 234. Button 3 starts at 241, so rows 241 to 250 belong to both.
  auto screen = Make();
  EXPECT_EQ(screen->HitTest(Point{40, 204}), 2);    // its top-left corner
  EXPECT_EQ(screen->HitTest(Point{199, 233}), 2);
  EXPECT_EQ(screen->HitTest(Point{200, 220}), -1);  // right edge exclusive
  EXPECT_EQ(screen->HitTest(Point{100, 238}), 2);   // above button 3
  EXPECT_EQ(screen->HitTest(Point{100, 245}), 3);   // inside both: the later one
  EXPECT_EQ(screen->HitTest(Point{100, 250}), 3);
  EXPECT_EQ(screen->HitTest(Point{100, 252}), 3);   // below button 2's skin
}

TEST_F(MainMenuTest, AButtonWithoutSkinsCannotBeTappedButCanBeChosenByKey) {
  for (const char16_t* name : {u"Menu/mm2_norm.jpg", u"Menu/mm2_select.jpg", u"Menu/mm2_down.jpg"}) {
    // The files must go before Make, because Init is what reads them.
    files->Delete(name);
  }
  // With only the pressed skin left, it gives the size.
  files->Add(u"Menu/mm3_norm.jpg", {});
  // An empty file yields no image, so normal and selected stay null for button 2 and HitTest falls
  // through to the pressed skin.
  files->Add(u"Menu/mm3_select.jpg", {});
  auto screen = Make();
  // Without any skin the button has no size, so even the centre of its rectangle misses.
  EXPECT_EQ(screen->HitTest(Centre(1)), -1);
  EXPECT_EQ(screen->HitTest(Centre(2)), 2);
  screen->OnPenDown(Centre(1).x, Centre(1).y);
  screen->OnPenUp(Centre(1).x, Centre(1).y);
  EXPECT_TRUE(controller.log.empty());
  // The missed tap left the focus on New Game, so one Down is enough to reach item 1.
  screen->OnKeyDown(40);
  screen->OnKeyDown(13);
  screen->OnKeyUp(13);
  ExpectAction(controller, 1);
}

TEST_F(MainMenuTest, CaptionsAreStampedIntoTheSkinsAndTheBackground) {
  auto screen = Make();
  const std::u16string caption = u"New Game";
  const int32_t w = renderer.LineWidth(caption, TextBold);
  const int32_t h = renderer.MetricsFor(TextBold).line_height;
  const Rect r = ButtonRect(0);
  // The caption's expected top-left corner in screen coordinates; subtracting the button's corner
  // below turns it into a place in the skin.
  const Point at{(r.left + r.right) / 2 - w / 2, (r.top + r.bottom) / 2 - h / 2};
  // The fake renderer's ink starts one row below the top of a character.
  const uint16_t ink = NoiseMix(nullptr, 0, 0, MainMenuScreen::kCaptionColour1,
                                MainMenuScreen::kCaptionColour2);
  auto pixel = [](const RefPtr<Bitmap>& b, int32_t x, int32_t y) { return b->Row565(y)[x]; };
  EXPECT_EQ(pixel(screen->background, at.x, at.y + 1), ink);
  // One pixel further left must not be ink, which pins the caption's left edge and not merely its
  // presence.
  EXPECT_NE(pixel(screen->background, at.x - 1, at.y + 1), ink);
  const Button& b = screen->buttons[0];
  EXPECT_EQ(pixel(b.normal.image, at.x - r.left, at.y + 1 - r.top), ink);
  EXPECT_EQ(pixel(b.selected.image, at.x - r.left, at.y + 1 - r.top), ink);
  // Pressed: one pixel lower and to the right.
  EXPECT_NE(pixel(b.pressed.image, at.x - r.left, at.y + 1 - r.top), ink);
  // Both coordinates are one more than in the other skins, matching the shift Init gives the
  // pressed caption.
  EXPECT_EQ(pixel(b.pressed.image, at.x + 1 - r.left, at.y + 2 - r.top), ink);
  // Drawn: the background, then every button in its state.
  testing::RecordingSurface surface(Size{240, 320});
  screen->Draw(surface);
  // One call for the background and one for each of the five buttons; New Game has the focus and
  // so shows its selected skin, the rest their normal ones.
  ASSERT_EQ(surface.calls.size(), 6u);
  EXPECT_EQ(surface.calls[0].src, screen->background.get());
  EXPECT_EQ(surface.calls[1].src, b.selected.image.get());
  for (int32_t i = 1; i < 5; ++i) {
    EXPECT_EQ(surface.calls[1 + i].src, screen->buttons[i].normal.image.get());
  }
}

TEST_F(MainMenuTest, LeavingFadesAPictureOfTheMenuAsItLooksNow) {
  auto screen = Make();
  screen->OnKeyDown(40);
  // There is no key up, so Options stays pressed and nothing has been chosen when the picture is
  // taken.
  screen->OnKeyDown(13);  // Options held down
  RefPtr<Transition> out;
  screen->MakeExitTransition(out, nullptr);
  auto* fade = dynamic_cast<ImageFadeTransition*>(out.get());
  ASSERT_NE(fade, nullptr);
  // The fade shares the screen's own bitmap, so the pixels checked below can be read from
  // background.
  EXPECT_EQ(fade->image, screen->background);
  EXPECT_EQ(fade->Period(), 30u);
  EXPECT_EQ(fade->rate, 100u);
  // The pressed Options skin is now part of the picture, away from its caption.
  const Rect r = ButtonRect(1);
  // Two pixels in from the corner, at (42, 169), the background was blue before the buttons were
  // painted into it. The comparison allows a small difference because JPEG does not keep colours
  // exactly.
  EXPECT_TRUE(testing::Near565(screen->background->Row565(r.top + 2)[r.left + 2],
                               testing::Colour565(kPressed)));
  // New Game lost the focus to Options, so its normal skin is the one painted in.
  EXPECT_TRUE(testing::Near565(screen->background->Row565(ButtonRect(0).top + 2)[r.left + 2],
                               testing::Colour565(kNormal)));
}

}  // namespace
}  // namespace qel
