/*
 * Runs the difficulty screen on packs held in memory, with a fake host and a controller that logs
 * the calls it receives. The first tests call FindChoices alone and compare its result and the
 * chosen masks, mostly with one rule varied at a time. The later ones open the screen through
 * Offered, send pen and key events, and read from the controller's log which game or screen was
 * asked for. Drawing is checked by sampling single pixels near a button's corner.
 */
#include "screens/difficulty_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/pack.h"
#include "screens/dialog_test_support.h"
#include "storage/field_codec.h"
#include "ui/transitions.h"
#include "ui/ui_test_support.h"

namespace qel {
namespace {

using testing::Colour565;
using testing::MemoryFileSystem;
using testing::Near565;

// Raw key codes, as the screen receives them; the soft keys have the values its source uses.
constexpr int32_t kEnter = 13;
constexpr int32_t kDown = 40;
constexpr int32_t kSoftLeft = 112;
constexpr int32_t kSoftRight = 113;

// What a mask's header says, which is all the choice depends on. In `flags`, 1 lets small pictures
// use the mask and 2 keeps it back.
struct Mask {
  std::u16string path;
  int32_t width;
  int32_t height;
  uint32_t pieces;
  uint32_t flags = 0;
};

class DifficultyTest : public testing::DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    // The controller holds a pointer to the list, so packs that a test adds or clears later are
    // seen without setting it again.
    controller.pack_list = &packs;
  }

  // A pack whose pictures use these masks, in this order.
  RefPtr<Pack> AddPack(const std::u16string& id, const std::vector<Mask>& masks) {
    auto archive = MakeRef<MemoryFileSystem>();
    RefPtr<Pack> pack = testing::MakePack(archive, id, id, u"");
    for (const Mask& m : masks) {
      // A header is enough for a mask file here, because FindChoices just peeks at it and reads no
      // pieces.
      archive->Add(m.path, testing::MaskHeader(m.width, m.height, m.pieces, m.flags));
      PictureRecord record;
      record.name = m.path;
      record.maskPath = m.path;
      pack->pictures.push_back(record);
    }
    packs.push_back(pack);
    return pack;
  }

  // A new screen for each search, so no test depends on what an earlier FindChoices left behind.
  RefPtr<DifficultyScreen> New(RefPtr<GameState> return_state = nullptr) {
    return MakeRef<DifficultyScreen>(&host, &controller, std::move(return_state));
  }

  // The choices as "pack:mask" texts.
  static std::vector<std::string> Choices(const DifficultyScreen& screen) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < screen.choiceCount; ++i) {
      // The pack id is included because equal mask names in different packs are different choices.
      out.push_back(Utf16ToUtf8(screen.choices[i].packId + u":" + screen.choices[i].maskPath));
    }
    return out;
  }

  RefPtr<DifficultyScreen> Offered(RefPtr<GameState> return_state = nullptr) {
    // The middle of 48 and 192 is 120 and 96 is nearest to it, so a, b and c become Easy, Medium
    // and Hard and sit in buttons 2, 3 and 4.
    AddPack(u"main", {{u"a.msk", 320, 240, 48}, {u"b.msk", 320, 240, 96}, {u"c.msk", 320, 240, 192}});
    RefPtr<DifficultyScreen> screen = New(std::move(return_state));
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand in a
    // function that returns the screen.
    EXPECT_EQ(screen->FindChoices(u"pics/p.jpg", Size{640, 480}), DifficultyScreen::kSeveralChoices);
    EXPECT_TRUE(screen->Init());
    host.SetScreen(screen);
    return screen;
  }

  static Point Inside(const Button& b) { return Point{b.x + 5, b.y + 5}; }

  std::vector<RefPtr<Pack>> packs;
};

