/*
 * Checks the device detection at three levels: the table alone, the whole logic against a fake
 * device, and the real queries against an emulated device profile. The fixture puts a FakeQueries
 * in place, and the tests change its public fields to shape the answers and read its counters to
 * see what was asked. Because most answers are kept after their first use, a test that changes the
 * device calls SetDeviceQueries again before expecting a new result. Tests that leave this call
 * out do so to show that the old answer stays.
 */
#include "app/device_info.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/endian.h"
#include "platform/os/device_profile.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

// A device whose every answer the test chooses, counting what is asked.
class FakeQueries : public DeviceQueries {
 public:
  // Version 5.2, which gives 502 and class 5 unless a test sets another.
  os::OsVersionInfo version{5, 2, 0};
  int32_t width = 240, height = 320;
  std::optional<std::u16string> oem;  // none: the query fails
  // When false, CreateMachineKey answers "access denied", the one case in which no value is ever
  // asked for.
  bool keys_open = true;
  // A path missing here can still be opened; it just holds no values, like a key newly created.
  std::map<std::u16string, std::map<std::u16string, std::u16string>> keys;  // key -> name -> text
  // None makes the hardware query fail, which differs from a query that succeeds with no telling
  // bits set.
  std::optional<uint32_t> hardware;
  // A negative entry stands for a motor, the property FindVibratorLed looks for.
  std::vector<int32_t> leds;  // cycle adjustment of each LED
  bool led_count_fails = false;
  // Each LedSet call in order, so a test can check both the number of switches and their content.
  std::vector<os::NledSettings> set;
  int version_calls = 0, oem_calls = 0, hardware_calls = 0, led_count_calls = 0;
  std::vector<std::u16string> created;
  int value_queries = 0;

  os::OsVersionInfo Version() override {
    ++version_calls;
    return version;
  }
  int32_t SystemMetric(int32_t index) override {
    return index == os::kSmCxScreen ? width : index == os::kSmCyScreen ? height : 0;
  }
  bool OemInfo(uint32_t capacity, std::u16string* text) override {
    ++oem_calls;
    // Checked inside the fake, so each detection that reaches it confirms the buffer size,
    // including those where the query then fails.
    EXPECT_EQ(capacity, 260u);
    if (!oem) return false;
    *text = *oem;
    return true;
  }
  int32_t CreateMachineKey(std::u16string_view path, os::RegHandle* key) override {
    // Noted before the refusal, so an attempt on a key that doesn't open is recorded too.
    created.emplace_back(path);
    if (!keys_open) return os::kRegAccessDenied;
    *key = os::RegHandle::LocalMachine();  // stands for the key; the path is remembered
    // The handle carries no path, so QueryValue looks in whichever key was opened last.
    open_key_ = std::u16string(path);
    return os::kRegOk;
  }
  // Follows the size-first way of reading: null data gets only the size, and a buffer gets the
  // text if it's large enough.
  int32_t QueryValue(const os::RegHandle&, std::u16string_view name, uint32_t* type, void* data,
                     uint32_t* size) override {
    ++value_queries;
    auto key = keys.find(open_key_);
    if (key == keys.end()) return os::kRegNotFound;
    auto value = key->second.find(std::u16string(name));
    if (value == key->second.end()) return os::kRegNotFound;
    // One unit more for the terminator, two bytes each: "AD716" needs (5 + 1) * 2 = 12.
    const uint32_t needed = static_cast<uint32_t>((value->second.size() + 1) * 2);
    *type = os::kRegSz;
    if (data) {
      if (*size < needed) return os::kRegMoreData;
      auto* p = static_cast<uint8_t*>(data);
      // Runs one step past the text to write the closing zero, where ReadText stops.
      for (size_t i = 0; i <= value->second.size(); ++i) {
        StoreLE16(p + 2 * i, i < value->second.size() ? value->second[i] : 0);
      }
    }
    *size = needed;
    return os::kRegOk;
  }
  bool OemHardware(uint32_t* word) override {
    ++hardware_calls;
    if (!hardware) return false;
    *word = *hardware;
    return true;
  }
  bool LedCount(uint32_t* count) override {
    ++led_count_calls;
    if (led_count_fails) return false;
    *count = static_cast<uint32_t>(leds.size());
    return true;
  }
  bool LedSupports(uint32_t index, os::NledSupports* supports) override {
    // Indexes run from 0 to one less than the count, as in the loop that asks.
    if (index >= leds.size()) return false;
    supports->led_index = index;
    supports->cycle_adjust = leds[index];
    return true;
  }
  bool LedSet(const os::NledSettings& settings) override {
    set.push_back(settings);
    return true;
  }

