/*
 * Measures shipped captions against the room their screens leave them and collects those that are
 * too wide. CheckCaptionsFit walks the fixed screen sizes; for each, CheckFolder mounts the
 * folder's archives, derives the rooms from skins and layout table, then loads one language after
 * another and passes its texts to a Checker. The device profile and the translator's current
 * language are shared state that the check overwrites, so CheckCaptionsFit puts the profile back
 * and loads English at the end. A misfit is a finding, not an error: only input that cannot be
 * read makes the result false.
 */
#include "packs/caption_fit.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "assetgen/studio.h"
#include "base/utf.h"
#include "game/congratulation_screen.h"
#include "game/game_menu_screen.h"
#include "gfx/bitmap.h"
#include "gfx/image_decode.h"
#include "gfx/text_renderer.h"
#include "gfx/translator.h"
#include "platform/os/device_profile.h"
#include "screens/custom_picture_screen.h"
#include "screens/difficulty_screen.h"
#include "screens/help_text.h"
#include "screens/main_menu_screen.h"
#include "screens/options_screen.h"
#include "storage/archive_set.h"
#include "storage/dir_file_system.h"
#include "storage/layout_table.h"
#include "ui/button.h"
#include "ui/message_screen.h"
#include "ui/option_widgets.h"

namespace qel::packs {

namespace {

// The texts by the ids the screens load them with.
constexpr uint32_t kAbout = 103, kHelp = 104, kMenu = 105, kCongratulations = 106,
                   kNewGame = 107, kOptions = 108, kExit = 109, kResume = 110, kBack = 111,
                   kOk = 126, kCancel = 127, kSelect = 128, kBlinking = 129, kVibration = 130,
                   kNext = 132, kClose = 133, kPreview = 135, kRandom = 137, kEasy = 138,
                   kMedium = 139, kHard = 140, kSelectDifficulty = 141, kWarning = 154,
                   kYes = 155, kNo = 156;

// Where a text goes, with the screens that put it there.
struct Site {
  const char* where;
  // Ids, not strings, because the same list is looked up again under each language.
  std::vector<uint32_t> texts;
};

// The bottom buttons: a caption centred on "Menu/left.jpg" or "Menu/right.jpg".
const Site kLeftButtons{"left bottom button (overview, pack completed, help, pickers, dialogs)",
                        {kMenu, kAbout, kBack, kSelect, kOk, kYes}};
// Each list joins the captions of several screens, since they share one skin and so one room. A
// caption added to a bottom button belongs in the list of its side.
const Site kRightButtons{"right bottom button (overview, pack completed, help, pickers, dialogs)",
                         {kNext, kClose, kMenu, kBack, kRandom, kCancel, kNo}};
// The preview's keys when its layout asks for the button bar.
const Site kPreviewLeft{"preview, left bottom button", {kMenu}};
const Site kPreviewRight{"preview, right bottom button", {kResume}};
// The in-game menu's and the difficulty screen's plates.
const Site kGameMenuPlates{"in-game menu, plate", {kResume, kNewGame, kOptions, kHelp, kExit}};
const Site kDifficultyPlates{"difficulty, plate", {kEasy, kMedium, kHard}};

std::string Narrow(const std::u16string& s) { return Utf16ToUtf8(s); }

// Serves one language on one screen size. The renderer and the misfit list are borrowed and must
// outlive it.
class Checker {
 public:
  Checker(std::string language, std::string screen, GdiTextRenderer& renderer,
          std::vector<CaptionMisfit>* misfits)
      : language_(std::move(language)), screen_(std::move(screen)), renderer_(renderer),
        misfits_(misfits) {}

  // The text's width in the flags, plus what else the row needs, against the room.
  void Fits(const char* where, const std::u16string& text, uint32_t flags, int32_t room,
            int32_t extra = 0) {
    // An empty text takes no room and is never a misfit.
    if (text.empty()) return;
    Size size{0, 0};
    // A text the renderer cannot measure is no text known to fit.
    const bool measured = renderer_.MeasureText(text.c_str(), -1, &size, flags);
    // The extra is left out when measuring fails, so the width stays exactly kUnmeasured, the
    // value DescribeMisfit compares with.
    const int32_t width = measured ? size.width + extra : kUnmeasured;
    // A text exactly as wide as its room fits. The failed measurement needs its own test, because
    // -1 would pass as narrower than the room.
    if (!measured || width > room) {
      misfits_->push_back(CaptionMisfit{language_, screen_, where, Narrow(text), width, room});
    }
  }
  void Fits(const Site& site, uint32_t flags, int32_t room) {
    // Reads from the language loaded last, so that load has to come before this call.
    for (const uint32_t id : site.texts) Fits(site.where, Translator::LoadString(id), flags, room);
  }