TEST_F(DifficultyTest, AnUnusablePictureIsTold) {
  // One below the minimum on one side; the long other side must not make up for it.
  native->Add(u"pics/tiny.jpg", testing::Jpeg(199, 1000, testing::kOpaque));
  native->Add(u"pics/square.jpg", testing::Jpeg(400, 400, testing::kOpaque));
  // A picture too small is found out before any pack is looked at.
  controller.pack_list = nullptr;
  EXPECT_EQ(New()->FindChoices(u"pics/none.jpg", Size{0, 0}), DifficultyScreen::kPictureNotFound);
  EXPECT_EQ(New()->FindChoices(u"pics/tiny.jpg", Size{0, 0}), DifficultyScreen::kPictureTooSmall);
  // With both sides given the picture is not opened, so the path need not exist.
  EXPECT_EQ(New()->FindChoices(u"x", Size{1000, 199}), DifficultyScreen::kPictureTooSmall);

  controller.pack_list = &packs;
  // The mask has 480 * 1024 / 320 = 1536 against the square's 1024, which is 512 apart where 80
  // are allowed.
  AddPack(u"main", {{u"wide.msk", 480, 320, 60}});
  EXPECT_EQ(New()->FindChoices(u"pics/square.jpg", Size{0, 0}), DifficultyScreen::kBadAspect);
}

TEST_F(DifficultyTest, ProportionsMayDifferByEightyParts) {
  // A square picture (1024) matches masks up to 1104.
  struct Case {
    // The mask's height is fixed at 1024, so its width is also its proportion in 1/1024.
    int32_t maskWidth;
    int32_t result;
  };
  for (const Case c : {Case{1104, DifficultyScreen::kOneChoice},
                       Case{1105, DifficultyScreen::kBadAspect}}) {
    SCOPED_TRACE(c.maskWidth);
    packs.clear();
    AddPack(u"main", {{u"m.msk", c.maskWidth, 1024, 30}});
    EXPECT_EQ(AspectOf(c.maskWidth, 1024) - 1024, c.maskWidth == 1104 ? 80 : 81);
    // The picture is far wider than the width rule asks (5 * 2000 against 4 * 1105), so the
    // proportions alone decide.
    EXPECT_EQ(New()->FindChoices(u"p", Size{2000, 2000}), c.result);
  }
  // The orientation does not count.
  packs.clear();
  // Both come to 1365, the mask upright and the picture lying.
  AddPack(u"main", {{u"tall.msk", 240, 320, 30}});
  EXPECT_EQ(New()->FindChoices(u"p", Size{640, 480}), DifficultyScreen::kOneChoice);
}

TEST_F(DifficultyTest, MatchingMasksCanStillBeUnusable) {
  // The proportions of all these masks lie within one part of the picture's 1365, so a refusal has
  // to be kNoMask and not kBadAspect.
  struct Case {
    const char* name;
    Mask mask;
    int32_t result;
  };
  // A 400 x 300 picture: wider than 4/5 of the mask width, or 2/5 with flag bit 0.
  for (const Case& c : {Case{"wide enough", {u"m", 499, 374, 20}, DifficultyScreen::kOneChoice},
                        Case{"exactly 4/5", {u"m", 500, 375, 20}, DifficultyScreen::kNoMask},
                        Case{"small pictures allowed", {u"m", 500, 375, 20, 1},
                             DifficultyScreen::kOneChoice},
                        Case{"exactly 2/5", {u"m", 1000, 750, 20, 1}, DifficultyScreen::kNoMask},
                        Case{"kept back", {u"m", 400, 300, 20, 2}, DifficultyScreen::kNoMask}}) {
    SCOPED_TRACE(c.name);
    packs.clear();
    AddPack(u"main", {c.mask});
    EXPECT_EQ(New()->FindChoices(u"p", Size{400, 300}), c.result);
  }
}

TEST_F(DifficultyTest, DamagedMasksAreNoCandidates) {
  auto archive = MakeRef<MemoryFileSystem>();
  RefPtr<Pack> pack = testing::MakePack(archive, u"main", u"main", u"");
  archive->Add(u"empty.msk", testing::MaskHeader(0, 0, 10));
  archive->Add(u"short.msk", std::vector<uint8_t>(20, 0));
  // Just the piece count is wrong here. Its 400 x 300 fits the picture exactly, so if the count
  // were not checked the result would no longer be kBadAspect.
  archive->Add(u"no pieces.msk", testing::MaskHeader(400, 300, 0));
  for (const char16_t* name : {u"empty.msk", u"short.msk", u"missing.msk", u"no pieces.msk"}) {
    PictureRecord record;
    record.maskPath = name;
    pack->pictures.push_back(record);
  }
  packs.push_back(pack);
  // A null entry in the pack list has to be skipped.
  packs.push_back(nullptr);
  // None of them gets as far as the comparison of proportions, so the answer is the one for no
  // match at all.
  EXPECT_EQ(New()->FindChoices(u"p", Size{400, 300}), DifficultyScreen::kBadAspect);
}

