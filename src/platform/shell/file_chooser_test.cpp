/*
 * Drives the chooser from its smallest parts up to the whole chain: patterns, the scripted answer,
 * the desktop dialog, the plain dialog and the step from one to the other. The desktop dialog is
 * played by a shell script that the fixture puts on PATH, so its exit code and output can be set
 * per case. The plain dialog reads and writes memory streams over real files in a temporary
 * folder. The environment is the state these tests share with the chooser, and ScopedEnv objects
 * hold it in place for as long as they live.
 */
#include "platform/shell/file_chooser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "base/utf.h"
#include "testing/temp_dir.h"

namespace qel::shell {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// It has no *.txt, so the plain dialog's list must leave notes.txt out.
const FileFilter kPictures{u"Image Files", {u"*.jpg", u"*.jpeg", u"*.png"}};

TEST(FileChooserTest, PatternsAreSplitAndMatchedWithoutCase) {
  // The doubled ';' and the closing one both leave an empty piece, and neither may become a
  // pattern.
  EXPECT_EQ(SplitPatterns(u"*.jpg;*.jpeg;;*.bmp;"),
            (std::vector<std::u16string>{u"*.jpg", u"*.jpeg", u"*.bmp"}));
  EXPECT_TRUE(SplitPatterns(u"").empty());
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool match;
  };
  // '*' may take an empty run, so ".jpg" matches, but '?' must use up one unit, so "a?c*" refuses
  // "ac". "*a*a*a*" on "banana" needs all three of its a's.
  for (const Case& c : {Case{u"*.jpg", u"cat.jpg", true}, Case{u"*.jpg", u"CAT.JPG", true},
                        Case{u"*.jpg", u"cat.jpeg", false}, Case{u"*.jpg", u".jpg", true},
                        Case{u"*.jpg", u"cat.jpg.txt", false}, Case{u"a?c*", u"abcdef", true},
                        Case{u"a?c*", u"ac", false}, Case{u"*a*a*a*", u"banana", true},
                        Case{u"*", u"", true}, Case{u"x", u"", false}}) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.match)
        << Utf16ToUtf8(c.pattern) << " " << Utf16ToUtf8(c.name);
  }
}

TEST(FileChooserTest, TheScriptedAnswerComesFirst) {
  std::u16string path = u"untouched";
  {
    // The null value clears the variable, so one set for the test run itself cannot change the
    // result.
    ScopedEnv unset(kChooserAnswerVariable, nullptr);
    EXPECT_FALSE(ScriptedAnswer(&path));
  }
  // Both "cancel" and the empty value count as answers: the call returns true and overwrites the
  // old path with an empty one.
  for (const auto& [value, expected] : {std::pair{"cancel", u""}, std::pair{"", u""},
                                        std::pair{"/pics/Ünïcode cat.jpg", u"/pics/Ünïcode cat.jpg"}}) {
    ScopedEnv answer(kChooserAnswerVariable, value);
    ASSERT_TRUE(ScriptedAnswer(&path));
    EXPECT_EQ(path, expected);
    // An empty scripted answer must end the choice too, not hand over to a dialog.
    EXPECT_EQ(ShowPictureDialog(nullptr, u"Select Image", u"/pics"), expected);
  }
}

TEST(FileChooserTest, TheDesktopDialogGetsEachPartAsOneArgument) {
  // The title keeps its shell characters as they are. The folder gets '/' separators and a closing
  // '/', and every pattern letter becomes a pair, so *.PNG turns into *.[pP][nN][gG].
  const std::vector<std::u16string> args =
      DesktopDialogArguments(FileFilter{u"Image Files", {u"*.jpg", u"*.PNG"}},
                             u"Select; rm -rf $HOME", u"\\My Pictures\\2024");
  EXPECT_EQ(args, (std::vector<std::u16string>{
                      u"--file-selection", u"--title=Select; rm -rf $HOME",
                      u"--filename=/My Pictures/2024/",
                      u"--file-filter=Image Files | *.[jJ][pP][gG] *.[pP][nN][gG]"}));
  // No folder, no patterns: those arguments are left out.
  EXPECT_EQ(DesktopDialogArguments(FileFilter{}, u"T", u""),
            (std::vector<std::u16string>{u"--file-selection", u"--title=T"}));
}