 private:
  std::u16string open_key_;
};

// Puts the fake in place around each test. The member is built before the constructor's body takes
// its address, and the destructor's body takes it out of use before the member is destroyed, so no
// dangling pointer is left behind.
class DeviceInfoTest : public ::testing::Test {
 protected:
  DeviceInfoTest() { SetDeviceQueries(&fake_); }
  // Also forgets the kept answers, so nothing learned from this fake reaches the next test.
  ~DeviceInfoTest() override { SetDeviceQueries(nullptr); }
  FakeQueries fake_;
};

TEST(DeviceTable, HoldsTheTellingEntriesInOrder) {
  ASSERT_EQ(kDeviceTableSize, 182u);
  EXPECT_EQ(kDeviceTable[0].id, 0x00010027u);
  EXPECT_EQ(kDeviceTable[0].name, nullptr);
  EXPECT_EQ(std::u16string(kDeviceTable[181].name), u"X1");
  // The entries whose ids matter most to the checks here; rows with other names pass through the
  // loop without a comparison of ids.
  const std::map<std::u16string, uint32_t> telling = {
      {u"ASUS P32", 0x00050094}, {u"Asus A62", 0x00050013}, {u"Asus A63", 0x0005004B},
      {u"Asus P53", 0x0005005A}, {u"Asus P52", 0x0005005B}, {u"Asus CANNES", 0x0005006A},
      {u"ASUS P750", 0x00050076}, {u"ASUS GalaxyMini5", 0x00050082}, {u"Xda Zest", 0x00050082},
      {u"ASUS P320", 0x00050082}, {u"ASUS", 0x00050012}, {u"O2 Xda Zinc", 0x00050052},
      {u"Xda Zinc", 0x00050052}, {u"TOSHIBA e", 0x0009000C}, {u"TOSHIBA", 0x0009000C},
      {u"HTC", 0x0001003D}, {u"Dell Axim X50", 0x00040033}, {u"hp iPAQ h220", 0x0008001C},
  };
  // Filled in table order, so the comparison below checks the order of the nameless entries as
  // well as their ids.
  std::vector<uint32_t> nameless;
  int family5 = 0;
  for (const DeviceModelEntry& e : kDeviceTable) {
    if (!e.name) {
      nameless.push_back(e.id);
    } else if (auto it = telling.find(e.name); it != telling.end()) {
      EXPECT_EQ(e.id, it->second) << std::string(it->first.begin(), it->first.end());
    }
    // Counts named and nameless rows alike; 0x00050013 counts twice, once with a name and once
    // without.
    if ((e.id >> 16) == 5) ++family5;
  }
  EXPECT_EQ(nameless, (std::vector<uint32_t>{0x00010027, 0x00050013, 0x00050014, 0x0005002F, 0x00090065}));
  EXPECT_EQ(family5, 16);  // the 13 named maker entries and the 3 refinement results only
}

// Calls the matcher directly, with no device behind it, so the ids are those before refinement:
// "asus" gives 0x00050012 here, though detection may go on to change it.
TEST(DeviceTable, TheFirstFittingPrefixWins) {
  struct Case {
    const char16_t* text;
    int32_t id;
  } cases[] = {
      {u"ASUS P320 Special", 0x00050094},  // "ASUS P32" comes before "ASUS P320"
      {u"Asus P527", 0x0005005B},
      {u"asus", 0x00050012},
      {u"HTC_X7500", 0x0001010E},  // its own entry, which comes before "HTC"
      {u"HTC Foo", 0x0001003D},
      {u"htc touch diamond p3700", 0x00010119},  // "Diamond" does not begin it; its own does
      {u"Dell Axim X50v", 0x00040033},
      {u"HP iPAQ H2200", 0x0008001C},
      {u"hp iPAQ h2210", 0x0008015C},  // the next entry, "hp iPAQ h221"
      {u"X", -1},  // shorter than every name
      {u"", -1},
      {u"Nokia", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchDeviceTable(c.text), c.id) << std::string(c.text, c.text + std::u16string_view(c.text).size());
  }
}