TEST_F(DifficultyTest, ChoosesEasyMediumAndHard) {
  struct Case {
    const char* name;
    std::vector<uint32_t> pieces;  // in map order (mask names a, b, c, ...)
    std::vector<std::string> chosen;
  };
  for (const Case& c : {
           // Worked out for some rows: {48, 192, 192} has its middle at 120 with all three 72
           // away, so Medium is the first, the same as Easy, and Hard is the earlier 192. {20, 10,
           // 10} has its middle at 15 with all three 5 away, so Medium is the 20, the same as
           // Hard. {10, 40, 61, 100} has its middle at 55, nearest to 61.
           Case{"three apart", {48, 96, 192}, {"main:a", "main:b", "main:c"}},
           Case{"order does not matter", {192, 48, 96}, {"main:b", "main:c", "main:a"}},
           Case{"Easy and Medium the same", {48, 48, 192}, {"main:a", "main:c"}},
           Case{"ties keep the first", {48, 192, 192}, {"main:a", "main:b"}},
           Case{"Medium and Hard the same", {20, 10, 10}, {"main:b", "main:a"}},
           Case{"all the same", {60, 60, 60, 60}, {"main:a"}},
           Case{"two", {96, 48}, {"main:b", "main:a"}},
           Case{"two equal", {48, 48}, {"main:a", "main:b"}},
           Case{"one", {20}, {"main:a"}},
           Case{"nearest the middle", {10, 40, 61, 100}, {"main:a", "main:c", "main:d"}},
       }) {
    SCOPED_TRACE(c.name);
    packs.clear();
    std::vector<Mask> masks;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      // One-letter names in rising order make the map's order equal the order of the counts. The
      // size is the same for all and fits the picture, so piece counts alone decide.
      masks.push_back({std::u16string(1, static_cast<char16_t>(u'a' + i)), 320, 240, c.pieces[i]});
    }
    AddPack(u"main", masks);
    RefPtr<DifficultyScreen> screen = New();
    const int32_t result = screen->FindChoices(u"p", Size{640, 480});
    EXPECT_EQ(Choices(*screen), c.chosen);
    EXPECT_EQ(result, c.chosen.size() == 1 ? DifficultyScreen::kOneChoice
                                           : DifficultyScreen::kSeveralChoices);
  }
}

TEST_F(DifficultyTest, EachMaskFileOfEachPackIsOneCandidate) {
  // The same mask under two pictures counts once; the same name in another
  // pack is another file. Candidates go by pack id, then by mask name.
  AddPack(u"zoo", {{u"m", 320, 240, 192}});
  // Added after "zoo" although it sorts before it, so the order of the packs in the list differs
  // from the order of the candidates.
  AddPack(u"main", {{u"m", 320, 240, 48}, {u"m", 320, 240, 48}, {u"n", 320, 240, 96}});
  RefPtr<DifficultyScreen> screen = New();
  EXPECT_EQ(screen->FindChoices(u"p", Size{640, 480}), DifficultyScreen::kSeveralChoices);
  // 48, 96 and 192 pieces: each of the three distinct files takes one place, and 96 is nearest to
  // the middle of 120.
  EXPECT_EQ(Choices(*screen), (std::vector<std::string>{"main:m", "main:n", "zoo:m"}));
}

