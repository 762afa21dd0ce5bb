#include "langsel/language_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "base/utf.h"
#include "platform/os/device_profile.h"
#include "platform/os/registry.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using dialog::kIdCancel;
using dialog::kIdDone;
using dialog::kIdOk;
using dialog::ListDialog;
using dialog::ListDialogAnswer;

// The fixture starts every test on a German device with an empty folder; tests add files with Put
// and may change the language with Device.
class LanguageDialogTest : public ::testing::Test {
 protected:
  LanguageDialogTest() { Device(0x0407); }

  void Device(uint16_t language_id) {
    os::DeviceProfile profile;
    profile.ui_language_id = language_id;
    os::SetDeviceProfile(profile);
  }
  void Put(const std::string& name, const std::string& content) { folder_.Write(name, content); }
  // The closing separator matters to tests that call FillLanguageList directly, because only
  // OnInitDialog adds a missing one.
  std::u16string Folder() const { return Utf8ToUtf16(folder_.path().string() + "/"); }
  std::set<std::string> Names() const { return testing::FileNames(folder_.path()); }
  std::string Read(const std::string& name) const {
    return testing::ReadFile(folder_.path() / name);
  }
  // Opening the key, unlike creating it, leaves the registry as it was, so the check can't bring
  // about what it looks for.
  static bool KeyExists() {
    os::RegHandle key;
    return os::RegOpenKey(os::RegHandle::CurrentUser(), LanguageDialog::GetAppKey(), os::kKeyRead,
                          &key) == os::kRegOk;
  }
  // A dialog that records what it was shown and answers as told.
  LanguageDialog::DialogRunner Answer(int32_t command, int32_t selection, bool closed = false) {
    // The runner writes to the fixture through the captured pointer, so it must not outlive the
    // test; the answer's values are captured by copy.
    return [this, command, selection, closed](const ListDialog& d) {
      shown_ = d;
      ListDialogAnswer a;
      a.closed = closed;
      a.command = command;
      a.selection = selection;
      return a;
    };
  }
  LanguageDialog::DialogRunner NeverShown() {
    return [](const ListDialog&) {
      ADD_FAILURE() << "the dialog was shown";
      // Besides the recorded failure, the answer says closed, so Run returns before it deletes or
      // renames anything.
      return ListDialogAnswer{true, 0, -1};
    };
  }
  // Three files make entries 0 English, 1 German and 2 Russian, the indexes that the tests pass to
  // Answer.
  void PutThree() {
    Put("QelPuzzle.txt", "en|en\n");
    Put("QelPuzzle.txt.de", "en|de\nNew Game|Neues Spiel\n");
    Put("QelPuzzle.txt.ru", "en|ru\n");
  }

  testing::IsolatedUser user_;
  testing::TempDir folder_;
  // Empty until a runner from Answer is called, which lets a test tell "not shown" from "shown
  // with an empty list".
  std::optional<ListDialog> shown_;
};

TEST_F(LanguageDialogTest, OkOnAGermanDeviceKeepsTheGermanFile) {
  PutThree();
  LanguageDialog dialog;
  EXPECT_EQ(dialog.Run(Folder(), Answer(kIdOk, 1)), kIdOk);
  ASSERT_TRUE(shown_);
  EXPECT_EQ(shown_->items, (std::vector<std::u16string>{u"English", u"German", u"Russian"}));
  EXPECT_EQ(shown_->selection, 1);  // the device's language
  EXPECT_EQ(shown_->caption, u"Language");
  EXPECT_EQ(shown_->title, u"Qel Puzzle");
  EXPECT_EQ(dialog.codes(), (std::vector<std::u16string>{u"en", u"de", u"ru"}));
  EXPECT_EQ(dialog.deviceCode(), u"de");
  EXPECT_EQ(Names(), (std::set<std::string>{"QelPuzzle.txt"}));
  EXPECT_EQ(Read("QelPuzzle.txt"), "en|de\nNew Game|Neues Spiel\n");
  EXPECT_TRUE(KeyExists());
}

TEST_F(LanguageDialogTest, CancelOnEnglishDeletesTheVariantsAndMakesNoKey) {
  PutThree();
  LanguageDialog dialog;
  // Entry 0 is chosen, so the two variants are deleted and no rename takes place; Cancel only
  // keeps the key from being made.
  EXPECT_EQ(dialog.Run(Folder(), Answer(kIdCancel, 0)), kIdCancel);
  EXPECT_EQ(Names(), (std::set<std::string>{"QelPuzzle.txt"}));
  EXPECT_EQ(Read("QelPuzzle.txt"), "en|en\n");
  EXPECT_FALSE(KeyExists());
}

TEST_F(LanguageDialogTest, CancelStillAppliesTheSelection) {
  PutThree();
  LanguageDialog dialog;
  EXPECT_EQ(dialog.Run(Folder(), Answer(kIdCancel, 2)), kIdCancel);
  EXPECT_EQ(Names(), (std::set<std::string>{"QelPuzzle.txt"}));
  EXPECT_EQ(Read("QelPuzzle.txt"), "en|ru\n");
}

TEST_F(LanguageDialogTest, DoneIsTheExitCodeAndMakesTheKey) {
  PutThree();
  LanguageDialog dialog;
  EXPECT_EQ(dialog.Run(Folder(), Answer(kIdDone, 2)), kIdDone);
  EXPECT_EQ(Read("QelPuzzle.txt"), "en|ru\n");
  EXPECT_TRUE(KeyExists());
}