// The cases sit on both sides of the class borders (420 and 421, 501 and 502) and include minors
// of three and four digits, which are cut down: 5.200 gives 520.
TEST_F(DeviceInfoTest, OsVersionAndClass) {
  struct Case {
    uint32_t major, minor;
    int32_t version, os_class;
  } cases[] = {
      {5, 2, 502, 5}, {5, 1, 501, 4}, {5, 0, 500, 4}, {6, 0, 600, 5}, {4, 21, 421, 3},
      {4, 20, 420, 2}, {4, 0, 400, 2}, {3, 0, 300, 1}, {2, 11, 211, 0}, {5, 200, 520, 5},
      {4, 2100, 421, 3},
  };
  for (const Case& c : cases) {
    fake_.version = {c.major, c.minor, 0};
    SetDeviceQueries(&fake_);  // forget the kept answers
    EXPECT_EQ(GetOsVersion(), c.version) << c.major << "." << c.minor;
    EXPECT_EQ(GetOsClass(), c.os_class) << c.major << "." << c.minor;
  }
  // The last case left 421 in place. The fake now says 9.9, which would give 909, so the old
  // numbers and a count of zero show that nothing was asked again.
  fake_.version_calls = 0;
  fake_.version = {9, 9, 0};
  EXPECT_EQ(GetOsVersion(), 421);  // kept
  EXPECT_EQ(GetOsClass(), 3);
  EXPECT_EQ(fake_.version_calls, 0);
}

// The fake stays in place between cases without a reset, as the screen size is asked anew on each
// call.
TEST_F(DeviceInfoTest, SmallScreens) {
  struct Case {
    int32_t w, h;
    bool small;
  } cases[] = {{320, 240, true}, {240, 320, true}, {240, 240, true}, {320, 320, true},
               {240, 400, false}, {480, 640, false}, {400, 240, false}};
  for (const Case& c : cases) {
    fake_.width = c.w;
    fake_.height = c.h;
    EXPECT_EQ(IsSmallScreen(), c.small) << c.w << "x" << c.h;
  }
}

TEST_F(DeviceInfoTest, AsusIsRefinedThroughThePlatformKey) {
  // No name means the key opens but holds no such value; keys_open false means the key itself is
  // refused.
  struct Case {
    std::optional<std::u16string> name;
    bool keys_open;
    int32_t id;
  } cases[] = {
      {std::nullopt, true, 0x00050013}, {u"AD716", true, 0x00050014}, {u"AD730", true, 0x0005002F},
      {u"AD999", true, 0x00050013},     {u"ad716", true, 0x00050013}, {u"AD716", false, 0x00050012},
  };
  for (const Case& c : cases) {
    fake_.oem = u"asus";
    fake_.keys_open = c.keys_open;
    fake_.keys.clear();
    if (c.name) fake_.keys[u"Platform"][u"Name"] = *c.name;
    fake_.created.clear();
    fake_.value_queries = 0;
    // Makes each case detect afresh; otherwise the first case's id would come back for all of
    // them.
    SetDeviceQueries(&fake_);
    EXPECT_EQ(DetectDeviceModel(), c.id);
    // Holds for the refused key as well, since 0x00050012 already belongs to family 5.
    EXPECT_TRUE(IsFamily5Device());
    EXPECT_EQ(fake_.created, std::vector<std::u16string>{u"Platform"});
    // The value is read twice when it exists: for its size, then its content.
    EXPECT_EQ(fake_.value_queries, !c.keys_open ? 0 : c.name ? 2 : 1);
    EXPECT_EQ(fake_.hardware_calls, 0);
  }
}

