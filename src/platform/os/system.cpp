#include "platform/os/system.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/utf.h"
#include "platform/os/clock.h"
#include "platform/os/device_profile.h"

namespace qel::os {

namespace {

std::atomic<bool> g_density_aware{true};

constexpr int64_t kUnawareDpi = 96;

// A physical length as a program that is not density-aware measures it. A
// device without a density (0) shows it as it is, as at 96.
int32_t AsMeasured(int32_t physical) {
  const int64_t ppi = Device().pixels_per_inch;
  if (g_density_aware.load() || ppi <= 0 || ppi == kUnawareDpi) return physical;
  return static_cast<int32_t>((int64_t{physical} * kUnawareDpi + ppi / 2) / ppi);
}

}  // namespace

bool IsDensityAware() { return g_density_aware.load(); }
void SetDensityAware(bool aware) { g_density_aware.store(aware); }

int32_t GetSystemMetrics(int32_t index) {
  switch (index) {
    case kSmCxScreen: return AsMeasured(Device().screen_width);
    case kSmCyScreen: return AsMeasured(Device().screen_height);
    default: return 0;
  }
}

bool SystemParametersInfoText(uint32_t parameter, uint32_t capacity, std::u16string* out) {
  const std::u16string* text = nullptr;
  switch (parameter) {
    case kSpiGetPlatformType: text = &Device().platform_type; break;
    case kSpiGetOemInfo: text = &Device().oem_info; break;
    default: return false;
  }
  // Room for the NUL is counted though none is stored: a text of 12 units needs a capacity of 13.
  // The sum is done in 64 bits so that it cannot wrap.
  if (!out || static_cast<uint64_t>(text->size()) + 1 > capacity) return false;
  *out = *text;
  return true;
}

OsVersionInfo GetVersionInfo() {
  const DeviceProfile& d = Device();
  return OsVersionInfo{d.os_major, d.os_minor, d.os_build};
}

bool KernelIoControl(uint32_t code, const void* in, uint32_t in_size, void* out,
                     uint32_t out_size, uint32_t* returned) {
  // The optional is tested here, before it is dereferenced below. An output larger than 4 bytes is
  // accepted, but only its first 4 are written.
  if (code != kIoctlOemHardware || !Device().oem_hardware || !out || out_size < 4) return false;
  const uint32_t word = *Device().oem_hardware;
  std::memcpy(out, &word, 4);
  if (returned) *returned = 4;
  return true;
}

uint16_t GetUserDefaultUILanguage() { return Device().ui_language_id; }

// ---- Notification LEDs ---------------------------------------------------

namespace {

// The LED driver's state: which LEDs are on, and what it was told. Guarded,
// since a program may switch the vibrator from a thread of its own.
struct LedDriver {
  std::mutex mu;
  // Indexed by LED and grown on demand, so an LED that was never set may have no entry.
  std::vector<int32_t> states;
  std::vector<LedEvent> log;
};

LedDriver& Driver() {
  // Built at the first call; C++ makes that initialisation thread-safe.
  static LedDriver driver;
  return driver;
}

uint32_t LedCount() {
  const DeviceProfile& d = Device();
  return d.notification_leds + (d.has_vibrator ? 1u : 0u);
}

bool IsVibrator(uint32_t index) {
  const DeviceProfile& d = Device();
  // Lights take the indexes from 0, so with 2 lights the motor is index 2 and LedCount() is 3.
  return d.has_vibrator && index == d.notification_leds;
}

}  // namespace

bool NledGetCount(uint32_t* count) {
  if (!count) return false;
  *count = LedCount();
  return true;
}

bool NledGetSupports(uint32_t index, NledSupports* out) {
  if (!out || index >= LedCount()) return false;
  NledSupports s;
  s.led_index = index;
  if (IsVibrator(index)) {
    // A motor cannot blink on its own: the driver reports it with a negative
    // cycle adjustment, which is how programs tell it from a light.
    s.granularity = -1;
    s.cycle_adjust = -1;
  } else {
    s.granularity = 1000;
    s.cycle_adjust = 1000;
    s.adjust_total_cycle_time = true;
    s.adjust_on_time = true;
    s.adjust_off_time = true;
  }
  *out = s;
  return true;
}

bool NledSetSettings(const NledSettings& settings) {
  // The range check also keeps off_on_blink a valid index into kStates below.
  if (settings.led_index >= LedCount() || settings.off_on_blink < 0 || settings.off_on_blink > 2) {
    return false;
  }
  LedDriver& driver = Driver();
  const LedEvent event{settings.led_index, settings.off_on_blink, GetTickCount()};
  {
    std::lock_guard<std::mutex> guard(driver.mu);
    // Setting LED 2 first gives three entries, with 0 and 1 filled in as off.
    if (driver.states.size() <= settings.led_index) driver.states.resize(settings.led_index + 1, 0);
    driver.states[settings.led_index] = settings.off_on_blink;
    driver.log.push_back(event);
  }
  // Printed after the lock is released, so slow output does not hold up other threads.
  if (Device().verbose) {
    static const char* const kStates[] = {"off", "on", "blink"};
    std::fprintf(stderr, "[%u] %s %u %s\n", event.tick,
                 IsVibrator(settings.led_index) ? "vibrator" : "led", settings.led_index,
                 kStates[settings.off_on_blink]);
  }
  return true;
}

std::vector<LedEvent> TakeLedEvents() {
  LedDriver& driver = Driver();
  std::lock_guard<std::mutex> guard(driver.mu);
  std::vector<LedEvent> events;
  // The swap leaves the log empty under the same lock, so no event is lost or returned twice.
  events.swap(driver.log);
  return events;
}

bool IsLedOn(uint32_t index) {
  LedDriver& driver = Driver();
  std::lock_guard<std::mutex> guard(driver.mu);
  return index < driver.states.size() && driver.states[index] != 0;
}

}  // namespace qel::os
