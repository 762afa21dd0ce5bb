/*
 * Builds message screens from small generated pictures and a layout written as text, then sends
 * them pen and key input and checks which command ran, what was redrawn and where things were
 * drawn. Prepare sets up the files, fonts and layout that Make's screens load from, so a test that
 * needs another width calls it before Make. Commands are observed through a shared log of names
 * and through the calls recorded by the fake controller. The last test covers a command that
 * releases its own screen.
 */
#include "ui/message_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/font_factory.h"
#include "gfx/raster_test_support.h"
#include "storage/test_streams.h"
#include "testing/fake_controller.h"
#include "testing/fake_host.h"
#include "testing/fake_text_renderer.h"
#include "testing/image_fixtures.h"
#include "ui/transitions.h"
#include "ui/ui_test_support.h"

namespace qel {
namespace {

using testing::FakeController;
using testing::FakeHost;
using testing::FakeTextRenderer;
using testing::MemoryFileSystem;
using testing::RecordingSurface;

// Writes its name into a shared log when invoked.
class NamedAction : public Action {
 public:
  // The log is a plain pointer, so it has to outlive the action.
  NamedAction(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
  intptr_t Invoke(intptr_t, intptr_t) override {
    log->push_back(name);
    return 0;
  }
  std::string name;
  std::vector<std::string>* log;
};

LayoutTable MakeLayout(bool wide) {
  LayoutTable table;
  // A tab-separated table with one value column, headed by the same 480x640 size that Load is
  // given below.
  std::string text = "type\tkey\t480x640\r\n";
  text += "int\tmess_center\t150\r\n";
  text += std::string("int\twide_screen\t") + (wide ? "1" : "0") + "\r\n";
  text += "rect\topt_caption\t20 10 220 50\r\n";
  auto stream = MakeRef<testing::MemoryStream>(text);
  std::u16string error;
  EXPECT_TRUE(table.Load(stream.get(), Size{480, 640}, error));
  return table;
}

class MessageScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(240, false); }

  void Prepare(int32_t background_width, bool wide) {
    files = MakeRef<MemoryFileSystem>();
    // The sizes fix the positions the tests use. With a background 240 x 320 and skins 30 high,
    // both buttons start at y = 290. The left skin is 80 wide and covers x from 0 to 79; the right
    // one is 60 wide and starts at x = 180. The different widths and colours keep the two apart.
    files->Add(u"Menu/custom_menu.jpg",
               testing::EncodeJpeg(background_width, 320, testing::Rgb{0, 0, 64}));
    files->Add(u"Menu/left.jpg", testing::EncodeJpeg(80, 30, testing::Rgb{0, 128, 0}));
    files->Add(u"Menu/right.jpg", testing::EncodeJpeg(60, 30, testing::Rgb{128, 0, 0}));
    controller.resource_file_system = files;
    controller.font_factory = fonts.get();
    controller.layout = MakeLayout(wide);
  }

  RefPtr<MessageScreen> Make(RefPtr<Action> first, RefPtr<Action> second,
                             const char16_t* caption = nullptr, bool yes_no = false) {
    auto screen = MakeRef<MessageScreen>(&host, &controller);
    // Checked here, so a test that goes through Make starts from a screen that has loaded its
    // background.
    EXPECT_TRUE(screen->Init(caption, u"Something went wrong with the picture", first, second,
                             yes_no));
    return screen;
  }

  RefPtr<Action> Named(const char* name) { return MakeRef<NamedAction>(name, &log); }

  int MainMenus() const {
    return static_cast<int>(
        std::count(controller.calls.begin(), controller.calls.end(), "ShowMainMenu"));
  }