TEST_F(DeviceInfoTest, ToshibaIsRefinedThroughTheActiveSyncKey) {
  // The "TOSHIBA e" entries don't fit because of the G, so the plain "TOSHIBA" entry gives the
  // general id that gets refined.
  fake_.oem = u"TOSHIBA G900";
  // The key opens but has no DeviceModel yet, so the general id stays.
  EXPECT_EQ(DetectDeviceModel(), 0x0009000C);
  EXPECT_EQ(fake_.created, std::vector<std::u16string>{u"Software\\Microsoft\\ActiveSync"});
  EXPECT_FALSE(IsFamily5Device());
  fake_.keys[u"Software\\Microsoft\\ActiveSync"][u"DeviceModel"] = u"G900";
  // Needed for the new value to be seen, as 0x0009000C is already kept.
  SetDeviceQueries(&fake_);
  EXPECT_EQ(DetectDeviceModel(), 0x00090065);
}

TEST_F(DeviceInfoTest, OtherModelsAreNotRefined) {
  fake_.oem = u"HTC_X7500";
  EXPECT_EQ(DetectDeviceModel(), 0x0001010E);
  // Opening a key creates it when missing, so a model that needs no refinement must leave the
  // registry alone.
  EXPECT_TRUE(fake_.created.empty());
  EXPECT_FALSE(IsFamily5Device());
}

TEST_F(DeviceInfoTest, TheHardwareQueryIsAskedOnlyWhenNothingMatched) {
  // Covers both ways of having no match, a failed text query and a text that fits no entry, and
  // each of the two top bits alone. 0x3FFFFFFF has all the other bits set and still doesn't count.
  struct Case {
    std::optional<std::u16string> oem;
    std::optional<uint32_t> hardware;
    int32_t id;
  } cases[] = {
      {std::nullopt, 0x80000000u, 0x00010027}, {std::nullopt, 0x40000000u, 0x00010027},
      {std::nullopt, 0x3FFFFFFFu, -1},         {std::nullopt, std::nullopt, -1},
      {u"X", 0xC0000000u, 0x00010027},         {u"X", std::nullopt, -1},
  };
  for (const Case& c : cases) {
    fake_.oem = c.oem;
    fake_.hardware = c.hardware;
    // Zeroed for each case because the counter adds up over the fake's life.
    fake_.hardware_calls = 0;
    SetDeviceQueries(&fake_);
    EXPECT_EQ(DetectDeviceModel(), c.id);
    EXPECT_EQ(fake_.hardware_calls, 1);
    EXPECT_FALSE(IsFamily5Device());
  }
  fake_.oem = u"Dell Axim X50";
  // This word would give 0x00010027 if it were asked for, so the Dell id and a count of zero show
  // that the table's match comes first.
  fake_.hardware = 0x80000000u;
  fake_.hardware_calls = 0;
  SetDeviceQueries(&fake_);
  EXPECT_EQ(DetectDeviceModel(), 0x00040033);
  EXPECT_EQ(fake_.hardware_calls, 0);
}

TEST_F(DeviceInfoTest, TheModelIsDetectedOnceAlsoWhenNoneIsFound) {
  fake_.oem = std::nullopt;
  EXPECT_EQ(DetectDeviceModel(), -1);
  // A text that would match now, yet the answer stays -1 because a failed detection is kept too.
  fake_.oem = u"ASUS";
  EXPECT_EQ(DetectDeviceModel(), -1);
  EXPECT_FALSE(IsFamily5Device());
  // Three questions about the model, counting the one inside IsFamily5Device, led to a single text
  // query and a single hardware query.
  EXPECT_EQ(fake_.oem_calls, 1);
  EXPECT_EQ(fake_.hardware_calls, 1);
}

TEST_F(DeviceInfoTest, TheVibratorIsTheLastMotorAmongTheLeds) {
  // The second case has two motors, at 0 and 2, and the later one wins. In the third, an
  // adjustment of 0 isn't negative, so it's no motor. In the last, a motor is there but the failed
  // count hides it.
  struct Case {
    std::vector<int32_t> leds;
    bool count_fails;
    int32_t index;
  } cases[] = {
      {{1000, -1}, false, 1}, {{-1, 1000, -5, 0}, false, 2}, {{1000, 0}, false, -1},
      {{}, false, -1},        {{-1}, true, -1},
  };
  for (const Case& c : cases) {
    fake_.leds = c.leds;
    fake_.led_count_fails = c.count_fails;
    SetDeviceQueries(&fake_);
    EXPECT_EQ(FindVibratorLed(), c.index);
  }
  fake_.led_count_calls = 0;
  fake_.leds = {-1};
  EXPECT_EQ(FindVibratorLed(), -1);  // kept
  EXPECT_EQ(fake_.led_count_calls, 0);
}

