#include "platform/kit/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kit/headless/png_io.h"
#include "platform/kit/runner.h"
#include "platform/os/clock.h"
#include "platform/os/device_profile.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace qel::kit {
namespace {

namespace fs = std::filesystem;

// Runs the demo program with the given arguments; answers its exit code and
// what it printed on stderr.
int RunDemo(const std::vector<std::string>& args, std::string* err = nullptr) {
  const testing::ChildRun run = testing::RunChild(QEL_KIT_DEMO, args);
  if (err) *err = run.err;
  return run.code;
}

// The demo's red square in a screenshot, as its bounding box.
Rect FindSquare(const std::string& path) {
  RgbImage image;
  std::string error;
  EXPECT_TRUE(ReadPng(path, image, error)) << error;
  Rect box{image.width, image.height, 0, 0};
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      if (image.At(x, y) == 0xFF0000) box = box.Union(Rect{x, y, x + 1, y + 1});
    }
  }
  return box;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HeadlessDemoTest : public ::testing::Test {
 protected:
  std::string Script(const std::string& text) { return dir_.Write("s.txt", text).string(); }
  std::string Path(const std::string& name) { return (dir_.path() / name).string(); }
  testing::TempDir dir_;
};

TEST_F(HeadlessDemoTest, ScreenshotsShowTheSquareMovingOnTheVirtualClock) {
  const std::string script = Script("wait 100\nscreenshot " + Path("a.png") + "\nwait 400\n" +
                                    "screenshot " + Path("b.png") + "\nquit\n");
  std::string err;
  // The launcher's argument is none of the kit's: it is ignored.
  EXPECT_EQ(RunDemo({"-PagingOff", "--script=" + script, "--screen=240x400"}, &err), 0) << err;
  RgbImage a;
  std::string error;
  ASSERT_TRUE(ReadPng(Path("a.png"), a, error)) << error;
  EXPECT_EQ(a.width, 240);
  EXPECT_EQ(a.height, 400);
  EXPECT_EQ(a.At(239, 399), 0x000084u);  // the background, RGB565 0x0010
  // Ticks every 30 ms at 120 pixels a second: the frame of the tick at 90 ms
  // and the one of the tick at 480 ms.
  EXPECT_EQ(FindSquare(Path("a.png")), (Rect{10, 10, 42, 42}));
  EXPECT_EQ(FindSquare(Path("b.png")), (Rect{57, 57, 89, 89}));
}

TEST_F(HeadlessDemoTest, PenAndKeysReachTheGame) {
  const std::string script = Script("down 200 150\nwait 20\nscreenshot " + Path("pen.png") +
                                    "\nup 200 150\nkey End\nwait 1000\nscreenshot " +
                                    Path("never.png") + "\n");
  std::string err;
  EXPECT_EQ(RunDemo({"--headless", "--script=" + script}, &err), 0) << err;
  // The pen put the square's centre on the touched pixel.
  EXPECT_EQ(FindSquare(Path("pen.png")), (Rect{184, 134, 216, 166}));
  // End quit the program before the last screenshot.
  EXPECT_FALSE(fs::exists(Path("never.png")));
}

TEST_F(HeadlessDemoTest, RunsRepeatExactly) {
  const std::string script = Script("wait 200\ntap 50 60\ndrag 50 60 150 200 5 100\nwait 100\n");
  std::string err;
  ASSERT_EQ(RunDemo({"--script=" + script, "--frames=" + Path("one")}, &err), 0) << err;
  ASSERT_EQ(RunDemo({"--script=" + script, "--frames=" + Path("two")}, &err), 0) << err;
  std::vector<std::string> one, two;
  for (const auto& entry : fs::directory_iterator(Path("one"))) one.push_back(entry.path().filename());
  for (const auto& entry : fs::directory_iterator(Path("two"))) two.push_back(entry.path().filename());
  std::sort(one.begin(), one.end());
  std::sort(two.begin(), two.end());
  ASSERT_GT(one.size(), 10u);
  ASSERT_EQ(one, two);
  EXPECT_EQ(one.front(), "frame-000001.png");
  for (const std::string& name : one) {
    EXPECT_EQ(ReadAll(fs::path(Path("one")) / name), ReadAll(fs::path(Path("two")) / name)) << name;
  }
}

TEST_F(HeadlessDemoTest, BadScriptsEndTheRunWithExitCodeTwo) {
  std::string err;
  EXPECT_EQ(RunDemo({"--script=" + Script("wait 10\njump 3\n")}, &err), 2);
  EXPECT_NE(err.find("s.txt:2: unknown command 'jump'"), std::string::npos) << err;

  EXPECT_EQ(RunDemo({"--script=" + Path("absent.txt")}, &err), 2);
  EXPECT_NE(err.find("absent.txt: cannot read the script"), std::string::npos) << err;

  // A screenshot that cannot be written ends the run at its line.
  dir_.Write("file", "x");
  EXPECT_EQ(RunDemo({"--script=" + Script("wait 10\nscreenshot " + Path("file") + "/x.png\n")}, &err), 2);
  EXPECT_NE(err.find("s.txt:2: "), std::string::npos) << err;
}

// A game that refuses to close: the run must still end.
class StubbornApp final : public FrameworkBase {
 public:
  int32_t OnWindowMessage(Window*, uint32_t message, uintptr_t, intptr_t) override {
    return message == WM_CLOSE ? 1 : 0;
  }
};

FrameworkBase* CreateStubborn(StartupRecord&) { return new StubbornApp; }

TEST(HeadlessBackendTest, AGameThatDoesNotEndIsStoppedAfterTheGraceTime) {
  os::Clock* before = os::InstallClock(nullptr);
  os::InstallClock(before);
  {
    HeadlessBackend backend(kit::Script{"stuck.txt", {}}, "");
    EXPECT_EQ(os::GetTickCount(), HeadlessBackend::kStartTick);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunFramework(&CreateStubborn, {"game"}, backend), kExitHarness);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("stuck.txt: the program did not end"), std::string::npos) << err;
    EXPECT_EQ(os::GetTickCount(), HeadlessBackend::kStartTick + HeadlessBackend::kEndGraceMs);
  }
  // The virtual clock goes with the backend.
  EXPECT_EQ(os::InstallClock(before), before);
}

TEST(PngTest, FramesRoundTripThroughPng) {
  testing::TempDir dir;
  const uint16_t pixels[] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410};
  std::string error;
  const std::string path = (dir.path() / "sub" / "f.png").string();
  ASSERT_TRUE(WritePng565(path, pixels, 3, 2, error)) << error;
  RgbImage image;
  ASSERT_TRUE(ReadPng(path, image, error)) << error;
  ASSERT_EQ(image.width, 3);
  ASSERT_EQ(image.height, 2);
  EXPECT_EQ(image.At(0, 0), 0x000000u);
  EXPECT_EQ(image.At(1, 0), 0xFFFFFFu);
  EXPECT_EQ(image.At(2, 0), 0xFF0000u);
  EXPECT_EQ(image.At(0, 1), 0x00FF00u);
  EXPECT_EQ(image.At(1, 1), 0x0000FFu);
  EXPECT_EQ(image.At(2, 1), 0x848284u);
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "sub"), fs::directory_iterator()), 1);

  dir.Write("bad.png", "not a png");
  EXPECT_FALSE(ReadPng((dir.path() / "bad.png").string(), image, error));
}

}  // namespace
}  // namespace qel::kit
