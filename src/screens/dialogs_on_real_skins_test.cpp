// The options, the help, the custom picture and the difficulty choice on the
// skins, layout table, help file and built-in pack the build writes, with
// the real text renderer, at every screen size. The test stands in for the
// controller (it builds the screens the controller would), so it shows that
// every file these screens read is there and fits them. With
// QEL_SCREENSHOT_DIR set it writes a PNG of each screen there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/utf.h"
#include "game/game_state.h"
#include "game/pack.h"
#include "platform/shell/file_chooser.h"
#include "screens/custom_picture_screen.h"
#include "screens/dialog_test_support.h"
#include "screens/difficulty_screen.h"
#include "screens/help_screen.h"
#include "screens/options_screen.h"
#include "screens/real_skins_support.h"
#include "testing/fake_clock.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

using testing::DialogController;
using testing::FakeHost;

class RealSkinsDialogs : public ::testing::TestWithParam<Size> {
 protected:
  void SetUp() override {
#ifndef QEL_PROGRAM_DIR
    GTEST_SKIP() << "the build's program folders are not known here";
#else
    ASSERT_NO_FATAL_FAILURE(skins.Load(QEL_PROGRAM_DIR, GetParam(), controller.layout));
    controller.resource_file_system = skins.resources;
    controller.font_factory = skins.fonts.get();
    controller.pack_list = &skins.packs;
    controller.game_state = &state;
    host = std::make_unique<FakeHost>(GetParam());
#endif
  }

  void Show(const RefPtr<Screen>& screen, const std::string& step) {
    host->SetScreen(screen);
    screen->Activate(true);
    skins.Keep(*host->DrawFrame(), step);
  }

  testing::RealSkins skins;
  std::vector<RefPtr<Pack>>& packs = skins.packs;
  DialogController controller;
  GameState state;
  std::unique_ptr<FakeHost> host;
};

TEST_P(RealSkinsDialogs, Options) {
  auto options = MakeRef<OptionsScreen>(host.get(), &controller, state, nullptr);
  ASSERT_TRUE(options->Init());
  // Each row has its frame (so it can be hit) and the soft keys their skins.
  for (const Button& button : options->buttons) EXPECT_NE(button.HitSize(), (Size{0, 0}));
  EXPECT_LE(int64_t{options->buttons[0].y} + options->buttons[0].HitSize().height,
            options->buttons[1].y);
  Show(options, "options");
  options->OnKeyDown(13);
  options->OnKeyUp(13);
  EXPECT_EQ(options->blinking, 0u);
  host->SetScreen(nullptr);
}

TEST_P(RealSkinsDialogs, Help) {
  auto help = MakeRef<HelpScreen>(host.get(), &controller, nullptr);
  ASSERT_TRUE(help->Init(0, kAboutTopicId));
  std::vector<std::u16string> ids;
  for (const RefPtr<HelpTopic>& topic : help->topics) ids.push_back(topic->id);
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"10", u"20", u"30", u"31", u"32", u"40"}));
  EXPECT_NE(help->topics.back()->text.find(u"1.0.417"), std::u16string::npos);
  for (const RefPtr<HelpTopic>& topic : help->topics) {
    EXPECT_FALSE(topic->title.empty()) << Utf16ToUtf8(topic->id);
    EXPECT_EQ(topic->title.find(u'\r'), std::u16string::npos);
  }
  for (const FramePiece& piece : help->pieces) EXPECT_NE(piece.sprite, nullptr);
  for (const Button& button : help->buttons) EXPECT_NE(button.HitSize(), (Size{0, 0}));
  ASSERT_NE(help->currentTopic->textMask, nullptr);
  EXPECT_EQ(help->currentTopic->textMask->Width(), help->TextWidth());
  Show(help, "help-about");
  help->OnKeyUp(39);  // to the first topic
  ASSERT_NE(controller.transition, nullptr);
  Show(help, "help-first");
  host->SetScreen(nullptr);
}

TEST_P(RealSkinsDialogs, CustomPictureAndDifficulty) {
  // A picture of the built-in pack stands in for one of the player's.
  const std::u16string picture = packs[0]->pictures[0].picturePath;
  controller.native_file_system = packs[0]->archive;
  testing::ScopedEnv chooser(shell::kChooserAnswerVariable, Utf16ToUtf8(picture).c_str());
  auto custom = MakeRef<CustomImageScreen>(host.get(), &controller);
  ASSERT_TRUE(custom->Init(nullptr, nullptr, true));
  ASSERT_NE(custom->preview, nullptr);
  const Rect box = controller.layout.GetRect("sc_img_rect");
  EXPECT_LE(custom->preview->Width(), box.right - box.left);
  EXPECT_LE(custom->preview->Height(), box.bottom - box.top);
  Show(custom, "custom-picture");

  auto difficulty = MakeRef<DifficultyScreen>(host.get(), &controller, nullptr);
  const int32_t found = difficulty->FindChoices(picture, Size{0, 0});
  EXPECT_GE(found, DifficultyScreen::kOneChoice) << "the pack's own mask suits its picture";
  if (found == DifficultyScreen::kSeveralChoices) {
    ASSERT_TRUE(difficulty->Init());
    for (uint32_t i = 0; i < difficulty->choiceCount; ++i) {
      EXPECT_NE(difficulty->buttons[DifficultyScreen::kFirstChoice + i].HitSize(), (Size{0, 0}));
    }
    Show(difficulty, "difficulty");
  }
  host->SetScreen(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Screens, RealSkinsDialogs,
                         ::testing::Values(Size{240, 240}, Size{240, 320}, Size{240, 400},
                                           Size{320, 320}, Size{480, 640}, Size{480, 800}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace qel
