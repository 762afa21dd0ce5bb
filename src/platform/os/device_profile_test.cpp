#include "platform/os/device_profile.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace qel::os {
namespace {

// Every test starts from the environment it knows and leaves the defaults.
class DeviceProfileTest : public ::testing::Test {
 protected:
  ~DeviceProfileTest() override { SetDeviceProfile(DeviceProfile()); }
  testing::TempDir dir_;
  testing::ScopedEnv screen_{"QELPUZZLE_SCREEN", nullptr};
  testing::ScopedEnv device_{"QELPUZZLE_DEVICE", nullptr};
  testing::ScopedEnv lc_all_{"LC_ALL", nullptr};
  testing::ScopedEnv lc_messages_{"LC_MESSAGES", nullptr};
  // "C" names no language, so a test that sets no locale of its own gets "en" and 0x0409.
  testing::ScopedEnv lang_{"LANG", "C.UTF-8"};
};

TEST_F(DeviceProfileTest, DefaultsDescribeAPlainPocketComputer) {
  ASSERT_TRUE(InitDeviceProfile({}));
  const DeviceProfile& d = Device();
  EXPECT_EQ(d.screen_width, 240);
  EXPECT_EQ(d.screen_height, 320);
  EXPECT_EQ(d.platform_type, u"PocketPC");
  EXPECT_EQ(d.os_major, 5u);
  EXPECT_EQ(d.os_minor, 2u);
  EXPECT_EQ(d.oem_info, u"");
  EXPECT_EQ(d.pixels_per_inch, 96);
  EXPECT_EQ(d.ui_language, u"en");
  EXPECT_EQ(d.ui_language_id, 0x0409);
  EXPECT_TRUE(d.has_vibrator);
  EXPECT_FALSE(d.oem_hardware.has_value());
  EXPECT_FALSE(d.verbose);
}

TEST_F(DeviceProfileTest, ADeviceFileDescribesEverything) {
  // The blanks around '=' in the screen line must be accepted, and the comment and the empty line
  // skipped. The bytes c3 a9 are one UTF-8 character and must arrive as the single UTF-16 unit
  // 00e9.
  const auto file = dir_.Write("asus.device",
                               "# a small maker's device\n"
                               "\n"
                               "screen = 320x320\n"
                               "platform=Smartphone\n"
                               "os_version=6.0.1234\n"
                               "oem_info=ASUS P527 \xc3\xa9\n"
                               "oem_hardware=0x80000000\n"
                               "ppi=192\n"
                               "language=de_AT.UTF-8\n"
                               "vibrator=no\n"
                               "leds=2\n"
                               "HKLM\\Platform\\Name=AD716\n"
                               "HKCU\\Software\\Maker\\Count=dword:0x10\n");
  ASSERT_TRUE(InitDeviceProfile({"--device=" + file.string(), "--verbose"}));
  const DeviceProfile& d = Device();
  EXPECT_EQ(d.screen_width, 320);
  EXPECT_EQ(d.screen_height, 320);
  EXPECT_EQ(d.platform_type, u"Smartphone");
  EXPECT_EQ(d.os_major, 6u);
  EXPECT_EQ(d.os_minor, 0u);
  EXPECT_EQ(d.os_build, 1234u);
  EXPECT_EQ(d.oem_info, u"ASUS P527 \u00e9");
  EXPECT_EQ(d.oem_hardware, 0x80000000u);
  EXPECT_EQ(d.pixels_per_inch, 192);
  EXPECT_EQ(d.ui_language, u"de");
  // A language id is the sublanguage shifted left by ten bits plus the primary language: Austrian
  // German is 3 << 10 | 0x07 = 0x0C07, while de_DE gives 0x0407.
  EXPECT_EQ(d.ui_language_id, 0x0C07);
  EXPECT_FALSE(d.has_vibrator);
  EXPECT_EQ(d.notification_leds, 2u);
  EXPECT_TRUE(d.verbose);
  // Registry lines are kept in file order. The root picks current_user, the last path part becomes
  // the value name and what lies between is the key.
  ASSERT_EQ(d.registry.size(), 2u);
  EXPECT_FALSE(d.registry[0].current_user);
  EXPECT_EQ(d.registry[0].key, u"Platform");
  EXPECT_EQ(d.registry[0].name, u"Name");
  EXPECT_EQ(d.registry[0].text, u"AD716");
  EXPECT_TRUE(d.registry[1].current_user);
  EXPECT_EQ(d.registry[1].key, u"Software\\Maker");
  EXPECT_TRUE(d.registry[1].is_dword);
  EXPECT_EQ(d.registry[1].dword, 16u);
}

TEST_F(DeviceProfileTest, ADeviceFileLargerThanAnyRealOneIsNotRead) {
  // 4 GiB + 100 bytes: a 32-bit size would take it for 100 bytes.
  for (uint64_t size : {uint64_t{1} << 21, (uint64_t{1} << 32) + 100}) {
    const auto file = dir_.WriteSparse("big.device", "screen=320x320\n", size);
    DeviceProfile profile;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadDeviceFile(file.string(), profile)) << size;
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot read the device file"),
              std::string::npos);
    EXPECT_EQ(profile.screen_width, DeviceProfile().screen_width) << size;
  }
}