// A stand-in for the desktop dialog on a path of its own: it records its
// arguments, prints what FAKE_CHOOSER_OUT holds and ends with
// FAKE_CHOOSER_CODE.
class DesktopDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path program = dir.Write(
        "bin/zenity",
        "#!/bin/sh\n"
        "printf '%s\\n' \"$@\" > \"$FAKE_CHOOSER_LOG\"\n"
        "printf '%s' \"$FAKE_CHOOSER_OUT\"\n"
        "exit \"$FAKE_CHOOSER_CODE\"\n");
    ::chmod(program.c_str(), 0755);
    // PATH holds the script's folder alone, so an installed zenity cannot be found. The script
    // still runs, because it names /bin/sh in full.
    path_.emplace("PATH", (dir.path() / "bin").c_str());
    log_.emplace("FAKE_CHOOSER_LOG", (dir.path() / "args").c_str());
    display_.emplace("DISPLAY", ":99");
    // With this one cleared, DISPLAY alone decides whether there is a display.
    wayland_.emplace("WAYLAND_DISPLAY", nullptr);
  }

  // Must be called before the dialog runs, as the script reads both variables. It adds no newline
  // to the output, so a case that wants one brings it.
  void Answer(const char* out, const char* code) {
    out_.reset();
    code_.reset();
    out_.emplace("FAKE_CHOOSER_OUT", out);
    code_.emplace("FAKE_CHOOSER_CODE", code);
  }

  // The script rewrites its log on each start, so this shows the latest run. An empty result means
  // that it was not started.
  std::string Arguments() {
    return testing::ReadFile(dir.path() / "args");
  }

  TempDir dir;
  // Declared after dir and so destroyed before it: the variables that name the folder go first.
  std::optional<ScopedEnv> path_, log_, display_, wayland_, out_, code_;
};

TEST_F(DesktopDialogTest, ItsAnswerItsCancelAndItsFailure) {
  struct Case {
    const char* name;
    const char* out;
    const char* code;
    DialogOutcome outcome;
    std::u16string path;
  };
  // Exit code 1, or 0 with nothing printed, is the player's cancel. Other codes make the dialog
  // unavailable even when it printed something.
  for (const Case& c : {Case{"chosen", "/home/me/cat.jpg\n", "0", DialogOutcome::kChosen,
                             u"/home/me/cat.jpg"},
                        Case{"cancelled", "", "1", DialogOutcome::kCancelled, u""},
                        Case{"nothing printed", "", "0", DialogOutcome::kCancelled, u""},
                        Case{"failed", "Gtk-WARNING", "255", DialogOutcome::kUnavailable, u""},
                        Case{"timed out", "", "5", DialogOutcome::kUnavailable, u""}}) {
    SCOPED_TRACE(c.name);
    Answer(c.out, c.code);
    // The old value must be replaced even when nothing is chosen.
    std::u16string path = u"old";
    EXPECT_EQ(RunDesktopDialog(kPictures, u"Select Image", u"/home/me", &path), c.outcome);
    EXPECT_EQ(path, c.path);
  }
  EXPECT_EQ(Arguments(),
            "--file-selection\n--title=Select Image\n--filename=/home/me/\n"
            "--file-filter=Image Files | *.[jJ][pP][gG] *.[jJ][pP][eE][gG] *.[pP][nN][gG]\n");
}

TEST_F(DesktopDialogTest, WithoutADisplayOrTheProgramItIsUnavailable) {
  // The script is ready with a good answer, so the first result below can come from the missing
  // display alone.
  Answer("/x.jpg", "0");
  std::u16string path;
  display_.reset();
  display_.emplace("DISPLAY", nullptr);
  EXPECT_EQ(RunDesktopDialog(kPictures, u"T", u"/", &path), DialogOutcome::kUnavailable);
  EXPECT_EQ(Arguments(), "");  // never started

  display_.reset();
  display_.emplace("DISPLAY", ":99");
  path_.reset();
  path_.emplace("PATH", (dir.path() / "nowhere").c_str());
  EXPECT_EQ(RunDesktopDialog(kPictures, u"T", u"/", &path), DialogOutcome::kUnavailable);
}

