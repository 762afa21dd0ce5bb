// The device's system queries, answered from the device profile
// (device_profile.h): screen metrics, system parameters, the OS version, the
// maker's hardware query, the user-interface language, and the notification-LED
// driver through which the vibrator is switched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel::os {

// ---- System metrics ------------------------------------------------------

inline constexpr int32_t kSmCxScreen = 0;  // screen width in pixels
inline constexpr int32_t kSmCyScreen = 1;  // screen height in pixels

// A system metric; 0 for an index the device does not know. A program that
// is aware of the screen's density (the game, and every process unless it
// says otherwise) measures the physical screen; one that is not measures it
// at 96 pixels per inch, the physical size x 96 / ppi rounded to the nearest
// pixel, as the device scales such programs up.
int32_t GetSystemMetrics(int32_t index);

// Whether this process is aware of the screen's density. The setting belongs
// to the process alone: a program it starts has its own again.
bool IsDensityAware();
void SetDensityAware(bool aware);

// The process is not aware of the density while one of these lives (the
// installer, for the calls into a setup library that runs in its process).
class ScopedDensityUnaware {
 public:
  ScopedDensityUnaware() : was_aware_(IsDensityAware()) { SetDensityAware(false); }
  ~ScopedDensityUnaware() { SetDensityAware(was_aware_); }
  ScopedDensityUnaware(const ScopedDensityUnaware&) = delete;
  ScopedDensityUnaware& operator=(const ScopedDensityUnaware&) = delete;

 private:
  bool was_aware_;
};

// ---- System parameters ---------------------------------------------------

inline constexpr uint32_t kSpiGetPlatformType = 257;  // "PocketPC" or "Smartphone"
inline constexpr uint32_t kSpiGetOemInfo = 258;       // the maker's model text

// A text parameter into a caller's buffer of `capacity` UTF-16 units
// (terminating NUL included). False for an unknown parameter or when the text
// and its NUL do not fit; `out` then stays untouched.
bool SystemParametersInfoText(uint32_t parameter, uint32_t capacity, std::u16string* out);

// ---- Version -------------------------------------------------------------

struct OsVersionInfo {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
};

// The device's OS version (5.2 unless the profile says otherwise).
OsVersionInfo GetVersionInfo();

// ---- The maker's hardware query ------------------------------------------

// The kernel I/O control of the maker's hardware; only the OEM query with no
// input and a 4-byte output is known. False (nothing written) when the device
// has no answer, the code is another, or the output is smaller than 4 bytes.
inline constexpr uint32_t kIoctlOemHardware = 0x01012028;
bool KernelIoControl(uint32_t code, const void* in, uint32_t in_size, void* out,
                     uint32_t out_size, uint32_t* returned);

// ---- User-interface language ---------------------------------------------

// The language identifier of the user interface (0x0409 English (US), 0x0407
// German, 0x0804 Chinese (PRC), ...), from the profile or the locale.
uint16_t GetUserDefaultUILanguage();

// The identifier of a POSIX locale name ("de_DE.UTF-8", "pt_BR", "zh_TW",
// "C"); 0x0409 for "C", "POSIX" and names it does not know.
uint16_t LanguageIdFromLocale(const std::string& locale);

// ---- Notification LEDs (the vibrator is one of them) ---------------------

struct NledSupports {
  uint32_t led_index = 0;
  int32_t granularity = 0;   // on/off timing granularity in microseconds
  int32_t cycle_adjust = 0;  // negative: the LED is a vibration motor
  bool adjust_total_cycle_time = false;
  bool adjust_on_time = false;
  bool adjust_off_time = false;
  bool meta_cycle_on = false;
  bool meta_cycle_off = false;
};

struct NledSettings {
  uint32_t led_index = 0;
  int32_t off_on_blink = 0;  // 0 off, 1 on, 2 blink
  int32_t total_cycle_time = 0;
  int32_t on_time = 0;
  int32_t off_time = 0;
  int32_t meta_cycle_on = 0;
  int32_t meta_cycle_off = 0;
};

// The number of LEDs. False when the driver does not answer.
bool NledGetCount(uint32_t* count);
// The capabilities of one LED. False for an index past the last.
bool NledGetSupports(uint32_t index, NledSupports* out);
// Sets one LED (settings.led_index). False for an index past the last or a
// state other than 0, 1, 2.
bool NledSetSettings(const NledSettings& settings);

// What the LED driver was told, kept in the process so tests (and --verbose
// runs, which also print each one) can see the vibrator work.
struct LedEvent {
  uint32_t led_index = 0;
  int32_t state = 0;  // 0 off, 1 on, 2 blink
  uint32_t tick = 0;  // tick count when it happened
};
// Every event since the last call, oldest first; clears the log.
std::vector<LedEvent> TakeLedEvents();
// Whether an LED is on now (state 1 or 2).
bool IsLedOn(uint32_t index);

}  // namespace qel::os
