/*
 * Picks up to three piece masks for a picture of the player's own and lets the player choose one
 * by pen or key. FindChoices has to run before Init, because it fills choices, choiceCount and
 * path, and Init lays out one button for each choice found. Init paints the caption and the
 * buttons' normal look into the background, so Draw adds just the pressed and selected looks and
 * the soft keys. Pen and key input end in StartChoice, RandomChoice or Back, which hand over to
 * the controller; a game that fails to start leads to Back as well.
 */
#include "screens/difficulty_screen.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "app/app_host.h"
#include "app/game_controller_base.h"
#include "game/board.h"
#include "game/game_state.h"
#include "game/pack.h"
#include "gfx/font_factory.h"
#include "gfx/image_decode.h"
#include "gfx/image_source.h"
#include "gfx/surface.h"
#include "gfx/text_renderer.h"
#include "gfx/translator.h"
#include "storage/field_codec.h"
#include "storage/stream.h"
#include "ui/transitions.h"

namespace qel {
namespace {

constexpr int32_t kKeySoftLeft = 112;
constexpr int32_t kKeySoftRight = 113;

constexpr uint32_t kTextBack = 111;
constexpr uint32_t kTextRandom = 137;
constexpr uint32_t kTextFirstLevel = 138;  // "Easy", "Medium", "Hard" by position
constexpr uint32_t kTextCaption = 141;

constexpr uint32_t kFlagSmallPictures = 1u << 0;
constexpr uint32_t kFlagKeptBack = 1u << 1;

// Indexed by the choice's number in Init, so it needs a name for each of the kMaxChoices places.
constexpr const char* kChoicePositions[DifficultyScreen::kMaxChoices] = {"diff_pos1", "diff_pos2",
                                                                        "diff_pos3"};

using CandidateKey = std::pair<std::u16string, std::u16string>;  // pack id, mask path
using CandidateMap = std::map<CandidateKey, MaskCandidate>;

Rect Whole(const Bitmap& bitmap) { return Rect{0, 0, bitmap.Width(), bitmap.Height()}; }

// The skin through its alpha (opaque without one) at the point.
void DrawSkin(Surface& surface, const RefPtr<Bitmap>& skin, const RefPtr<Bitmap>& alpha,
              Point at) {
  if (!skin) return;
  if (alpha) {
    surface.BlitMasked(*skin, *alpha, at, Whole(*skin));
  } else {
    surface.Blit(*skin, at, Whole(*skin));
  }
}

// Needs both image and mask, whereas DrawSkin falls back to an opaque copy. A caption that could
// not be rendered therefore leaves the button without text and does no other harm.
void DrawSprite(Surface& surface, const MaskedImage& sprite, Point at) {
  if (sprite.image && sprite.mask) {
    surface.BlitMasked(*sprite.image, *sprite.mask, at, Whole(*sprite.image));
  }
}

// A look of a choice button: the background under the button, the skin and
// the caption, in a bitmap of the skin's size.
RefPtr<Bitmap> MakeLook(const Bitmap& background, Point at, Size s, const RefPtr<Bitmap>& skin,
                        const RefPtr<Bitmap>& alpha, const MaskedImage& caption,
                        Point caption_at) {
  if (!skin) return nullptr;
  RefPtr<Bitmap> look = NewBitmap(skin->GetSize(), PixelFormat::kRgb565);
  if (!look) return nullptr;
  RefPtr<Surface> surface = look->CreateSurface();
  if (!surface) return nullptr;
  // The background goes in first, so that where the skin's alpha lets it through, the look shows
  // what lies under the button on the screen.
  surface->Blit(background, Point{0, 0}, Rect{at.x, at.y, at.x + s.width, at.y + s.height});
  DrawSkin(*surface, skin, alpha, Point{0, 0});
  DrawSprite(*surface, caption, caption_at);
  return look;
}

// The first candidate, in map order, that the test prefers over the one held.
template <typename Better>
const MaskCandidate* Pick(const std::vector<const MaskCandidate*>& list, Better better) {
  const MaskCandidate* best = nullptr;
  for (const MaskCandidate* c : list) {
    // With a strict comparison a tie keeps the earlier candidate: for 48, 192, 192 the hardest is
    // the second one, not the third.
    if (!best || better(*c, *best)) best = c;
  }
  return best;
}

}  // namespace

int64_t AspectOf(int64_t width, int64_t height) {
  const int64_t shorter = std::min(width, height);
  if (shorter <= 0) return 0;
  // Shifted in 64 bits, so that a full int32 side does not overflow. The division rounds down: 640
  // x 480 gives 655360 / 480 = 1365.
  return (std::max(width, height) << 10) / shorter;
}

DifficultyScreen::DifficultyScreen(AppHost* host, GameControllerBase* controller,
                                   RefPtr<GameState> return_state)
    : host(host), controller(controller), returnState(std::move(return_state)) {}

DifficultyScreen::~DifficultyScreen() = default;

// ---- The choice ----

int32_t DifficultyScreen::FindChoices(const std::u16string& picture_path, Size size) {
  // Stored before any check, because StartChoice and SaveState use it later. The count is cleared
  // with it, so a search that fails leaves no choices from an earlier one.
  path = picture_path;
  choiceCount = 0;
  if (!controller) return kPictureNotFound;
  int64_t w = size.width;
  int64_t h = size.height;
  // One 0 side is enough to make the size unknown; both sides are then taken from the picture
  // file, and the other side passed in is ignored.
  if (w == 0 || h == 0) {
    RefPtr<FileSystem> native = controller->GetNativeFileSystem();
    RefPtr<ImageSource> source = LoadCustomPicture(native.get(), picture_path);
    if (!source) return kPictureNotFound;
    const Size native_size = source->NativeSize();
    w = native_size.width;
    h = native_size.height;
  }
  // Also turns away a picture that reports an empty side, so the proportions below are computed
  // from sides of at least 200.
  if (w < kMinimumSide || h < kMinimumSide) return kPictureTooSmall;

  // Each mask file of each pack once, however many pictures use it.
  CandidateMap candidates;
  for (const RefPtr<Pack>& pack : controller->GetPackList()) {
    if (!pack) continue;
    for (const PictureRecord& record : pack->pictures) {
      MaskCandidate candidate;
      candidate.packId = pack->id;
      candidate.maskPath = record.maskPath;
      candidate.archive = pack->archive;
      // The first record with a key wins and later ones change nothing. The pack id is part of the
      // key, so equal mask names in two packs stay two candidates. The map's order, pack id and
      // then mask path, later settles ties between equal piece counts.
      candidates.try_emplace(CandidateKey{pack->id, record.maskPath}, std::move(candidate));
    }
  }

  const int64_t picture_aspect = AspectOf(w, h);
  bool matched = false;
  // Reduces the map to the usable masks. `matched` remembers that some mask had the right
  // proportions even if it is then dropped for its width or its flag, which separates kNoMask from
  // kBadAspect.
  for (auto it = candidates.begin(); it != candidates.end();) {
    MaskCandidate& c = it->second;
    bool keep = false;
    RefPtr<Stream> stream;
    if (c.archive) OpenForReading(*c.archive, stream, c.maskPath);
    Size mask_size{0, 0};
    uint32_t flags = 0;
    // A mask without a side or without pieces can make no game, and its
    // proportions no sense.
    if (stream && PeekMaskHeader(std::move(stream), &mask_size, &c.pieces, &flags) &&
        mask_size.width > 0 && mask_size.height > 0 && c.pieces > 0) {
      c.width = mask_size.width;
      c.height = mask_size.height;
      c.smallPictures = (flags & kFlagSmallPictures) != 0;
      c.keptBack = (flags & kFlagKeptBack) != 0;
      const int64_t mask_aspect = AspectOf(c.width, c.height);
      // A 640 x 480 picture has 1365 and so accepts 1285 to 1445: a 320 x 240 mask fits with 1365,
      // a 480 x 320 one fails with 1536.
      if (std::abs(picture_aspect - mask_aspect) <= kAspectTolerance) {
        matched = true;
        // Widths as stored, whatever the orientation.
        const int64_t k = c.smallPictures ? 10 : 5;
        // The fractions 4/5 and 2/5 in whole numbers, the limit itself excluded. A picture 400
        // wide gives 5 * 400 = 2000: a 499 wide mask passes (1996), a 500 wide one does not
        // (2000). With the small-picture flag, 10 * 400 = 4000 allows masks up to 999 wide.
        keep = k * w > 4 * int64_t{c.width} && !c.keptBack;
      }
    }
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
    it = keep ? std::next(it) : candidates.erase(it);
  }
  // Has to come before the test for an empty map: when no proportions match, the map is empty too
  // and the answer would be kNoMask.
  if (!matched) return kBadAspect;
  if (candidates.empty()) return kNoMask;

  std::vector<const MaskCandidate*> list;
  // These pointers lead into the map's nodes, so the map must not lose entries from here on.
  for (const auto& [key, candidate] : candidates) list.push_back(&candidate);
  std::vector<const MaskCandidate*> picked;
  if (list.size() == 1) {
    picked = {list[0]};
  } else if (list.size() == 2) {
    // Equal counts: the first is Easy.
    if (list[1]->pieces < list[0]->pieces) {
      picked = {list[1], list[0]};
    } else {
      picked = {list[0], list[1]};
    }
  } else {
    const MaskCandidate* easy =
        Pick(list, [](const MaskCandidate& a, const MaskCandidate& b) { return a.pieces < b.pieces; });
    const MaskCandidate* hard =
        Pick(list, [](const MaskCandidate& a, const MaskCandidate& b) { return a.pieces > b.pieces; });
    // The middle of the range, not of the list: 10, 40, 61 and 100 give 55, and 61 (6 away) beats
    // 40 (15 away).
    const int64_t mid = (int64_t{easy->pieces} + hard->pieces) >> 1;
    const MaskCandidate* medium = Pick(list, [mid](const MaskCandidate& a, const MaskCandidate& b) {
      return std::abs(int64_t{a.pieces} - mid) < std::abs(int64_t{b.pieces} - mid);
    });
    // Compares the candidates themselves, not their counts. With 60, 60, 60 each pick is the first
    // candidate and one choice is left. With 48, 48, 192 the middle is 120, all three are 72 away,
    // and Medium falls on the first, which is Easy already, so two choices are left.
    if (easy == medium && medium == hard) {
      picked = {medium};
    } else if (easy == medium || medium == hard) {
      picked = {easy, hard};
    } else {
      picked = {easy, medium, hard};
    }
  }
  for (const MaskCandidate* c : picked) {
    // At most three were picked, so the array holds them. The strings are copied because the
    // candidates end with this function.
    choices[choiceCount++] = MaskChoice{c->packId, c->maskPath};
  }
  return choiceCount == 1 ? kOneChoice : kSeveralChoices;
}

// ---- The picture ----

bool DifficultyScreen::Init() {
  if (!controller) return false;
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  FileSystem* files = resources.get();
  const LayoutTable& layout = controller->layout;
  background = LoadImageFile(files, u"Menu/custom_menu.jpg", kLoadDithered);
  if (!background) return false;
  RefPtr<Surface> canvas = background->CreateSurface();
  if (!canvas) return false;
  FontFactory* fonts = controller->GetFontFactory();

  // Without fonts the screen still opens, but with no soft keys, captions or title.
  if (fonts) {
    MakeBottomButtons(buttons[kBack], buttons[kRandom], Translator::LoadString(kTextBack),
                      Translator::LoadString(kTextRandom),
                      LoadImageFile(files, u"Menu/left.jpg", kLoadRgb565),
                      LoadImageFile(files, u"Menu/right.jpg", kLoadRgb565), *fonts,
                      kButtonColour1, kButtonColour2, background);
  }

  const RefPtr<Bitmap> down = LoadImageFile(files, u"Menu/button_down.jpg", kLoadDithered);
  const RefPtr<Bitmap> normal = LoadImageFile(files, u"Menu/button_normal.jpg", kLoadDithered);
  const RefPtr<Bitmap> select = LoadImageFile(files, u"Menu/button_select.jpg", kLoadDithered);
  const RefPtr<Bitmap> down_alpha = LoadImageFile(files, u"Menu/button_down_mask.jpg", kLoad8Bit);
  const RefPtr<Bitmap> normal_alpha =
      LoadImageFile(files, u"Menu/button_normal_mask.jpg", kLoad8Bit);
  const RefPtr<Bitmap> select_alpha =
      LoadImageFile(files, u"Menu/button_select_mask.jpg", kLoad8Bit);
  // The pressed skin gives the size every look is measured by.
  const Bitmap* measure = down ? down.get() : normal ? normal.get() : select.get();
  const Size s = measure ? measure->GetSize() : Size{0, 0};
  GdiTextRenderer* renderer = fonts ? fonts->renderer() : host ? host->GetTextRenderer() : nullptr;
  const int32_t text_offset = renderer ? renderer->TextOffset(TextBold) / 2 : 0;

  for (uint32_t i = 0; i < choiceCount; ++i) {
    Button& button = buttons[kFirstChoice + i];
    const Point at = layout.GetPoint(kChoicePositions[i]);
    // Starts from an empty button, so a second Init keeps no old looks. Places beyond choiceCount
    // are not touched here.
    button = Button{};
    button.x = at.x;
    button.y = at.y;
    MaskedImage caption;
    if (fonts) {
      // The caption goes by position, not by difficulty: with two choices the second reads
      // "Medium" even though it is the mask with more pieces.
      caption = fonts->RenderTextSprite(Translator::LoadString(kTextFirstLevel + i),
                                        kButtonColour1, kButtonColour2, kChoiceTextFlags);
    }
    // Relative to the skin's corner, as the looks need it; drawing on the canvas adds the button's
    // position.
    const Point caption_at =
        caption.image ? Point{s.width / 2 - (caption.image->Width() >> 1),
                              s.height / 2 - (caption.image->Height() >> 1) + text_offset}
                      : Point{0, 0};
    // Both looks copy the background and have to be made before the normal skin is painted on it
    // at the same place. Otherwise the normal skin and its caption would show through the
    // transparent parts of the other skins.
    button.pressed.image = MakeLook(*background, at, s, down, down_alpha, caption, caption_at);
    button.selected.image = MakeLook(*background, at, s, select, select_alpha, caption, caption_at);
    // The normal look is part of the background; the button draws nothing then.
    DrawSkin(*canvas, normal, normal_alpha, at);
    DrawSprite(*canvas, caption, Point{at.x + caption_at.x, at.y + caption_at.y});
  }
  if (choiceCount > 0) buttons[kFirstChoice].state = kButtonSelected;
  ResetFocus();

  if (fonts) {
    const MaskedImage title = fonts->RenderTextSprite(Translator::LoadString(kTextCaption),
                                                      kCaptionColour1, kCaptionColour2,
                                                      kCaptionFlags);
    if (title.image && title.mask) {
      const Rect& box = layout.GetRect("opt_caption");
      // Centred in the box; a title larger than the box sticks out evenly on both sides.
      const Point at{box.left + ((box.right - box.left - title.image->Width()) >> 1),
                     box.top + ((box.bottom - box.top - title.image->Height()) >> 1)};
      DrawSprite(*canvas, title, at);
    }
  }
  return true;
}

// ---- Actions ----

void DifficultyScreen::StartChoice(uint32_t choice) {
  if (!controller || choice >= choiceCount) return;
  // The controller may replace this screen during the call and drop the last outside reference,
  // yet Back still needs the members afterwards.
  RefPtr<DifficultyScreen> self(this);
  const MaskChoice chosen = choices[choice];
  // A failed start is answered by returning to the pack choice, with no message from here.
  if (!controller->StartCustomGame(chosen.packId, chosen.maskPath, path)) Back();
}

void DifficultyScreen::RandomChoice() {
  // Guards the remainder below against a division by zero.
  if (choiceCount == 0) {
    Back();
    return;
  }
  StartChoice(static_cast<uint32_t>(std::rand()) % choiceCount);
}

void DifficultyScreen::Back() {
  if (!controller) return;
  RefPtr<DifficultyScreen> self(this);
  controller->ShowSelectPack(u"", returnState);
}

int32_t* DifficultyScreen::ItemState(int32_t index) {
  // List indices count the choices alone, while the array starts with Back and Random, hence the
  // offset of kFirstChoice.
  if (index < 0 || static_cast<uint32_t>(index) >= choiceCount) return nullptr;
  return &buttons[kFirstChoice + index].state;
}

void DifficultyScreen::OnItemSelected(int32_t index) {
  // Keeps negative indices from turning into large unsigned ones; StartChoice itself rejects an
  // index at or above choiceCount.
  if (index >= 0 && static_cast<uint32_t>(index) < kMaxChoices) {
    StartChoice(static_cast<uint32_t>(index));
  }
}

// ---- Input ----

int32_t DifficultyScreen::HitTest(Point point) const {
  // Starts at the last button in use: three choices give 4 down to 0, no choices give the two soft
  // keys alone.
  for (int32_t i = static_cast<int32_t>(choiceCount) + 1; i >= 0; --i) {
    if (buttons[i].Contains(point)) return i;
  }
  return kNone;
}

void DifficultyScreen::OnPenDown(int32_t x, int32_t y) {
  const int32_t hit = HitTest(Point{x, y});
  if (hit == kNone) return;
  pressedButton = hit;
  // The soft keys are not part of the selection list, so their state is set directly. A choice
  // first gets the focus, because PressFocused works on whichever item has it.
  if (hit == kBack || hit == kRandom) {
    buttons[hit].state = kButtonPressed;
  } else {
    FocusAt(hit - kFirstChoice);
    PressFocused();
  }
  if (host) host->InvalidateAll();
}

void DifficultyScreen::OnPenUp(int32_t x, int32_t y) {
  if (pressedButton == kNone) return;
  RefPtr<DifficultyScreen> self(this);
  const int32_t pressed = pressedButton;
  // Cleared before anything is started, since the actions below can take this screen away.
  pressedButton = kNone;
  // A release counts only over the button that took the press; sliding onto another one starts
  // neither.
  const bool on_it = HitTest(Point{x, y}) == pressed;
  if (pressed == kBack || pressed == kRandom) {
    if (on_it) {
      // It keeps its pressed look for the fade to the next screen.
      if (pressed == kBack) {
        Back();
      } else {
        RandomChoice();
      }
      return;
    }
    buttons[pressed].state = kButtonNormal;
  } else {
    // Off the pressed choice: only the press is cancelled.
    ReleaseAt(on_it ? pressed - kFirstChoice : kNone);
  }
  if (host) host->InvalidateAll();
}

void DifficultyScreen::OnKeyDown(int32_t key) {
  // Going down only changes the look of a soft key; its action waits for the key to come up.
  if (key == kKeySoftLeft) {
    buttons[kBack].state = kButtonPressed;
  } else if (key == kKeySoftRight) {
    buttons[kRandom].state = kButtonPressed;
  }
  MenuScreen::OnKeyDown(*this, host, key);
}

void DifficultyScreen::OnKeyUp(int32_t key) {
  // Menu handling can end in OnItemSelected and so in a change of screen, which is why the
  // reference covers the whole function. The soft keys return early and do not reach that
  // handling.
  RefPtr<DifficultyScreen> self(this);
  switch (key) {
    case kKeySoftLeft:
      Back();
      return;
    case kKeySoftRight:
      RandomChoice();
      return;
    default:
      break;
  }
  MenuScreen::OnKeyUp(*this, host, key);
}

// ---- Drawing ----

void DifficultyScreen::Draw(Surface& surface) {
  if (background) DrawBitmap(surface, *background, Point{0, 0});
  for (const Button& button : buttons) DrawButton(button, surface);
}

void DifficultyScreen::MakeExitTransition(RefPtr<Transition>& out, Screen* next) {
  if (!background) return;
  // Draws the buttons, in their present state, into the screen's own background, so that the fade
  // shows the pressed button. The change stays, so this suits a screen that is being left. Without
  // a background `out` is left as it was.
  if (RefPtr<Surface> surface = background->CreateSurface()) {
    for (const Button& button : buttons) DrawButton(button, *surface);
  }
  out = MakeRef<ImageFadeTransition>(background, kExitPeriodMs, kExitRate);
}

// ---- State ----

bool DifficultyScreen::SaveState(std::vector<uint8_t>& state) {
  // LoadState reads in this same order. The choices are not stored, so a loaded screen has a path
  // but no choices until FindChoices runs again.
  AppendString(state, path);
  AppendReturnState(returnState.get(), state);
  return true;
}

bool DifficultyScreen::LoadState(const std::vector<uint8_t>& state, size_t& cursor) {
  // Read as written. The controller itself never loads this screen back: it
  // reads the path and makes the choice afresh.
  uint32_t at = static_cast<uint32_t>(std::min<size_t>(cursor, state.size()));
  ReadString(state, at, path);
  // ReadString moves a 32-bit position and ReadReturnState a size_t one, so the position is
  // carried over before the caller's cursor is set.
  size_t position = at;
  returnState = ReadReturnState(state, position);
  cursor = position;
  return true;
}

}  // namespace qel