// The plain dialog over streams in memory.
class PlainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"b.JPG", "a.jpg", "notes.txt", "c.png"}) dir.Write(std::string("pics/") + name, "x");
    std::filesystem::create_directories(dir.path() / "pics" / "folder.jpg");
  }

  std::u16string Run(const std::string& input, std::string* shown = nullptr) {
    // Mode "r" does not write, which is why the const may be cast away. The stream reads the
    // string's own bytes, so input has to outlive it.
    std::FILE* in = ::fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = ::open_memstream(&buffer, &size);
    const std::u16string path =
        RunPlainDialog(in, out, kPictures, u"Select Image", Folder());
    // open_memstream settles buffer and size on a flush or close, so the close comes before the
    // copy. The buffer is the caller's to free.
    std::fclose(out);
    std::fclose(in);
    if (shown) *shown = std::string(buffer, size);
    std::free(buffer);
    return path;
  }

  std::u16string Folder() const { return Utf8ToUtf16((dir.path() / "pics").string()); }
  std::u16string In(const char* name) const {
    return Utf8ToUtf16((dir.path() / "pics" / name).string());
  }

  TempDir dir;
};

TEST_F(PlainDialogTest, ListsThePicturesAndTakesANumberOrAPath) {
  std::string shown;
  EXPECT_EQ(Run("2\n", &shown), In("b.JPG"));
  // Sorted by name, the pictures only: no other file, no folder.
  EXPECT_NE(shown.find("   1  a.jpg\n   2  b.JPG\n   3  c.png\n"), std::string::npos);
  EXPECT_EQ(shown.find("notes.txt"), std::string::npos);
  EXPECT_EQ(shown.find("folder.jpg"), std::string::npos);

  EXPECT_EQ(Run("notes.txt\n"), In("notes.txt"));  // a name typed is taken as it is
  // A path that starts with '/' is not joined to the folder, and the '\r' must be cut off or no
  // file would match.
  EXPECT_EQ(Run(Utf16ToUtf8(In("c.png")) + "\r\n"), In("c.png"));
}

TEST_F(PlainDialogTest, AsksAgainUntilAnsweredOrLeft) {
  std::string shown;
  EXPECT_EQ(Run("9\nmissing.jpg\nfolder.jpg\n1\n", &shown), In("a.jpg"));
  EXPECT_NE(shown.find("No such picture: 9"), std::string::npos);
  EXPECT_NE(shown.find("No such picture: missing.jpg"), std::string::npos);
  // The empty line ends the dialog, so the 3 after it is not taken.
  EXPECT_EQ(Run("\n3\n"), u"");
  EXPECT_EQ(Run(""), u"");
  EXPECT_EQ(Run("missing.jpg"), u"");  // the input ends before an answer
  EXPECT_EQ(RunPlainDialog(nullptr, nullptr, kPictures, u"T", Folder()), u"");
}

TEST_F(PlainDialogTest, TheDesktopDialogComesFirstWhenItCan) {
  // No dialog program along the path: the plain dialog answers.
  ScopedEnv path("PATH", (dir.path() / "nowhere").c_str());
  // DISPLAY is left as the test run has it: with no program on PATH the desktop dialog is
  // unavailable either way.
  const std::string input = "1\n";
  std::FILE* in = ::fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  std::FILE* out = std::fopen("/dev/null", "w");
  EXPECT_EQ(ChooseWithDialogs(kPictures, u"T", Folder(), in, out), In("a.jpg"));
  std::fclose(out);
  std::fclose(in);
  EXPECT_EQ(ChooseWithDialogs(kPictures, u"T", Folder(), nullptr, nullptr), u"");
}

}  // namespace
}  // namespace qel::shell