  FakeHost host;
  FakeController controller;
  FakeTextRenderer renderer;
  // Built from the address of renderer, which is declared above it and so is constructed earlier
  // and destroyed later.
  RefPtr<FontFactory> fonts = MakeRef<FontFactory>(&renderer, nullptr);
  RefPtr<MemoryFileSystem> files;
  std::vector<std::string> log;
};

TEST_F(MessageScreenTest, ButtonsAtTheBottomCornersCaptionedOkAndCancel) {
  auto screen = Make(nullptr, nullptr);
  EXPECT_EQ(screen->textCentreY, 150);
  EXPECT_EQ((Point{screen->leftButton.x, screen->leftButton.y}), (Point{0, 290}));
  // The right button ends at the picture's edge: 240 - 60 = 180.
  EXPECT_EQ((Point{screen->rightButton.x, screen->rightButton.y}), (Point{180, 290}));
  std::vector<std::u16string> texts;
  // The captions become pixels in the button pictures, so they are looked up among the texts the
  // renderer was asked to draw.
  for (const auto& d : renderer.draws()) texts.push_back(d.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"OK"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Cancel"), texts.end());

  // The renderer keeps the draws of the first screen, so the second check starts after them;
  // otherwise the old "OK" would be found again.
  const size_t before = renderer.draws().size();
  auto yes_no = Make(nullptr, nullptr, nullptr, true);
  texts.clear();
  for (size_t i = before; i < renderer.draws().size(); ++i) texts.push_back(renderer.draws()[i].text);
  EXPECT_EQ(std::find(texts.begin(), texts.end(), u"OK"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Yes"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"No"), texts.end());
}

TEST_F(MessageScreenTest, WithoutItsBackgroundInitFails) {
  files->Delete(u"Menu/custom_menu.jpg");
  auto screen = MakeRef<MessageScreen>(&host, &controller);
  EXPECT_FALSE(screen->Init(nullptr, u"text", Named("first"), nullptr, false));
  EXPECT_EQ(screen->background, nullptr);
  // Text and buttons are still empty, because Init stops at the missing background before it makes
  // them.
  EXPECT_EQ(screen->text.image, nullptr);
  EXPECT_EQ(screen->leftButton.pressed.image, nullptr);
  RefPtr<Transition> out;
  screen->MakeExitTransition(out, nullptr);
  EXPECT_EQ(out, nullptr);  // a cut
}

TEST_F(MessageScreenTest, TheTextWrapsToTheBackgroundLessItsMargins) {
  // 240 - 30 = 210 with the narrow margin.
  EXPECT_EQ(Make(nullptr, nullptr)->text.image->Width(), 210);
  Prepare(480, true);
  // 480 - 60 = 420 with the wide one.
  EXPECT_EQ(Make(nullptr, nullptr)->text.image->Width(), 420);
  Prepare(480, false);
  // The same width without the wide flag gives 480 - 30 = 450: the margin follows the layout value
  // and not the picture's size.
  EXPECT_EQ(Make(nullptr, nullptr)->text.image->Width(), 450);
}

TEST_F(MessageScreenTest, CommandRouting) {
  struct Case {
    bool first, second;
    const char* input;  // pen or key, on the left or the right
    const char* ran;
  };
  // With both actions the left side runs the second and the right side the first. With only the
  // first, both sides run it. With only the second, the left side runs it and the right side shows
  // the main menu, as both sides do when there is no action at all.
  const Case cases[] = {
      {true, true, "pen left", "second"},   {true, true, "pen right", "first"},
      {true, true, "key left", "second"},   {true, true, "key right", "first"},
      {true, false, "pen left", "first"},   {true, false, "pen right", "first"},
      {true, false, "key left", "first"},   {false, false, "pen left", "menu"},
      {false, false, "pen right", "menu"},  {false, false, "key right", "menu"},
      {false, true, "key left", "second"},  {false, true, "key right", "menu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << c.second << " " << c.input);
    // The log and the controller are shared by all rows, so each row starts by emptying them.
    log.clear();
    controller.calls.clear();
    auto screen = Make(c.first ? Named("first") : nullptr, c.second ? Named("second") : nullptr);
    const std::string input = c.input;
    const bool left = input.ends_with("left");
    if (input.starts_with("pen")) {
      // x = 10 lies in the left button (0 to 79) and x = 230 in the right one (180 to 239); y =
      // 300 is within both.
      const Point at = left ? Point{10, 300} : Point{230, 300};
      screen->OnPenDown(at.x, at.y);
      screen->OnPenUp(at.x, at.y);
    } else {
      const int32_t key = left ? 112 : 113;
      screen->OnKeyDown(key);
      // The button shows as pressed between key-down and key-up, before the command runs.
      EXPECT_EQ((left ? screen->leftButton : screen->rightButton).state, kButtonPressed);
      screen->OnKeyUp(key);
    }
    const std::string ran = std::string(c.ran);
    if (ran == "menu") {
      EXPECT_TRUE(log.empty());
      EXPECT_EQ(MainMenus(), 1);
    } else {
      // Comparing the whole log also catches a command that runs twice.
      EXPECT_EQ(log, std::vector<std::string>{ran});
      EXPECT_EQ(MainMenus(), 0);
    }
  }
}

TEST_F(MessageScreenTest, LiftingThePenElsewhereCancels) {
  auto screen = Make(Named("first"), Named("second"));
  screen->OnPenDown(10, 300);
  EXPECT_EQ(screen->pressedButton, &screen->leftButton);
  EXPECT_EQ(screen->leftButton.state, kButtonPressed);
  EXPECT_EQ(host.invalidate_all_count, 1);
  // The pen-up lands on a button, but not on the one held, so neither command runs. The release
  // asks for the second redraw.
  screen->OnPenUp(230, 300);  // over the right button
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(screen->leftButton.state, kButtonNormal);
  EXPECT_EQ(screen->pressedButton, nullptr);
  EXPECT_EQ(host.invalidate_all_count, 2);

  // A pen-up over a button without a pen-down on it does nothing.
  screen->OnPenUp(10, 300);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(host.invalidate_all_count, 2);
  // A pen-down off the buttons holds nothing and redraws nothing.
  screen->OnPenDown(120, 100);
  EXPECT_EQ(screen->pressedButton, nullptr);
  EXPECT_EQ(host.invalidate_all_count, 2);
}

TEST_F(MessageScreenTest, AChosenButtonStaysPressed) {
  auto screen = Make(Named("first"), nullptr);
  screen->OnPenDown(230, 300);
  // One pixel further, but still on the same button, so the press counts.
  screen->OnPenUp(231, 301);
  EXPECT_EQ(log, std::vector<std::string>{"first"});
  EXPECT_EQ(screen->rightButton.state, kButtonPressed);
}

TEST_F(MessageScreenTest, OtherKeysDoNothing) {
  auto screen = Make(Named("first"), nullptr);
  // 114 is the code just after the right soft key's 113.
  for (int32_t key : {13, 27, 114}) {
    screen->OnKeyDown(key);
    screen->OnKeyUp(key);
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(MainMenus(), 0);
  EXPECT_EQ(host.invalidate_all_count, 0);
  EXPECT_EQ(screen->leftButton.state, kButtonNormal);
}

TEST_F(MessageScreenTest, DrawsTheBackgroundTheCentredTextAndThePressedButton) {
  auto screen = Make(nullptr, nullptr);
  const Bitmap& text = *screen->text.image;
  RecordingSurface surface(Size{240, 320});
  screen->Draw(surface);
  // The first call is the background and the second the masked text.
  ASSERT_EQ(surface.Ops(), "Blit BlitMasked");  // buttons draw nothing unless pressed
  EXPECT_EQ(surface.calls[0].src, screen->background.get());
  EXPECT_EQ(surface.calls[1].at, (Point{(240 - text.Width()) >> 1, 150 - text.Height() / 2}));

  screen->OnKeyDown(113);
  surface.calls.clear();
  screen->Draw(surface);
  ASSERT_EQ(surface.Ops(), "Blit BlitMasked Blit");
  // The pressed right button is drawn last, at its own corner.
  EXPECT_EQ(surface.calls[2].at, (Point{180, 290}));
}

TEST_F(MessageScreenTest, TheCaptionIsCentredInItsBox) {
  // A second screen without a caption gives the pixels to expect wherever the caption must leave
  // the background alone.
  auto plain = Make(nullptr, nullptr);
  auto captioned = Make(nullptr, nullptr, u"Warning");
  // Large letters are 7 x 12 here: "Warning" is 49 x 12, so its box
  // (20, 10)-(220, 50) puts it at (95, 24); the first letter's ink starts a
  // row lower.
  const uint16_t ink = NoiseMix(nullptr, 0, 1, MessageScreen::kTextColour1,
                                MessageScreen::kTextColour2);
  EXPECT_EQ(testing::At(*captioned->background, 95, 25), ink);
  EXPECT_EQ(testing::At(*captioned->background, 100, 34), ink);
  EXPECT_EQ(testing::At(*captioned->background, 95, 24), testing::At(*plain->background, 95, 24));
  // One column left of the caption's first, so it also catches a caption placed a pixel too far
  // left.
  EXPECT_EQ(testing::At(*captioned->background, 94, 25), testing::At(*plain->background, 94, 25));
}

TEST_F(MessageScreenTest, LeavingFadesOutThePictureWithItsContent) {
  auto screen = Make(Named("first"), nullptr);
  auto plain = Make(nullptr, nullptr);
  // There is no pen-up, so the left button is still pressed when the picture is made for the fade.
  screen->OnPenDown(10, 300);
  RefPtr<Transition> out;
  screen->MakeExitTransition(out, nullptr);
  auto* fade = dynamic_cast<ImageFadeTransition*>(out.get());
  ASSERT_NE(fade, nullptr);
  // The fade uses the screen's own bitmap and not a copy, so the content drawn for it can be
  // checked in the background below.
  EXPECT_EQ(fade->image, screen->background);
  EXPECT_EQ(fade->Period(), 30u);
  EXPECT_EQ(fade->rate, 200u);
  // The pressed left skin is now part of the picture.
  EXPECT_EQ(testing::At(*screen->background, 1, 318),
            testing::At(*screen->leftButton.pressed.image, 1, 28));
  // Shows that the point really changed: a bare background has another colour there.
  EXPECT_NE(testing::At(*screen->background, 1, 318), testing::At(*plain->background, 1, 318));
}

// Drops the last reference to the screen from inside its own command, as a
// screen switch does, and then still uses itself. Only the screen holds it.
class SwitchingAction : public Action {
 public:
  explicit SwitchingAction(int* runs) : runs(runs) {}
  intptr_t Invoke(intptr_t, intptr_t) override {
    // Breaks the cycle between screen and action. From here on only the references that Run took
    // for the call keep both alive.
    screen = nullptr;
    ++*runs;
    // Writes a member after the release, which is valid only while the action itself still exists.
    last_run = *runs;
    return 0;
  }
  RefPtr<MessageScreen> screen;
  int* runs;
  int last_run = 0;
};

TEST_F(MessageScreenTest, ACommandMayReleaseTheScreen) {
  int runs = 0;
  MessageScreen* screen = nullptr;
  {
    auto action = MakeRef<SwitchingAction>(&runs);
    action->screen = Make(action, nullptr);
    // A plain pointer, so that the test adds no reference that would keep the screen alive.
    screen = action->screen.get();
  }  // now the screen holds the action and the action the screen
  // The right soft key runs the first action. The screen is gone when this returns, so the test
  // looks only at the counter afterwards.
  screen->OnKeyUp(113);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace qel
