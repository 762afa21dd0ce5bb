// What the game needs to know about the device it runs on: the OS version and
// class, whether the screen is small, which maker's model it is, and where the
// vibrator sits among the notification LEDs. Every answer is computed on its
// first use and kept for the life of the process (all on the program's one
// thread, so without a lock).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/registry.h"
#include "platform/os/system.h"

namespace qel {

// The device's answers to the few system queries the detection makes. The
// game uses the device's own; tests put theirs in place.
class DeviceQueries {
 public:
  virtual ~DeviceQueries() = default;
  virtual os::OsVersionInfo Version();
  // SM_CXSCREEN / SM_CYSCREEN.
  virtual int32_t SystemMetric(int32_t index);
  // The maker's model text into a buffer of `capacity` units; false when it fails.
  virtual bool OemInfo(uint32_t capacity, std::u16string* text);
  // Opens, creating it when missing, a key below HKEY_LOCAL_MACHINE with full access.
  virtual int32_t CreateMachineKey(std::u16string_view path, os::RegHandle* key);
  virtual int32_t QueryValue(const os::RegHandle& key, std::u16string_view name, uint32_t* type,
                             void* data, uint32_t* size);
  // The maker's hardware query (no input, 4 bytes out); false when it fails.
  virtual bool OemHardware(uint32_t* word);
  virtual bool LedCount(uint32_t* count);
  virtual bool LedSupports(uint32_t index, os::NledSupports* supports);
  virtual bool LedSet(const os::NledSettings& settings);
};

// Puts `queries` in place of the device's own (null restores them) and
// forgets every kept answer. Answers the queries that were in place. The
// caller keeps ownership. For tests.
DeviceQueries* SetDeviceQueries(DeviceQueries* queries);

// Major version x 100 + minor version, the minor divided by 10 until it is
// below 100 (5.2 -> 502).
int32_t GetOsVersion();

// 0 below 300; 1 for 300-399; 2 for 400-420; 3 for 421-499; 4 for 500 and
// 501; 5 from 502 up.
int32_t GetOsClass();

// The screen is at most 320 wide and at most 320 high.
bool IsSmallScreen();

// The maker's model id (family in the high 16 bits, model in the low 16), or
// -1 when the model is not known. See the device table in device_info.cpp.
int32_t DetectDeviceModel();

// The model is known and its family is 5.
bool IsFamily5Device();

// The vibrator's index among the notification LEDs, -1 when there is none.
int32_t FindVibratorLed();

// Switch the vibrator; nothing happens on a device without one.
void VibratorOn();
void VibratorOff();

// The device table: model ids with the prefix of the maker's model text that
// names them (null for ids that only the refinements produce), in the order
// they are tried.
struct DeviceModelEntry {
  uint32_t id;
  const char16_t* name;
};
inline constexpr size_t kDeviceTableSize = 182;
extern const DeviceModelEntry kDeviceTable[kDeviceTableSize];

// The id of the first table entry whose name begins `oem_text` (ASCII letters
// compared without regard to case), before any refinement; -1 when none does.
int32_t MatchDeviceTable(std::u16string_view oem_text);

}  // namespace qel