 private:
  std::string language_, screen_;
  GdiTextRenderer& renderer_;
  std::vector<CaptionMisfit>* misfits_;
};

int32_t WidthOf(FileSystem* files, std::u16string_view name) {
  const RefPtr<Bitmap> image = LoadImageFile(files, name, kLoadRgb565);
  // A skin that cannot be loaded counts as 0 wide, which CheckFolder turns into an error.
  return image ? image->Width() : 0;
}

bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Replaces whatever the vector held. An empty file is read successfully as no bytes.
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The language files a program folder ships: "QelPuzzle.txt" (English) and
// "QelPuzzle.txt.<code>".
std::vector<std::filesystem::path> LanguageFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // rfind from position 0 tests for a prefix. The dot is part of it, so "QelPuzzle.txt.nl" is
    // taken and "QelPuzzle.txt~" is not.
    if (name == "QelPuzzle.txt" || name.rfind("QelPuzzle.txt.", 0) == 0) files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting gives the misfits a stable order, with the plain
  // English name ahead of the longer ones.
  std::sort(files.begin(), files.end());
  return files;
}

// Leaves the device profile set to this screen on every path past the layout table, and the last
// language loaded; the caller restores both. Misfits found before an error stay in the list.
bool CheckFolder(const std::filesystem::path& folder, Size screen,
                 std::vector<CaptionMisfit>* misfits, std::string* error) {
  const std::string name = std::to_string(screen.width) + "x" + std::to_string(screen.height);
  RefPtr<DirFileSystem> native = CreateNativeFileSystem();
  RefPtr<FileSystem> resources =
      native ? MountLayoutArchives(*native, Utf8ToUtf16((folder / "Puzzle").string())) : nullptr;
  RefPtr<Stream> repository;
  // A failed mount leaves `resources` null and so `repository` too, which lets the one test below
  // catch every failed step.
  if (resources) resources->Open(repository, FileOpenRequest{u"repository.txt", kOpenExisting, kAccessRead});
  LayoutTable layout;
  std::u16string layout_error;
  if (!repository || !layout.Load(repository.get(), screen, layout_error)) {
    *error = "no layout table in " + folder.string();
    return false;
  }
  FileSystem* files = resources.get();

  // The system font follows the screen, so the renderer is made after the
  // device is.
  os::DeviceProfile device = os::Device();
  device.screen_width = screen.width;
  device.screen_height = screen.height;
  os::SetDeviceProfile(device);
  RefPtr<GdiTextRenderer> renderer = MakeRef<GdiTextRenderer>(nullptr);

  // The bottom buttons and the menus' plates: a caption stays on the
  // plate's face, inside its margin and rim. The bottom buttons and the main
  // menu draw the pressed caption one pixel further right.
  const int32_t inset = 2 * assetgen::PlateCaptionInset(assetgen::ScreenSize{screen.width, screen.height});
  // At a factor of 1 the inset is 2 * 7 = 14, so an 80 pixel skin leaves 80 - 14 - 1 = 65 for the
  // caption. The plates below do without the last pixel, as their captions do not shift.
  const int32_t left_skin = WidthOf(files, u"Menu/left.jpg") - inset - 1;
  const int32_t right_skin = WidthOf(files, u"Menu/right.jpg") - inset - 1;
  const int32_t plate = WidthOf(files, u"Menu/button_down.jpg") - inset;
  const int32_t dialog = WidthOf(files, u"Menu/custom_menu.jpg");
  const int32_t box = WidthOf(files, u"Menu/cbox_off.jpg");
  // The first three already have the inset taken off, so a missing skin makes them negative, and
  // one too narrow for any caption is refused as well. The other two are plain widths, where 0
  // means not loaded.
  if (left_skin <= 0 || right_skin <= 0 || plate <= 0 || dialog == 0 || box == 0) {
    *error = "skins missing in " + folder.string();
    return false;
  }
  const Rect dialog_title = layout.GetRect("opt_caption");
  const Rect help_title = layout.GetRect("hlp_title");
  // An option row's frame spans the dialog less the margins; the label
  // follows the box, its offsets and the gap.
  const int32_t row = dialog - 2 * layout.GetInt("opt_left");
  // With a box of 16, an offset of 3 and a gap of 4 this is 16 + 6 + 4 = 26, so a row of 180
  // leaves the label 154.
  const int32_t row_extra = box + 2 * layout.GetPoint("combo_offset").x + layout.GetInt("combo_gap");
  // The soft keys: half the screen less half the gap; the outlined caption
  // needs two pixels on either side.
  const int32_t softkey = ((screen.width - (screen.width >> 4)) >> 1) - 4;

  for (const std::filesystem::path& file : LanguageFiles(folder)) {
    std::vector<uint8_t> bytes;
    // Loading replaces the translator's texts, so it has to precede the Checker, whose language
    // label is itself a text of the file (101).
    if (!ReadFile(file, &bytes) || !Translator::LoadLanguageBytes(bytes.data(), bytes.size())) {
      *error = "cannot load " + file.string();
      return false;
    }
    Checker check(Narrow(Translator::LoadString(101)), name, *renderer, misfits);
    check.Fits(kLeftButtons, kBottomButtonTextFlags, left_skin);
    check.Fits(kRightButtons, kBottomButtonTextFlags, right_skin);
    // The layout picks one of two looks for the preview's keys, and only that one is checked.
    if (layout.GetInt("prv_std_btn") != 0) {
      check.Fits(kPreviewLeft, kBottomButtonTextFlags, left_skin);
      check.Fits(kPreviewRight, kBottomButtonTextFlags, right_skin);
    } else {
      check.Fits(Site{"preview, soft key", {kMenu, kResume}}, kSoftkeyTextFlags, softkey);
    }
    check.Fits(kGameMenuPlates, GameMenuScreen::kCaptionFlags, plate);
    check.Fits(kDifficultyPlates, DifficultyScreen::kChoiceTextFlags, plate);
    for (int i = 0; i < 5; ++i) {
      static constexpr uint32_t kMainItems[] = {kNewGame, kOptions, kHelp, kAbout, kExit};
      // Each main menu button has a rectangle of its own, so the room comes from the layout table.
      // The order of kMainItems has to match mm_btn1 to mm_btn5.
      const Rect r = layout.GetRect("mm_btn" + std::to_string(i + 1));
      check.Fits("main menu, plate", Translator::LoadString(kMainItems[i]),
                 MainMenuScreen::kCaptionFlags, r.right - r.left - inset - 1);
    }
    // The dialogs' title band.
    const int32_t band = dialog_title.right - dialog_title.left;
    check.Fits("options, title", Translator::LoadString(kOptions), OptionsScreen::kCaptionFlags, band);
    check.Fits("difficulty, title", Translator::LoadString(kSelectDifficulty),
               DifficultyScreen::kCaptionFlags, band);
    check.Fits("own picture, title", Translator::LoadString(kPreview),
               CustomImageScreen::kCaptionFlags, band);
    check.Fits("message, title", Translator::LoadString(kWarning), MessageScreen::kCaptionFlags, band);
    for (const uint32_t id : {kBlinking, kVibration}) {
      // The row's fixed parts are added to the label, so a misfit reports the width of the whole
      // row, not of the text alone.
      check.Fits("options, row", Translator::LoadString(id), CheckRow::kLabelFlags, row, row_extra);
    }
    check.Fits("pack completed, title", Translator::LoadString(kCongratulations),
               CongratulationScreen::kTitleFlags, screen.width);
    HelpTopicList topics;
    // The help is read anew for each language, and one without it ends the folder's check with an
    // error.
    if (!LoadHelpText(files, 0, 0, topics)) {
      *error = "no help file for " + Narrow(Translator::LoadString(101)) + " in " + folder.string();
      return false;
    }
    for (const RefPtr<HelpTopic>& topic : topics) {
      // Topic titles come from the help file as text and have no id, hence the overload that takes
      // a string.
      check.Fits("help, title", topic->title, HelpTopic::kTitleFlags, help_title.right - help_title.left);
    }
  }
  return true;
}

}  // namespace