// No reset is needed before the first switch, as the fixture has just cleared the answers.
TEST_F(DeviceInfoTest, VibratorOnAndOffSwitchTheMotorOnly) {
  fake_.leds = {1000, -1};
  VibratorOn();
  VibratorOff();
  // An assertion that ends the test on failure, as the lines below index both elements.
  ASSERT_EQ(fake_.set.size(), 2u);
  EXPECT_EQ(fake_.set[0].led_index, 1u);
  EXPECT_EQ(fake_.set[0].off_on_blink, 1);
  // The timing fields are never set by the code under test, so these checks hold it to the plain
  // on and off states.
  EXPECT_EQ(fake_.set[0].total_cycle_time, 0);
  EXPECT_EQ(fake_.set[0].on_time, 0);
  EXPECT_EQ(fake_.set[0].off_time, 0);
  EXPECT_EQ(fake_.set[0].meta_cycle_on, 0);
  EXPECT_EQ(fake_.set[0].meta_cycle_off, 0);
  EXPECT_EQ(fake_.set[1].off_on_blink, 0);
  fake_.leds = {1000};
  fake_.set.clear();
  // Without this the kept index 1 would still be used, and both switches would be recorded.
  SetDeviceQueries(&fake_);
  VibratorOn();
  VibratorOff();
  EXPECT_TRUE(fake_.set.empty());
}

// Opening a missing key creates it, which writes the registry file: a write
// the system refuses is told with the file and the reason.
TEST(DeviceInfoOnTheDevice, ARefusedRegistryWriteIsTold) {
  testing::IsolatedUser user;
  // An ordinary file where the registry's folder would have to be, so the write must fail with
  // "Not a directory".
  const std::string blocked = user.root().Write("blocked", "not a folder").string();
  testing::ScopedEnv registry("QELPUZZLE_REGISTRY", (blocked + "/registry").c_str());
  os::SetDeviceProfile(os::DeviceProfile());
  // Used directly and never put in place, so the kept answers play no part in this test.
  DeviceQueries queries;
  os::RegHandle key;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(queries.CreateMachineKey(u"Platform", &key), os::kRegIoFailed);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("registry: " + blocked + "/registry cannot be written (Not a directory)"),
            std::string::npos)
      << said;
}

// The device's own queries, answered by the emulated device.
TEST(DeviceInfoOnTheDevice, AnAsusPhoneWithItsPlatformNamePresentsThroughTheCanvas) {
  testing::IsolatedUser user;
  os::DeviceProfile profile;
  profile.screen_width = 240;
  profile.screen_height = 240;
  profile.oem_info = u"ASUS";
  os::DeviceRegistryValue name;
  name.key = u"Platform";
  name.name = u"Name";
  name.text = u"AD716";
  profile.registry.push_back(name);
  // One ordinary LED, which takes index 0; the test expects the motor right after it, at index 1.
  profile.notification_leds = 1;
  os::SetDeviceProfile(profile);
  // Null selects the real queries and also drops whatever was kept before the profile changed.
  SetDeviceQueries(nullptr);
  // Empties the event list first, so that the two events counted below are this test's own.
  os::TakeLedEvents();

  EXPECT_TRUE(IsSmallScreen());
  EXPECT_EQ(DetectDeviceModel(), 0x00050014);
  EXPECT_TRUE(IsFamily5Device());
  EXPECT_EQ(GetOsClass(), 5);
  EXPECT_EQ(FindVibratorLed(), 1);
  VibratorOn();
  EXPECT_TRUE(os::IsLedOn(1));
  VibratorOff();
  const std::vector<os::LedEvent> events = os::TakeLedEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].led_index, 1u);
  EXPECT_EQ(events[0].state, 1);
  EXPECT_EQ(events[1].state, 0);

  // The default profile goes back before the answers are forgotten, so a later detection starts
  // from the default device.
  os::SetDeviceProfile(os::DeviceProfile());
  SetDeviceQueries(nullptr);
}

}  // namespace
}  // namespace qel
