/*
 * Checks the system queries, the density scaling and the LED driver against device profiles. A
 * test that needs particular answers fills a DeviceProfile, installs it with SetDeviceProfile and
 * asks through the public functions. Profile, density flag and LED log belong to the whole
 * process, so one test's leftovers could reach the next. Some tests rely on the default profile
 * having one light, a vibrator after it and no hardware answer.
 */
#include "platform/os/system.h"

#include <gtest/gtest.h>

#include "platform/os/device_profile.h"
#include "testing/fake_clock.h"

namespace qel::os {
namespace {

// Puts the default profile back and empties the LED log. The driver's on/off states are not reset,
// so a test has to switch an LED before it asks IsLedOn about it.
class SystemTest : public ::testing::Test {
 protected:
  SystemTest() { TakeLedEvents(); }
  ~SystemTest() override {
    SetDeviceProfile(DeviceProfile());
    TakeLedEvents();
  }
};

TEST_F(SystemTest, MetricsParametersAndVersionAnswerFromTheProfile) {
  DeviceProfile d;
  d.screen_width = 480;
  d.screen_height = 800;
  d.platform_type = u"Smartphone";
  d.oem_info = u"HTC Touch HD";
  d.os_major = 6;
  d.os_minor = 1;
  d.os_build = 42;
  SetDeviceProfile(d);
  EXPECT_EQ(GetSystemMetrics(kSmCxScreen), 480);
  EXPECT_EQ(GetSystemMetrics(kSmCyScreen), 800);
  // An unknown index answers 0 and gives no other sign of failure.
  EXPECT_EQ(GetSystemMetrics(99), 0);
  std::u16string text;
  ASSERT_TRUE(SystemParametersInfoText(kSpiGetPlatformType, 32, &text));
  EXPECT_EQ(text, u"Smartphone");
  ASSERT_TRUE(SystemParametersInfoText(kSpiGetOemInfo, 260, &text));
  EXPECT_EQ(text, u"HTC Touch HD");
  text = u"untouched";
  EXPECT_FALSE(SystemParametersInfoText(kSpiGetOemInfo, 12, &text));  // 12 units + NUL do not fit
  EXPECT_EQ(text, u"untouched");
  EXPECT_TRUE(SystemParametersInfoText(kSpiGetOemInfo, 13, &text));
  EXPECT_FALSE(SystemParametersInfoText(1, 260, &text));
  const OsVersionInfo v = GetVersionInfo();
  EXPECT_EQ(v.major, 6u);
  EXPECT_EQ(v.minor, 1u);
  EXPECT_EQ(v.build, 42u);
}

// Each case is measured aware, unaware and aware again. At 131 ppi a height of 320 gives (320 x 96
// + 65) / 131 = 235, where plain division would cut 234.5 down to 234. A density of 0 must return
// before the division.
TEST_F(SystemTest, AProgramNotAwareOfTheDensityMeasuresTheScreenAt96PixelsPerInch) {
  struct Case {
    int32_t width, height, ppi;
    int32_t measured_width, measured_height;  // by a program that is not aware
  };
  const Case cases[] = {
      {480, 640, 192, 240, 320},  // a VGA device
      {480, 800, 192, 240, 400},
      {240, 320, 96, 240, 320},
      {240, 320, 0, 240, 320},    // no density known: as at 96
      {240, 320, 131, 176, 235},  // rounded to the nearest pixel
  };
  for (const Case& c : cases) {
    DeviceProfile d;
    d.screen_width = c.width;
    d.screen_height = c.height;
    d.pixels_per_inch = c.ppi;
    SetDeviceProfile(d);
    // Installing a profile does not touch the density flag; it is true again because the scope of
    // the round before has ended.
    EXPECT_TRUE(IsDensityAware());
    EXPECT_EQ(GetSystemMetrics(kSmCxScreen), c.width);
    EXPECT_EQ(GetSystemMetrics(kSmCyScreen), c.height);
    {
      ScopedDensityUnaware unaware;
      EXPECT_FALSE(IsDensityAware());
      EXPECT_EQ(GetSystemMetrics(kSmCxScreen), c.measured_width) << c.width << "@" << c.ppi;
      EXPECT_EQ(GetSystemMetrics(kSmCyScreen), c.measured_height) << c.height << "@" << c.ppi;
      {
        ScopedDensityUnaware nested;
      }
      EXPECT_FALSE(IsDensityAware());  // the inner scope gives back what it found
    }
    EXPECT_TRUE(IsDensityAware());
    EXPECT_EQ(GetSystemMetrics(kSmCxScreen), c.width);
  }
}

TEST_F(SystemTest, TheHardwareQueryAnswersOnlyWhenTheDeviceHasAnAnswer) {
  uint32_t word = 7, returned = 0;
  // Runs under the default profile, before one with an answer is installed; `word` starts at 7 to
  // show that a refusal writes nothing.
  EXPECT_FALSE(KernelIoControl(kIoctlOemHardware, nullptr, 0, &word, 4, &returned));
  EXPECT_EQ(word, 7u);
  DeviceProfile d;
  d.oem_hardware = 0x40000001u;
  SetDeviceProfile(d);
  EXPECT_FALSE(KernelIoControl(kIoctlOemHardware, nullptr, 0, &word, 3, &returned));
  EXPECT_FALSE(KernelIoControl(0x01012029, nullptr, 0, &word, 4, &returned));
  ASSERT_TRUE(KernelIoControl(kIoctlOemHardware, nullptr, 0, &word, 4, &returned));
  EXPECT_EQ(word, 0x40000001u);
  EXPECT_EQ(returned, 4u);
}

// Lights take the indexes from 0 and the vibrator the one after them, so with 2 lights it is index
// 2 and index 3 is past the end. Without a vibrator the count drops to 2 and each remaining LED
// reports a positive cycle adjustment.
TEST_F(SystemTest, TheVibratorIsTheLedAfterTheLights) {
  DeviceProfile d;
  d.notification_leds = 2;
  SetDeviceProfile(d);
  uint32_t count = 0;
  ASSERT_TRUE(NledGetCount(&count));
  EXPECT_EQ(count, 3u);
  NledSupports s;
  ASSERT_TRUE(NledGetSupports(0, &s));
  EXPECT_GT(s.cycle_adjust, 0);
  ASSERT_TRUE(NledGetSupports(2, &s));
  EXPECT_LT(s.cycle_adjust, 0);
  EXPECT_EQ(s.led_index, 2u);
  EXPECT_FALSE(NledGetSupports(3, &s));
  d.has_vibrator = false;
  SetDeviceProfile(d);
  ASSERT_TRUE(NledGetCount(&count));
  EXPECT_EQ(count, 2u);
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_TRUE(NledGetSupports(i, &s));
    EXPECT_GT(s.cycle_adjust, 0);
  }
}

TEST_F(SystemTest, LedSwitchingIsLoggedWithItsTime) {
  // Has to be in place before the first switch, since NledSetSettings takes the tick count when it
  // builds the event.
  testing::FakeClock clock(1000);
  NledSettings on;
  on.led_index = 1;
  on.off_on_blink = 1;
  ASSERT_TRUE(NledSetSettings(on));
  EXPECT_TRUE(IsLedOn(1));
  clock.Advance(30);
  NledSettings off = on;
  off.off_on_blink = 0;
  ASSERT_TRUE(NledSetSettings(off));
  EXPECT_FALSE(IsLedOn(1));
  // A refused setting returns before the log is touched, so the two bad calls leave the event
  // count at 2.
  NledSettings bad = on;
  bad.off_on_blink = 3;
  EXPECT_FALSE(NledSetSettings(bad));
  bad = on;
  bad.led_index = 2;
  EXPECT_FALSE(NledSetSettings(bad));
  const std::vector<LedEvent> events = TakeLedEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].state, 1);
  EXPECT_EQ(events[0].tick, 1000u);
  EXPECT_EQ(events[1].state, 0);
  EXPECT_EQ(events[1].tick, 1030u);
  EXPECT_TRUE(TakeLedEvents().empty());
}

TEST_F(SystemTest, VerboseRunsPrintEachSwitch) {
  DeviceProfile d;
  d.verbose = true;
  SetDeviceProfile(d);
  NledSettings on;
  on.led_index = 1;
  on.off_on_blink = 1;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(NledSetSettings(on));
  // Matches just the end of the printed line, because no fake clock is set here and the tick count
  // in front varies.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("vibrator 1 on"), std::string::npos);
}

}  // namespace
}  // namespace qel::os
