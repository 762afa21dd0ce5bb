// Fakes for the controller's tests: screens and transitions that write what
// is done to them into one shared log, and a screen factory that makes them
// (or refuses to) and records every request.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/utf.h"
#include "game/game_menu_screen.h"
#include "game/game_state.h"
#include "game/pack.h"
#include "game/pack_summary.h"
#include "game/screen_factory.h"
#include "gfx/surface.h"
#include "testing/image_fixtures.h"
#include "ui/screen.h"

namespace qel::testing {

using Bytes = std::vector<uint8_t>;

// Lets a test drive the controller without its real screens and check the order of what happened
// as lines of text. A maker in the factory writes its request and, unless refused, hands back a
// screen holding the same log, so requests, activations, saves and transition steps fall into one
// sequence. Screens, transitions and the factory hold the log by reference, so it must outlive
// them all. The byte builder and the three-picture pack supply the input: state blobs, mask
// headers and picture files.
struct Log {
  std::vector<std::string> lines;
  void Add(std::string line) { lines.push_back(std::move(line)); }
  // The lines from `from` on.
  std::vector<std::string> Since(size_t from) const {
    return std::vector<std::string>(lines.begin() + static_cast<ptrdiff_t>(from), lines.end());
  }
};

// Little-endian fields built by hand.
struct Fields {
  Bytes bytes;
  Fields& U32(uint32_t v) {
    // Lowest byte first: 0x00010007 becomes 07 00 01 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  // The prefix counts 16-bit units, not bytes, and no terminator follows: u"p0" becomes 02 00 00
  // 00 70 00 30 00.
  Fields& Str(std::u16string_view s) {
    U32(static_cast<uint32_t>(s.size()));
    for (char16_t c : s) {
      bytes.push_back(static_cast<uint8_t>(c));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return *this;
  }
  // Adds no length prefix, so a screen's own bytes can follow the fields the controller reads
  // first.
  Fields& Raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
};

// The 24-byte header of a piece-mask file, which is all the controller reads.
inline Bytes MaskHeader(int32_t width, int32_t height, uint32_t pieces) {
  // Six fields of four bytes give the 24. The builder is a temporary, but its bytes are copied
  // into the result before it goes.
  return Fields().U32(0x00010007).U32(width).U32(height).U32(pieces).U32(0).U32(0).bytes;
}

// The pack "main" of three pictures p0..p2 of 32 x 24, kept in `files`.
inline RefPtr<Pack> ThreePicturePack(const RefPtr<MemoryFileSystem>& files) {
  RefPtr<Pack> pack = MakeRef<Pack>(files);
  pack->id = u"main";
  pack->name = u"Main";
  for (int i = 0; i < 3; ++i) {
    PictureRecord record;
    // One digit character per picture, so this naming holds for at most ten pictures.
    record.name = u"p" + std::u16string(1, char16_t(u'0' + i));
    record.picturePath = record.name + u".jpg";
    record.maskPath = record.name + u".msk";
    record.text = u"text of " + record.name;
    record.firstColour = 0x112233;
    record.secondColour = 0x445566;
    files->Add(record.picturePath, EncodeJpeg(32, 24, Rgb{200, 10, 10}));
    // The piece counts are 12, 24 and 36, so a summary over the whole pack adds up to 72, and a
    // skipped or repeated picture shows in the sum.
    files->Add(record.maskPath, MaskHeader(32, 24, 12u * (i + 1)));
    pack->pictures.push_back(record);
  }
  return pack;
}

class LoggedTransition : public Transition {
 public:
  LoggedTransition(Log& log, std::string name, uint32_t period, int steps)
      : log(log), name(std::move(name)), period(period), stepsLeft(steps) {}
  void Draw(Surface& surface, Screen* screen) override {
    if (screen) screen->Draw(surface);
  }
  bool Step(uint32_t elapsed_ms) override {
    log.Add(name + ".Step(" + std::to_string(elapsed_ms) + ")");
    // Counts down before comparing: with steps = 3 the calls answer true, true, false. The false
    // makes the controller's tick drop the transition, its timer and the overlay; 1 or 0 ends at
    // the first step.
    return --stepsLeft > 0;
  }
  uint32_t Period() override { return period; }

  Log& log;
  std::string name;
  uint32_t period;
  int stepsLeft;
};

class FakeScreen : public Screen {
 public:
  FakeScreen(Log& log, std::string name) : log(log), name(std::move(name)) {}
  ~FakeScreen() override {
    // Tells a test when the last reference went. The flag must outlive the screen.
    if (destroyed) *destroyed = true;
  }

  void Draw(Surface& surface) override {}
  void SetViewSize(Size size) override { log.Add(name + ".SetViewSize"); }
  void Activate(bool active) override {
    log.Add(name + (active ? ".Activate(true)" : ".Activate(false)"));
    // Runs while SwitchScreen still has this screen as the current one, so a hook can drop
    // references to it or call back into the controller in the middle of a switch.
    if (!active && onDeactivate) onDeactivate();
  }
  bool SaveState(std::vector<uint8_t>& state) override {
    log.Add(name + ".SaveState");
    // Called before the bytes are appended, so a hook that saves again meets the controller's save
    // already in progress.
    if (onSave) onSave();
    state.insert(state.end(), saved.begin(), saved.end());
    return true;
  }
  bool LoadState(const std::vector<uint8_t>& state, size_t& cursor) override {
    log.Add(name + ".LoadState@" + std::to_string(cursor));
    // Copies the rest of the blob even when the answer will be false, and leaves the cursor where
    // it was. The cursor must not lie beyond the end of the blob.
    loaded.assign(state.begin() + static_cast<ptrdiff_t>(cursor), state.end());
    return loadResult;
  }
  void PrepareFinish() override { log.Add(name + ".PrepareFinish"); }
  void MakeExitTransition(RefPtr<Transition>& out, Screen* next) override {
    // A null screen or one that is not a fake, such as the real in-game menu, is logged as "?".
    auto* fake = dynamic_cast<FakeScreen*>(next);
    log.Add(name + ".MakeExitTransition(" + (fake ? fake->name : "?") + ")");
    out = exit;
  }

  Log& log;
  std::string name;
  RefPtr<Transition> exit;  // what MakeExitTransition gives; null: a cut
  Bytes saved;              // what SaveState appends
  Bytes loaded;             // what LoadState was given from its cursor on
  bool loadResult = true;
  bool* destroyed = nullptr;
  std::function<void()> onDeactivate;
  std::function<void()> onSave;
};

class FakeScreens : public ScreenFactory {
 public:
  explicit FakeScreens(Log& log) : log(log) {}

  RefPtr<FakeScreen> Make(const std::string& kind, const std::string& call) {
    // Logged before the refusal is checked, so a request that gets null still shows in the log.
    log.Add(call);
    if (refuse.count(kind)) return nullptr;
    RefPtr<FakeScreen> screen = MakeRef<FakeScreen>(log, kind);
    if (loadFails.count(kind)) screen->loadResult = false;
    // This is a counted reference: the screen outlives the controller's own references until the
    // entry is replaced or erased. A refusal leaves the earlier entry in place.
    made[kind] = screen;
    return screen;
  }

  RefPtr<Screen> MakeIntro(AppHost*, GameControllerBase*, RefPtr<Bitmap> picture) override {
    introPicture = picture;
    return Make("intro", "MakeIntro");
  }
  RefPtr<Screen> MakeMainMenu(AppHost*, GameControllerBase*) override {
    return Make("menu", "MakeMainMenu");
  }
  RefPtr<Screen> MakeMessage(AppHost*, GameControllerBase*, const char16_t* caption,
                             const std::u16string& text, RefPtr<Action> first,
                             RefPtr<Action> second, bool yes_no) override {
    firstAction = first;
    return Make("message", "MakeMessage(" + Utf16ToUtf8(caption ? caption : u"-") + ", " +
                               Utf16ToUtf8(text) + ")");
  }
  RefPtr<Screen> MakeSelectPack(AppHost*, GameControllerBase*, std::vector<RefPtr<Pack>>&,
                                const std::u16string& item, RefPtr<GameState> rs) override {
    returnState = rs;
    return Make("packs", "MakeSelectPack(" + Utf16ToUtf8(item) + ")");
  }
  RefPtr<Screen> MakeSelectImage(AppHost*, GameControllerBase*, GameState&, RefPtr<Pack> pack,
                                 uint32_t, uint32_t index, RefPtr<GameState> rs) override {
    returnState = rs;
    return Make("grid", "MakeSelectImage(" + Utf16ToUtf8(pack->id) + ", " +
                            std::to_string(index) + ")");
  }
  RefPtr<Screen> MakeGameMenu(AppHost* host, GameControllerBase* controller, RefPtr<Screen> covered,
                              RefPtr<Bitmap> picture) override {
    if (realGameMenu) {
      log.Add("MakeGameMenu");
      // This path goes round Make, so `refuse` and `made` have no effect on it.
      gameMenu = MakeRef<GameMenuScreen>(host, controller, std::move(covered));
      gameMenu->Init(std::move(picture));
      return gameMenu;
    }
    return Make("gamemenu", "MakeGameMenu");
  }
  RefPtr<Screen> MakeOptions(AppHost*, GameControllerBase*, GameState&,
                             RefPtr<GameState> rs) override {
    returnState = rs;
    return Make("options", "MakeOptions");
  }
  RefPtr<Screen> MakeHelp(AppHost*, GameControllerBase*, RefPtr<GameState> rs,
                          const char16_t* topic) override {
    returnState = rs;
    return Make("help", std::string("MakeHelp(") + (topic ? Utf16ToUtf8(topic) : "-") + ")");
  }
  RefPtr<Screen> MakeFollowUpHelp(AppHost*, GameControllerBase*, int32_t request,
                                  const std::u16string& text, int32_t number) override {
    // Shares the kind "help" with MakeHelp, so refusing that kind stops both.
    return Make("help", "MakeFollowUpHelp(" + std::to_string(request) + ")");
  }
  RefPtr<Screen> MakeCustomPicture(AppHost*, GameControllerBase*, GameState&,
                                   const std::u16string& remembered, RefPtr<GameState> rs,
                                   const char16_t* path, bool browse) override {
    returnState = rs;
    return Make("custom", std::string("MakeCustomPicture(") + (browse ? "browse" : "-") + ")");
  }
  RefPtr<Screen> MakeDifficulty(AppHost*, GameControllerBase*, RefPtr<GameState> rs,
                                const std::u16string& path, Size size,
                                DifficultyChoice& choice) override {
    returnState = rs;
    choice = difficulty;
    log.Add("MakeDifficulty(" + Utf16ToUtf8(path) + ")");
    // Null at or below kSingleChoice sends BeginCustomGame on without a screen: a result from 0 up
    // to it gives a warning, the single choice starts the game at once. Only a higher result logs
    // "InitDifficulty" as well.
    if (choice.result <= DifficultyChoice::kSingleChoice) return nullptr;
    return Make("difficulty", "InitDifficulty");
  }
  RefPtr<Screen> MakeOverview(AppHost*, GameControllerBase*, const PictureResult& result,
                              const std::u16string& text, RefPtr<Bitmap> picture) override {
    overviewResult = result;
    overviewText = text;
    overviewPicture = picture;
    return Make("overview", "MakeOverview");
  }
  RefPtr<Screen> MakeCongratulation(AppHost*, GameControllerBase*) override {
    return Make("summary", "MakeCongratulation");
  }
  RefPtr<Screen> MakePackSummary(AppHost*, GameControllerBase*,
                                 const PackSummary& s) override {
    summary = s;
    // Same kind as MakeCongratulation; the log line tells a pack just finished from a restored
    // one.
    return Make("summary", "MakePackSummary");
  }
  bool MakeGame(AppHost*, GameControllerBase*, const GameRequest& request,
                KeptGame& out) override {
    log.Add("MakeGame");
    gameRequest = request;
    // Cleared first, so a refusal hands back no screens.
    out = KeptGame{};
    // The pair is refused as a whole under "game"; "preview" is not looked up in either set.
    if (refuse.count("game")) return false;
    RefPtr<FakeScreen> preview = MakeRef<FakeScreen>(log, "preview");
    RefPtr<FakeScreen> game = MakeRef<FakeScreen>(log, "game");
    if (loadFails.count("game")) game->loadResult = false;
    made["preview"] = preview;
    made["game"] = game;
    out.preview = preview;
    out.game = game;
    return true;
  }

  Log& log;
  // The names are those given to Make, such as "packs" or "grid", plus "game".
  std::set<std::string> refuse;     // kinds whose maker answers null
  std::set<std::string> loadFails;  // kinds whose LoadState answers false
  std::map<std::string, RefPtr<FakeScreen>> made;  // the last screen of each kind
  bool realGameMenu = false;        // the in-game menu is the game's own
  RefPtr<GameMenuScreen> gameMenu;  // the last one made then
  DifficultyChoice difficulty;      // what the difficulty screen finds
  // Overwritten by each maker that takes one, even with null or when the screen is then refused.
  RefPtr<GameState> returnState;    // the last return state handed over
  // Kept so that a test can invoke it as the message's button would.
  RefPtr<Action> firstAction;       // the message screen's first action
  RefPtr<Bitmap> introPicture;
  PictureResult overviewResult;
  std::u16string overviewText;
  RefPtr<Bitmap> overviewPicture;
  PackSummary summary;
  GameRequest gameRequest;
};

}  // namespace qel::testing