std::string DescribeMisfit(const CaptionMisfit& m) {
  const std::string head = m.language + " " + m.screen + " " + m.where + ": \"" + m.text + "\" ";
  // Here the width is only a marker, so no numbers are printed.
  if (m.width == kUnmeasured) return head + "cannot be measured";
  return head + "is " + std::to_string(m.width) + " px wide, the room is " + std::to_string(m.room) +
         " px";
}

bool CheckCaptionsFit(const std::filesystem::path& programs, std::vector<CaptionMisfit>* misfits,
                      std::string* error) {
  static constexpr Size kSizes[] = {{240, 240}, {240, 320}, {240, 400},
                                    {320, 320}, {480, 640}, {480, 800}};
  // Copied before the first folder changes the profile.
  const os::DeviceProfile device = os::Device();
  bool ok = true;
  for (const Size size : kSizes) {
    const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
    if (!CheckFolder(programs / name, size, misfits, error)) {
      ok = false;
      // Leaves the loop rather than the function, so the restoring steps below run after a failure
      // too.
      break;
    }
  }
  os::SetDeviceProfile(device);
  // The program's texts are English again.
  static constexpr uint8_t kEnglish[] = {'e', 'n', '|', 'e', 'n', '\n'};
  // The array has no terminating zero, so sizeof is exactly the six bytes of the line.
  Translator::LoadLanguageBytes(kEnglish, sizeof kEnglish);
  return ok;
}

}  // namespace qel::packs