TEST_F(DifficultyTest, CaptionsGoByPositionAndTheFirstIsFocused) {
  // 640 x 480 with 240 x 180, 320 x 240 and 480 x 320 masks: the third has
  // other proportions, the two others give Easy and Hard.
  AddPack(u"main", {{u"a", 240, 180, 12}, {u"b", 320, 240, 48}, {u"c", 480, 320, 96}});
  RefPtr<DifficultyScreen> screen = New();
  ASSERT_EQ(screen->FindChoices(u"p", Size{640, 480}), DifficultyScreen::kSeveralChoices);
  ASSERT_TRUE(screen->Init());
  EXPECT_EQ(Choices(*screen), (std::vector<std::string>{"main:a", "main:b"}));
  std::vector<std::u16string> rendered;
  // The fake renderer keeps each text it was asked to draw, which shows the captions without
  // reading pixels.
  for (const auto& draw : host.text_renderer().draws()) rendered.push_back(draw.text);
  auto has = [&](const std::u16string& text) {
    return std::find(rendered.begin(), rendered.end(), text) != rendered.end();
  };
  EXPECT_TRUE(has(u"Easy"));
  // The second choice is the one with the most pieces, yet its caption is that of the second
  // position.
  EXPECT_TRUE(has(u"Medium"));
  EXPECT_FALSE(has(u"Hard"));
  EXPECT_TRUE(has(u"Select Difficult"));

  EXPECT_EQ(screen->focus, 0);
  EXPECT_EQ(screen->buttons[2].state, kButtonSelected);
  EXPECT_EQ(screen->buttons[3].state, kButtonNormal);
  EXPECT_EQ(screen->buttons[4].HitSize(), (Size{0, 0}));  // no third choice
  // Button 3 is the second choice, hence position 1: Back and Random take the first two buttons.
  const Point at = testing::kChoicePos[1];
  EXPECT_EQ((Point{screen->buttons[3].x, screen->buttons[3].y}), at);
  // The normal look is in the background; the other looks hold the background too.
  EXPECT_EQ(screen->buttons[3].normal.image, nullptr);
  // Two pixels in from the corner, away from the centred caption, so the skin's own colour is
  // sampled.
  EXPECT_TRUE(Near565(screen->background->Row565(at.y + 2)[at.x + 2],
                      Colour565(testing::kChoiceNormal)));
  ASSERT_NE(screen->buttons[3].pressed.image, nullptr);
  EXPECT_EQ(screen->buttons[3].pressed.image->GetSize(), testing::kChoiceSize);
  // A look has its own origin, so the same spot is at 2, 2 without the button's position.
  EXPECT_TRUE(Near565(screen->buttons[3].pressed.image->Row565(2)[2],
                      Colour565(testing::kChoiceDown)));
  EXPECT_TRUE(Near565(screen->buttons[3].selected.image->Row565(2)[2],
                      Colour565(testing::kChoiceSelected)));
}

TEST_F(DifficultyTest, AChoiceTappedOrEnteredStartsTheGame) {
  RefPtr<DifficultyScreen> screen = Offered();
  const Point medium = Inside(screen->buttons[3]);
  // The press changes the look; the game is asked for when the pen comes up over the same button.
  screen->OnPenDown(medium.x, medium.y);
  EXPECT_EQ(screen->buttons[3].state, kButtonPressed);
  screen->OnPenUp(medium.x, medium.y);
  ASSERT_EQ(controller.Names(), (std::vector<std::string>{"StartCustomGame"}));
  const auto* start = controller.Last("StartCustomGame");
  // The logged texts follow the call's arguments: pack id, mask path, picture path.
  EXPECT_EQ(start->a, u"main");
  EXPECT_EQ(start->b, u"b.msk");
  EXPECT_EQ(start->c, u"pics/p.jpg");

  controller.log.clear();
  // The tap left the focus on Medium, so a single step down reaches Hard.
  screen->OnKeyDown(kDown);
  screen->OnKeyDown(kEnter);
  EXPECT_TRUE(controller.log.empty());  // pressed only
  screen->OnKeyUp(kEnter);
  ASSERT_EQ(controller.Names(), (std::vector<std::string>{"StartCustomGame"}));
  EXPECT_EQ(controller.Last("StartCustomGame")->b, u"c.msk");
}

TEST_F(DifficultyTest, AChoiceLeftByThePenChoosesNothing) {
  RefPtr<DifficultyScreen> screen = Offered();
  const Point hard = Inside(screen->buttons[4]);
  screen->OnPenDown(hard.x, hard.y);
  // This point is outside the choice that was pressed, so only the press ends; the focus stays
  // where the pen put it.
  screen->OnPenUp(5, 5);
  EXPECT_TRUE(controller.log.empty());
  EXPECT_EQ(screen->buttons[4].state, kButtonSelected);
  EXPECT_EQ(screen->focus, 2);
  // This is the selection list's own record of a pressed item, separate from the screen's
  // pressedButton.
  EXPECT_EQ(screen->pressed, -1);
  // Enter then starts Hard, which shows that the cancelled press did not block the choice for
  // later input.
  screen->OnKeyDown(kEnter);
  screen->OnKeyUp(kEnter);
  ASSERT_EQ(controller.Names(), (std::vector<std::string>{"StartCustomGame"}));
  EXPECT_EQ(controller.Last("StartCustomGame")->b, u"c.msk");
}