TEST_F(DeviceProfileTest, TheCommandLineWinsOverTheEnvironment) {
  const auto env_file = dir_.Write("env.device", "screen=480x800\noem_info=HTC Touch\n");
  const auto cli_file = dir_.Write("cli.device", "screen=240x400\n");
  testing::ScopedEnv device("QELPUZZLE_DEVICE", env_file.c_str());
  testing::ScopedEnv screen("QELPUZZLE_SCREEN", "480x640");
  ASSERT_TRUE(InitDeviceProfile({}));
  // The environment's file asks for a height of 800, its screen variable for 640.
  EXPECT_EQ(Device().screen_height, 640);  // the screen variable over the device file
  EXPECT_EQ(Device().oem_info, u"HTC Touch");
  // The environment is still set here, so its layer first yields 640 and the command line's file
  // then changes that to 400.
  ASSERT_TRUE(InitDeviceProfile({"--device=" + cli_file.string()}));
  EXPECT_EQ(Device().screen_height, 400);
  EXPECT_EQ(Device().oem_info, u"HTC Touch");  // what the command line leaves alone stays
  // The screen option stands before the file option on purpose: it has to win whatever their
  // order.
  ASSERT_TRUE(InitDeviceProfile({"--screen=240x240", "--device=" + cli_file.string()}));
  EXPECT_EQ(Device().screen_height, 240);  // the screen option over any device file
}

TEST_F(DeviceProfileTest, UnusableValuesAreReportedAndTheRestIsKept) {
  const char* const bad[] = {"screen=480x480", "platform=Desktop", "os_version=5", "os_version=5.x",
                             "ppi=-1", "vibrator=maybe", "leds=99", "colour=blue", "no equals sign",
                             "HKXX\\Key\\Name=1", "HKLM\\NoValueName=1", "oem_hardware=lots",
                             "HKLM\\Key\\Name=dword:x"};
  for (const char* line : bad) {
    const auto file = dir_.Write("bad.device", std::string("oem_info=Dell Axim X50\n") + line + "\n");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(InitDeviceProfile({"--device=" + file.string()})) << line;
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("bad.device:2"), std::string::npos) << message;
    EXPECT_EQ(Device().oem_info, u"Dell Axim X50") << line;
  }
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(InitDeviceProfile({"--device=" + (dir_.path() / "missing").string()}));
  EXPECT_FALSE(InitDeviceProfile({"--screen=100x100"}));
  ::testing::internal::GetCapturedStderr();
  // Neither failed call brought a usable size, so the default width remains.
  EXPECT_EQ(Device().screen_width, 240);
}

TEST_F(DeviceProfileTest, TheLanguageComesFromTheLocale) {
  struct Case {
    const char* lc_all;
    const char* lang;
    const char16_t* code;
    uint16_t id;
  } cases[] = {
      {nullptr, "de_DE.UTF-8", u"de", 0x0407}, {"fr_CA.UTF-8", "de_DE.UTF-8", u"fr", 0x0C0C},
      {nullptr, "zh_TW.UTF-8", u"zh", 0x0404}, {nullptr, "zh_CN", u"zh", 0x0804},
      {nullptr, "pt_BR", u"pt", 0x0416},       {nullptr, "cs_CZ", u"cs", 0x0405},
      {nullptr, "sv_SE.UTF-8@euro", u"sv", 0x041D}, {nullptr, "C", u"en", 0x0409},
      {nullptr, "POSIX", u"en", 0x0409},       {nullptr, "xx_YY", u"xx", 0x0409},
  };
  for (const Case& c : cases) {
    // A null LC_ALL leaves the choice to LANG; in the fr_CA row both are set and LC_ALL has to
    // win.
    testing::ScopedEnv all("LC_ALL", c.lc_all);
    testing::ScopedEnv lang("LANG", c.lang);
    ASSERT_TRUE(InitDeviceProfile({}));
    EXPECT_EQ(Device().ui_language, c.code) << c.lang;
    EXPECT_EQ(Device().ui_language_id, c.id) << c.lang;
  }
  // A numeric id works the other way round: the low ten bits of 0x0C04 are 4, Chinese, from which
  // the code "zh" follows.
  const auto file = dir_.Write("chinese.device", "language=0x0C04\n");
  ASSERT_TRUE(InitDeviceProfile({"--device=" + file.string()}));
  EXPECT_EQ(Device().ui_language_id, 0x0C04);
  EXPECT_EQ(Device().ui_language, u"zh");
}

}  // namespace
}  // namespace qel::os
