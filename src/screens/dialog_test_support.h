// Test helpers of the options, help, custom-picture and difficulty screens:
// skins of one colour each in a file system in memory, the layout rows those
// screens read, piece-mask headers, and a controller that keeps the
// arguments of the operations these screens call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/endian.h"
#include "base/utf.h"
#include "game/game_state.h"
#include "gfx/font_factory.h"
#include "screens/menus_test_support.h"
#include "testing/fake_controller.h"
#include "testing/fake_host.h"
#include "testing/image_fixtures.h"

namespace qel::testing {

// The colours of the skins, far enough apart to tell them in a frame.
inline constexpr Rgb kDialogBackground{0, 0, 96};
inline constexpr Rgb kHelpBackground{0, 64, 64};
inline constexpr Rgb kSoftKey{96, 0, 0};
inline constexpr Rgb kBoxOn{0, 200, 0};
inline constexpr Rgb kBoxOff{200, 0, 0};
inline constexpr Rgb kBoxPressed{200, 200, 0};
inline constexpr Rgb kFrame{200, 200, 200};
inline constexpr Rgb kChoiceNormal{0, 96, 0};
inline constexpr Rgb kChoiceSelected{96, 96, 0};
inline constexpr Rgb kChoiceDown{96, 0, 96};
inline constexpr Rgb kArrow{0, 0, 200};
inline constexpr Rgb kArrowPressed{0, 200, 200};
// Fills the mask and alpha pictures, and also the overview strips and help frames, whose colour no
// constant here sets apart.
inline constexpr Rgb kOpaque{255, 255, 255};

// Gives the text form of a "rect" layout row: edges, not a width and height, with single spaces
// between. kCaptionBox becomes "0 10 240 40".
inline std::string RectText(Rect r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
         " " + std::to_string(r.bottom);
}

// Where things stand on the 240 x 320 test screen.
inline constexpr Rect kCaptionBox{0, 10, 240, 40};
inline constexpr int32_t kOptionsLeft = 10;
inline constexpr int32_t kBlinkY = 60;
inline constexpr int32_t kVibroY = 110;
// Square, so a picture's longer side decides its scale: 400 x 300 becomes 200 x 150.
inline constexpr Rect kPreviewBox{20, 50, 220, 250};  // 200 x 200
// The rows diff_pos1 to diff_pos3 repeat these points as literal text, so change both together.
inline constexpr Point kChoicePos[3] = {{70, 60}, {70, 110}, {70, 160}};
inline constexpr Size kChoiceSize{100, 30};
// With skins of this size on a 240 x 320 screen, the right key starts at x 180 and both keys at y
// 300.
inline constexpr Size kSoftKeySize{60, 20};
inline constexpr Rect kHelpText{10, 50, 230, 250};  // 220 x 200
inline constexpr Rect kHelpTitle{0, 10, 240, 40};
// Like kHelpNext, written out again as text in its layout row; the two must stay equal.
inline constexpr Point kHelpPrev{0, 260};
// 240 - 30, so an arrow of kArrowSize ends exactly at the right edge.
inline constexpr Point kHelpNext{210, 260};
inline constexpr Size kArrowSize{30, 20};

// Values are text, as the layout builder takes them. Rows made from a constant follow it when it
// changes; those with literal text have to be edited by hand.
inline std::vector<LayoutRow> DialogLayoutRows() {
  return {
      {"rect", "opt_caption", RectText(kCaptionBox)},
      {"int", "opt_left", std::to_string(kOptionsLeft)},
      {"int", "opt_blink", std::to_string(kBlinkY)},
      {"int", "opt_vibro", std::to_string(kVibroY)},
      {"point", "combo_offset", "4 4"},
      {"int", "combo_gap", "6"},
      {"rect", "sc_img_rect", RectText(kPreviewBox)},
      {"point", "diff_pos1", "70 60"},
      {"point", "diff_pos2", "70 110"},
      {"point", "diff_pos3", "70 160"},
      {"rect", "hlp_rect", RectText(kHelpText)},
      {"rect", "hlp_title", RectText(kHelpTitle)},
      {"int", "ov_min_off", "10"},
      {"int", "ov_max_off", "6"},
      {"int", "std_tltl_height", "40"},
      {"int", "std_btn_height", "20"},
      {"int", "hlp_frame_y", "40"},
      {"point", "help_prev", "0 260"},
      {"point", "help_next", "210 260"},
  };
}

// Every skin the four screens read, for a 240 x 320 screen.
inline void AddDialogSkins(MemoryFileSystem& files) {
  files.Add(u"Menu/custom_menu.jpg", Jpeg(240, 320, kDialogBackground));
  // Both soft keys have the same colour, so tests tell them apart by position, not by pixel.
  files.Add(u"Menu/left.jpg", Jpeg(kSoftKeySize.width, kSoftKeySize.height, kSoftKey));
  files.Add(u"Menu/right.jpg", Jpeg(kSoftKeySize.width, kSoftKeySize.height, kSoftKey));
  files.Add(u"Menu/cbox_on.jpg", Jpeg(24, 24, kBoxOn));
  files.Add(u"Menu/cbox_off.jpg", Jpeg(24, 24, kBoxOff));
  files.Add(u"Menu/cbox_med.jpg", Jpeg(24, 24, kBoxPressed));
  files.Add(u"Menu/opt_frame.jpg", Jpeg(32, 32, kFrame));
  files.Add(u"Menu/opt_frame_alpha.jpg", Jpeg(32, 32, kOpaque));
  // The three looks of a choice share one size and differ in colour, so a pixel inside a choice
  // shows which look was drawn.
  files.Add(u"Menu/button_down.jpg", Jpeg(kChoiceSize.width, kChoiceSize.height, kChoiceDown));
  files.Add(u"Menu/button_normal.jpg", Jpeg(kChoiceSize.width, kChoiceSize.height, kChoiceNormal));
  files.Add(u"Menu/button_select.jpg",
            Jpeg(kChoiceSize.width, kChoiceSize.height, kChoiceSelected));
  // Each mask has the size of its skin and a single value throughout, so no part of a choice is
  // treated differently from the rest.
  for (const char16_t* mask : {u"Menu/button_down_mask.jpg", u"Menu/button_normal_mask.jpg",
                               u"Menu/button_select_mask.jpg"}) {
    files.Add(mask, Jpeg(kChoiceSize.width, kChoiceSize.height, kOpaque));
  }
  files.Add(u"Menu/help.jpg", Jpeg(240, 320, kHelpBackground));
  files.Add(u"Menu/help_left.jpg", Jpeg(kArrowSize.width, kArrowSize.height, kArrow));
  files.Add(u"Menu/help_left_p.jpg", Jpeg(kArrowSize.width, kArrowSize.height, kArrowPressed));
  files.Add(u"Menu/help_left_a.jpg", Jpeg(kArrowSize.width, kArrowSize.height, kOpaque));
  files.Add(u"Menu/help_right.jpg", Jpeg(kArrowSize.width, kArrowSize.height, kArrow));
  files.Add(u"Menu/help_right_p.jpg", Jpeg(kArrowSize.width, kArrowSize.height, kArrowPressed));
  files.Add(u"Menu/help_right_a.jpg", Jpeg(kArrowSize.width, kArrowSize.height, kOpaque));
  files.Add(u"Menu/overview_up.jpg", Jpeg(240, 12, kOpaque));
  files.Add(u"Menu/overview_down.jpg", Jpeg(240, 12, kOpaque));
  // 10 x 200 matches the margins that kHelpText leaves at each side, 0 to 10 and 230 to 240, over
  // its full height.
  files.Add(u"Menu/help_left_frame.jpg", Jpeg(10, 200, kOpaque));
  files.Add(u"Menu/help_right_frame.jpg", Jpeg(10, 200, kOpaque));
}

// The 24-byte header of a piece-mask file (version 7), all the choice reads.
inline std::vector<uint8_t> MaskHeader(int32_t width, int32_t height, uint32_t pieces,
                                       uint32_t flags = 0) {
  // Zeroed first, because only bytes 0 to 19 are written below; the last four stay 0.
  std::vector<uint8_t> bytes(24, 0);
  StoreLE32(&bytes[0], 0x00010007);
  // The cast keeps the bit pattern, so a test can also write a negative size: -1 is stored as FF
  // FF FF FF.
  StoreLE32(&bytes[4], static_cast<uint32_t>(width));
  StoreLE32(&bytes[8], static_cast<uint32_t>(height));
  StoreLE32(&bytes[12], pieces);
  StoreLE32(&bytes[16], flags);
  return bytes;
}

// UTF-16 little-endian bytes behind a byte-order mark.
inline std::vector<uint8_t> Utf16File(std::u16string_view text) {
  // The mark is written even for empty text, which gives a file of two bytes. The text "A" gives
  // FF FE 41 00.
  std::vector<uint8_t> bytes{0xFF, 0xFE};
  for (char16_t c : text) {
    // Low byte first, to agree with the mark. Characters outside the basic plane are already two
    // units in the text and are written as two pairs.
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// A controller that keeps the arguments of the calls these screens make.
class DialogController : public FakeController {
 public:
  // One logged call. The texts are copies, so they stay valid after the caller's strings are gone;
  // fields a call has no use for keep their empty defaults.
  struct Call {
    std::string name;
    std::u16string a;   // item, pack id, picture path, caption
    std::u16string b;   // mask path, message text
    std::u16string c;   // picture path
    // Not counted: meant for comparing addresses. A test that reads through it must hold the state
    // itself.
    GameState* state = nullptr;
    Size size;
    // Counted, so a logged action, and whatever it holds, lives until the entry is removed from
    // the log.
    RefPtr<Action> action;
  };

  // A null item is logged as "(null)", which keeps it distinct from an empty one. As in the other
  // overrides, logging comes first, so on_call runs before the base class does its part.
  bool ShowSelectPack(const char16_t* item, RefPtr<GameState> return_state) override {
    Log("ShowSelectPack", item ? item : u"(null)", u"", u"", return_state.get());
    return FakeController::ShowSelectPack(item, return_state);
  }
  bool BeginCustomGame(const std::u16string& path, Size size,
                       RefPtr<GameState> return_state) override {
    Log("BeginCustomGame", path, u"", u"", return_state.get(), size);
    return FakeController::BeginCustomGame(path, size, return_state);
  }
  // The base's answer is dropped in favour of start_result, so a test can make the start of a game
  // fail on its own.
  bool StartCustomGame(const std::u16string& pack_id, const std::u16string& mask_path,
                       const std::u16string& picture_path) override {
    Log("StartCustomGame", pack_id, mask_path, picture_path);
    FakeController::StartCustomGame(pack_id, mask_path, picture_path);
    return start_result;
  }
  // Only the first action is kept in the log; the second one and yes_no are passed on to the base
  // but cannot be checked from the entry.
  bool ShowMessage(const char16_t* caption, const std::u16string& text, RefPtr<Action> first,
                   RefPtr<Action> second, bool yes_no) override {
    Log("ShowMessage", caption ? caption : u"(null)", text, u"", nullptr, Size{}, first);
    return FakeController::ShowMessage(caption, text, first, second, yes_no);
  }
  void RestoreState(GameState* state) override {
    Log("RestoreState", u"", u"", u"", state);
    FakeController::RestoreState(state);
  }
  bool ShowMainMenu() override {
    Log("ShowMainMenu");
    return FakeController::ShowMainMenu();
  }
  bool ShowPreview() override {
    Log("ShowPreview");
    return FakeController::ShowPreview();
  }
  void SetCustomPicturePath(const std::u16string& path) override {
    Log("SetCustomPicturePath", path);
    FakeController::SetCustomPicturePath(path);
  }
  void ClearPreviousScreen() override {
    Log("ClearPreviousScreen");
    FakeController::ClearPreviousScreen();
  }
  void NextPicture() override {
    Log("NextPicture");
    FakeController::NextPicture();
  }

  // Oldest first and with repeats, so comparing the whole list checks order and number of calls
  // and that nothing else was called.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Call& c : log) names.push_back(c.name);
    return names;
  }
  // Searches from the newest entry back and answers null when there is none. The pointer leads
  // into `log`: another logged call may move the entries and clearing destroys them, so copy what
  // is needed before either.
  const Call* Last(const std::string& name) const {
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      if (it->name == name) return &*it;
    }
    return nullptr;
  }
  int32_t Count(const std::string& name) const {
    int32_t n = 0;
    for (const Call& c : log) n += c.name == name ? 1 : 0;
    return n;
  }

  // Grows over the whole test; a test that wants only the later calls clears it first.
  std::vector<Call> log;
  bool start_result = true;
  // Runs after each logged call, with its name (a test can act as the real
  // controller would, for instance ask the screen for its exit transition).
  std::function<void(const std::string&)> on_call;

 private:
  void Log(const std::string& name, std::u16string a = {}, std::u16string b = {},
           std::u16string c = {}, GameState* state = nullptr, Size size = {},
           RefPtr<Action> action = nullptr) {
    // The entry is added before the hook runs, so the hook can already find it, and calls it makes
    // to the controller are logged after it.
    log.push_back(Call{name, std::move(a), std::move(b), std::move(c), state, size,
                       std::move(action)});
    // Invoking an empty std::function throws, and most tests set no hook.
    if (on_call) on_call(name);
  }
};

// The host, the controller with the test layout and skins, and fonts on the
// fake renderer: what every test of these screens starts from.
class DialogFixture : public ::testing::Test {
 protected:
  // A derived fixture calls this before its own preparations. The file systems are shared by
  // reference, so files added later are seen as well.
  void SetUp() override {
    controller.layout = BuildLayout(DialogLayoutRows());
    AddDialogSkins(*resources);
    controller.resource_file_system = resources;
    controller.native_file_system = native;
    // The controller gets plain pointers to the fonts and to the state; the fixture's members keep
    // both alive during the test.
    controller.font_factory = fonts.get();
    controller.game_state = &state;
  }

  FakeHost host;
  DialogController controller;
  GameState state;
  // Takes the host's text renderer, so `host` must stay declared above: members are built in
  // declaration order and destroyed in reverse.
  RefPtr<FontFactory> fonts = MakeRef<FontFactory>(&host.text_renderer(), nullptr);
  RefPtr<MemoryFileSystem> resources = MakeRef<MemoryFileSystem>();
  // Separate from `resources`: skins are looked up there and the player's pictures here, so a file
  // added to one is not found through the other.
  RefPtr<MemoryFileSystem> native = MakeRef<MemoryFileSystem>();
};

}  // namespace qel::testing