TEST_F(DifficultyTest, BackRandomAndAFailedStartReturnToTheCarousel) {
  RefPtr<GameState> back = MakeRef<GameState>();
  RefPtr<DifficultyScreen> screen = Offered(back);
  screen->OnKeyDown(kSoftLeft);
  EXPECT_EQ(screen->buttons[DifficultyScreen::kBack].state, kButtonPressed);
  screen->OnKeyUp(kSoftLeft);
  ASSERT_EQ(controller.Names(), (std::vector<std::string>{"ShowSelectPack"}));
  EXPECT_EQ(controller.Last("ShowSelectPack")->a, u"");
  // The very same object has to come back, not a copy of it.
  EXPECT_EQ(controller.Last("ShowSelectPack")->state, back.get());

  // Random: the runtime's generator picks among the choices.
  std::srand(7);
  // Takes the number the generator gives first after this seed. Seeding again before the tap makes
  // the screen draw the same one.
  const uint32_t expected = static_cast<uint32_t>(std::rand()) % 3;
  std::srand(7);
  controller.log.clear();
  const Point random = Inside(screen->buttons[DifficultyScreen::kRandom]);
  screen->OnPenDown(random.x, random.y);
  screen->OnPenUp(random.x, random.y);
  ASSERT_EQ(controller.Names(), (std::vector<std::string>{"StartCustomGame"}));
  EXPECT_EQ(controller.Last("StartCustomGame")->b, screen->choices[expected].maskPath);

  // A game that cannot start goes back without a message.
  controller.log.clear();
  controller.start_result = false;
  // The key coming up is enough to act, with no key down before it. Which choice is drawn does not
  // matter, since each start fails here.
  screen->OnKeyUp(kSoftRight);
  EXPECT_EQ(controller.Names(), (std::vector<std::string>{"StartCustomGame", "ShowSelectPack"}));
}

TEST_F(DifficultyTest, FadesOutAndSavesItsPathAndReturnState) {
  RefPtr<GameState> back = MakeRef<GameState>();
  back->selectedItem = u"custom";
  RefPtr<DifficultyScreen> screen = Offered(back);
  RefPtr<Transition> out;
  screen->MakeExitTransition(out, nullptr);
  auto* fade = dynamic_cast<ImageFadeTransition*>(out.get());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->period, 30u);
  EXPECT_EQ(fade->rate, 200u);
  // The focused first choice is part of the fading picture.
  const Point first = testing::kChoicePos[0];
  // The background alone holds the normal look at this spot, so the selected colour proves that
  // the buttons were drawn in before the fade took the picture.
  EXPECT_TRUE(Near565(fade->image->Row565(first.y + 2)[first.x + 2],
                      Colour565(testing::kChoiceSelected)));

  std::vector<uint8_t> saved;
  ASSERT_TRUE(screen->SaveState(saved));
  uint32_t at = 0;
  std::u16string path;
  // Reads the path directly from the bytes, so its place at the front of the record is checked
  // apart from LoadState.
  ASSERT_TRUE(ReadString(saved, at, path));
  EXPECT_EQ(path, u"pics/p.jpg");
  // Built without a return state, so the one found after loading can only come from the saved
  // bytes.
  RefPtr<DifficultyScreen> restored = New();
  size_t cursor = 0;
  ASSERT_TRUE(restored->LoadState(saved, cursor));
  // Both parts were read to the end, with nothing left over for whatever is read next.
  EXPECT_EQ(cursor, saved.size());
  EXPECT_EQ(restored->path, u"pics/p.jpg");
  ASSERT_NE(restored->returnState, nullptr);
  EXPECT_EQ(restored->returnState->selectedItem, u"custom");
}

}  // namespace
}  // namespace qel