TEST_F(LanguageDialogTest, ASystemCloseChangesNothing) {
  PutThree();
  LanguageDialog dialog;
  // The answer carries selection 1, yet Run returns kExitSystemClose before it looks at command or
  // selection.
  EXPECT_EQ(dialog.Run(Folder(), Answer(0, 1, true)), 2);
  EXPECT_EQ(Names(), (std::set<std::string>{"QelPuzzle.txt", "QelPuzzle.txt.de", "QelPuzzle.txt.ru"}));
  EXPECT_FALSE(KeyExists());
}

TEST_F(LanguageDialogTest, OnlyThePlainFileShowsNothingAndDeletesNothing) {
  Put("QelPuzzle.txt", "en|en\n");
  LanguageDialog dialog;
  // One entry is below the two that Run needs to ask, so the command stays kIdOk: entry 0 is kept
  // and the key is still made.
  EXPECT_EQ(dialog.Run(Folder(), NeverShown()), kIdOk);
  EXPECT_EQ(Names(), (std::set<std::string>{"QelPuzzle.txt"}));
  EXPECT_TRUE(KeyExists());
}

TEST_F(LanguageDialogTest, NoLanguageFileAtAllIsAnEmptyListThatTouchesNothing) {
  Put("help_en.txt", "x");
  LanguageDialog dialog;
  // The search pattern matches nothing, so not even the English entry is added, and ApplySelection
  // returns at its check for an empty list.
  EXPECT_EQ(dialog.Run(Folder(), NeverShown()), kIdOk);
  EXPECT_TRUE(dialog.paths().empty());
  EXPECT_EQ(Names(), (std::set<std::string>{"help_en.txt"}));
  EXPECT_TRUE(KeyExists());
  // Both calls would fall back to entry 0, which an empty list doesn't have.
  dialog.ApplySelection(0);  // still nothing to index
  dialog.ApplySelection(-1);
  EXPECT_EQ(Names(), (std::set<std::string>{"help_en.txt"}));
}

TEST_F(LanguageDialogTest, AVariantWithoutThePlainFileTakesItsName) {
  Put("QelPuzzle.txt.de", "en|de\n");
  Put("QelPuzzle.txt.fr", "en|fr\n");
  LanguageDialog dialog;
  // English is listed as entry 0 although its file is absent, so French is entry 2. Deleting the
  // absent file has no effect, and the French file then moves to that path.
  EXPECT_EQ(dialog.Run(Folder(), Answer(kIdOk, 2)), kIdOk);
  EXPECT_EQ(shown_->items, (std::vector<std::u16string>{u"English", u"German", u"French"}));
  EXPECT_EQ(Names(), (std::set<std::string>{"QelPuzzle.txt"}));
  EXPECT_EQ(Read("QelPuzzle.txt"), "en|fr\n");
}

// A name is listed only when its third character from the end is a dot: "QelPuzzle.txt.xx" passes,
// while ".bak" has 'b' there and "txt~" has 'x'. The plain file has 't' there, so it isn't listed
// a second time beside entry 0.
TEST_F(LanguageDialogTest, UnknownCodesAreListedAsTheyStandAndOtherNamesAreLeftAlone) {
  Put("QelPuzzle.txt", "en|en\n");
  Put("QelPuzzle.txt.xx", "en|xx\n");
  Put("QelPuzzle.txt.bak", "old");       // no dot third from the end
  Put("QelPuzzle.txt~", "editor");
  fs::create_directories(folder_.path() / "QelPuzzle.txt.zz");  // a folder, no file
  Device(0x040C);  // French: no French file, so English is preselected
  LanguageDialog dialog;
  // Index -1 becomes entry 0, so the listed "xx" file is deleted, while names that never entered
  // the list can't be touched.
  EXPECT_EQ(dialog.Run(Folder(), Answer(kIdOk, -1)), kIdOk);  // no selection: entry 0
  EXPECT_EQ(shown_->items, (std::vector<std::u16string>{u"English", u"xx"}));
  EXPECT_EQ(shown_->selection, 0);
  EXPECT_EQ(Names(), (std::set<std::string>{"QelPuzzle.txt", "QelPuzzle.txt.bak", "QelPuzzle.txt~",
                                            "QelPuzzle.txt.zz"}));
  EXPECT_EQ(Read("QelPuzzle.txt"), "en|en\n");
}

TEST_F(LanguageDialogTest, TheDeviceCodeMatchesWithoutRegardToCase) {
  Put("QelPuzzle.txt", "en|en\n");
  // The code is kept as "RU"; both the match with the device's "ru" and the name lookup ignore
  // case.
  Put("QelPuzzle.txt.RU", "en|ru\n");
  Device(0x0419);
  LanguageDialog dialog;
  dialog.FillLanguageList(Folder());
  EXPECT_EQ(dialog.selection(), 1);
  EXPECT_EQ(dialog.names()[1], u"Russian");
}

TEST_F(LanguageDialogTest, AFolderWithoutItsSeparatorStillNamesTheFolder) {
  PutThree();
  std::u16string folder = Folder();
  // Without the separator that OnInitDialog adds, the file name would be glued to the folder's own
  // name and the search would look in its parent.
  folder.pop_back();
  LanguageDialog dialog;
  EXPECT_EQ(dialog.Run(folder, Answer(kIdOk, 2)), kIdOk);
  EXPECT_EQ(Names(), (std::set<std::string>{"QelPuzzle.txt"}));
  EXPECT_EQ(Read("QelPuzzle.txt"), "en|ru\n");
}

TEST_F(LanguageDialogTest, NoFolderMeansNoFiles) {
  LanguageDialog dialog;
  // FillLanguageList returns before searching, so the current folder isn't scanned in place of a
  // missing argument.
  EXPECT_EQ(dialog.Run(u"", NeverShown()), kIdOk);
  EXPECT_TRUE(dialog.paths().empty());
}

}  // namespace
}  // namespace qel
