/*
 * Answers what device the game runs on by asking a small set of virtual queries and working on
 * what they return. The default DeviceQueries passes each question to the os layer, and Queries()
 * picks either that one or a replacement set through SetDeviceQueries. The model comes from the
 * maker's text matched against kDeviceTable, then refined through the registry, with a hardware
 * query as the fallback. Version, class, model and vibrator index are kept in one shared Kept
 * record, so a change of device shows in them only after SetDeviceQueries resets it.
 */
#include "app/device_info.h"

#include <vector>

#include "base/endian.h"
#include "base/utf.h"

namespace qel {

// ---- The device's own queries --------------------------------------------

os::OsVersionInfo DeviceQueries::Version() { return os::GetVersionInfo(); }

int32_t DeviceQueries::SystemMetric(int32_t index) { return os::GetSystemMetrics(index); }

// The capacity is passed through unchanged; DetectDeviceModel is the caller that fixes it, at
// kOemInfoCapacity.
bool DeviceQueries::OemInfo(uint32_t capacity, std::u16string* text) {
  return os::SystemParametersInfoText(os::kSpiGetOemInfo, capacity, text);
}

int32_t DeviceQueries::CreateMachineKey(std::u16string_view path, os::RegHandle* key) {
  // A missing key is created, which writes the registry file; the registry
  // tells a refused write itself. Nothing of the player's is lost then, so
  // the game goes on.
  return os::RegCreateKey(os::RegHandle::LocalMachine(), path, os::kKeyAllAccess, key, nullptr);
}

// Passes null data straight on, which is how ReadText asks for a value's size before it has a
// buffer.
int32_t DeviceQueries::QueryValue(const os::RegHandle& key, std::u16string_view name,
                                  uint32_t* type, void* data, uint32_t* size) {
  return os::RegQueryValue(key, name, type, data, size);
}

// Only success or failure and the word reach the caller; the returned byte count stays local.
bool DeviceQueries::OemHardware(uint32_t* word) {
  uint32_t returned = 0;
  return os::KernelIoControl(os::kIoctlOemHardware, nullptr, 0, word, sizeof *word, &returned);
}

bool DeviceQueries::LedCount(uint32_t* count) { return os::NledGetCount(count); }

bool DeviceQueries::LedSupports(uint32_t index, os::NledSupports* supports) {
  return os::NledGetSupports(index, supports);
}

bool DeviceQueries::LedSet(const os::NledSettings& settings) {
  return os::NledSetSettings(settings);
}

// ---- The device table ----------------------------------------------------

// Makers' families: 1 HTC, 2 Fujitsu Siemens, 4 Dell, 5 ASUS (the one the game
// treats apart: its small-screen models present through the GDI canvas),
// 8 HP and Compaq, 9 Toshiba, the others one family each for the remaining
// makers. The order matters: the first prefix that fits wins, even where a
// later, longer one would fit better.
const DeviceModelEntry kDeviceTable[kDeviceTableSize] = {
    {0x00010027, nullptr},
    {0x00010101, u"PW10"},
    {0x00010102, u"PH10"},
    {0x00010103, u"PM10"},
    {0x00010104, u"PH20"},
    {0x00010105, u"WIZA"},
    {0x00010106, u"PA10"},
    {0x00010107, u"PM300"},
    {0x00010108, u"PU10"},
    {0x00010109, u"PM200"},
    {0x0001010A, u"ARTE"},
    {0x0001010B, u"Galaxy"},
    {0x0001010C, u"HERA"},
    {0x0001010D, u"Gene"},
    {0x0001010E, u"HTC_X7500"},
    {0x0001010F, u"ATHE"},
    {0x00010110, u"ELF0"},
    {0x00010111, u"Kaiser"},
    {0x00010112, u"HERM100"},
    {0x00010113, u"HERM200"},
    {0x00010114, u"PAND100"},
    {0x00010115, u"TITA100"},
    {0x00010116, u"Polaris"},
    {0x00010117, u"Omni"},
    {0x00010118, u"Diamond"},
    {0x00010119, u"HTC Touch Diamond P3700"},
    {0x0001011A, u"HTC_P3700"},
    {0x0001011B, u"MDA_compact_IV"},
    {0x0001011C, u"Xda_diamond"},
    {0x0001011D, u"Touch_Diamond"},
    {0x0001011E, u"Touch Diamond"},
    {0x0001011F, u"HTC_P3702"},
    {0x00010120, u"S21HT"},
    {0x00010121, u"HTC_Touch_Diamond"},
    {0x00010122, u"HTC Touch Viva T2223"},
    {0x00010123, u"Touch Viva T2223"},
    {0x00010124, u"A1"},
    {0x00010125, u"HTC Touch Pro"},
    {0x00010126, u"HTC Touch HD"},
    {0x00010127, u"HTC MAX 4G"},
    {0x00010128, u"HTC Touch"},
    {0x0001003D, u"HTC"},
    {0x0002012A, u"Pocket LOOX"},
    {0x0002012B, u"FUJITSU SIEMENS Pocket LOOX"},
    {0x0002012C, u"FUJITSU SIEMENS COMPUTERS Pocket LOOX 720"},
    {0x0002012D, u"FUJITSU SIEMENS COMPUTERS Pocket LOOX 5"},
    {0x0002012E, u"FUJITSU SIEMENS COMPUTERS Pocket LOOX"},
    {0x0003012F, u"Pocket PC J712"},
    {0x00040033, u"Dell Axim X50"},
    {0x00040131, u"Dell Axim X51"},
    {0x00040132, u"Dell Axim X5"},
    {0x00040133, u"Dell Axim X3"},
    {0x00050094, u"ASUS P32"},
    {0x00050013, u"Asus A62"},
    {0x0005004B, u"Asus A63"},
    {0x0005005A, u"Asus P53"},
    {0x0005005B, u"Asus P52"},
    {0x0005006A, u"Asus CANNES"},
    {0x00050013, nullptr},
    {0x00050014, nullptr},
    {0x0005002F, nullptr},
    {0x00050076, u"ASUS P750"},
    {0x00050082, u"ASUS GalaxyMini5"},
    {0x00050082, u"Xda Zest"},
    {0x00050082, u"ASUS P320"},
    {0x00050012, u"ASUS"},
    {0x00050052, u"O2 Xda Zinc"},
    {0x00050052, u"Xda Zinc"},
    {0x00090144, u"TOSHIBA e75"},
    {0x00090145, u"Toshiba e31"},
    {0x00090146, u"TOSHIBA e80"},
    {0x00090147, u"TOSHIBA e40"},
    {0x00090148, u"PA3141E-1P03"},
    {0x00090149, u"Toshiba G81"},
    {0x0009000C, u"TOSHIBA e"},
    {0x0009000C, u"TOSHIBA"},
    {0x00090065, nullptr},
    {0x0008014D, u"HP, Jornada"},
    {0x0008014E, u"Jornada 565,, 11178, USEnglish, SAA"},
    {0x0008014F, u"Compaq iPAQ H39"},
    {0x00080150, u"Compaq iPAQ H38"},
    {0x00080151, u"Compaq iPAQ H"},
    {0x00080152, u"CompaqCiPAQ H39"},
    {0x00080153, u"CompaqCiPAQ H38"},
    {0x00080154, u"CompaqCiPAQ H"},
    {0x00080155, u"hp iPAQ rz171"},
    {0x00080156, u"hp iPAQ h191"},
    {0x00080157, u"hp iPAQ h193"},
    {0x00080158, u"hp iPAQ h194"},
    {0x00080159, u"HP iPAQ rx19"},
    {0x0008015A, u"hp iPAQ hx21"},
    {0x0008001C, u"hp iPAQ h220"},
    {0x0008015C, u"hp iPAQ h221"},
    {0x0008015D, u"hp iPAQ hx24"},
    {0x0008015E, u"hp iPAQ hx27"},
    {0x0008015F, u"HP iPAQ rx31"},
    {0x00080160, u"HP iPAQ rx37"},
    {0x00080161, u"hp iPAQ h415"},
    {0x00080162, u"hp iPAQ h435"},
    {0x00080163, u"HP iPAQ hx47"},
    {0x00080164, u"hp iPAQ h500"},
    {0x00080165, u"Hewlett-Packard Company"},
    {0x00080166, u"hp iPAQ hw63"},
    {0x00080167, u"HP iPAQ h631"},
    {0x00080168, u"HP iPAQ h634"},
    {0x00080169, u"HP iPAQ h636"},
    {0x0008016A, u"hp iPAQ h63"},
    {0x0008016B, u"hp iPAQ hw651"},
    {0x0008016C, u"hp iPAQ hw68"},
    {0x0008016D, u"hp iPAQ hw69"},
    {0x0008016E, u"hp iPAQ 21"},
    {0x0008016F, u"HP iPAQ Business Navigator 600"},
    {0x00080170, u"HP iPAQ Mobile Messenger 910"},
    {0x00080171, u"HP iPAQ Mobile Messenger 912"},
    {0x00080172, u"HP"},
    {0x000A0173, u"MIC, Mio 528"},
    {0x000A0174, u"Mitac, Mio DigiWalker"},
    {0x000A0175, u"Anubis - Typhoon"},
    {0x000A0176, u"Mio Technology Limited"},
    {0x000A0177, u"Mio Technology Ltd."},
    {0x000A0178, u"Mio Technology LTD"},
    {0x000A0179, u"YAKUMO, PDA Delta 300 GPS"},
    {0x000A017A, u"Mio Technology Corporation"},
    {0x000A017B, u"Mitac, Mio DigiWalker"},
    {0x000B017C, u"ROVERPC, RoverBook"},
    {0x000B017D, u"PXA255"},
    {0x000B017E, u"S630"},
    {0x000B017F, u"MobileXP"},
    {0x000B0180, u"SIM Technology"},
    {0x000B0181, u"ViewSonic, PPC V3"},
    {0x000B0182, u"ViewSonic, ViewPad35"},
    {0x000B0183, u"MEDION, MDPPC100"},
    {0x000B0184, u"NEC, SQUALE"},
    {0x000B0185, u"SYMBOL MC50"},
    {0x000B0186, u"Symbol"},
    {0x00060187, u"Acer n30"},
    {0x00060188, u"Acer n1"},
    {0x00060189, u"Acer n3"},
    {0x0006018A, u"Acer n5"},
    {0x0006018B, u"Acer c50"},
    {0x000B018C, u"SP230"},
    {0x000B018D, u"Hitachi SH-G1000"},
    {0x000B018E, u"PPC4100"},
    {0x000B018F, u"BenQ P5"},
    {0x00070190, u"SAMSUNG SPH-i730"},
    {0x00070191, u"Intel PXA272"},
    {0x00070192, u"Intel PXA250"},
    {0x00070193, u"SGH-i710"},
    {0x00070194, u"SAMSUNG SCH-i760"},
    {0x00070195, u"SGH-i900"},
    {0x00070196, u"SGH-i780"},
    {0x00070197, u"SCH-M480"},
    {0x00070198, u"SPH-M4800"},
    {0x00070199, u"SGH-i740"},
    {0x0007019A, u"SAMSUNG SCH-i770"},
    {0x000D019B, u"Xda Atom"},
    {0x000D019C, u"O2 Xda Atom Life"},
    {0x000B019D, u"PPC Phone Device"},
    {0x000B019E, u"ENAV"},
    {0x000E019F, u"Palm Treo 700w"},
    {0x000E01A0, u"Palm Treo 750"},
    {0x000E01A1, u"Palm Treo 800w"},
    {0x000E01A2, u"Palm Treo 850"},
    {0x000F01A3, u"M60V04"},
    {0x000F01A4, u"X500V"},
    {0x000F01A5, u"M700V"},
    {0x000F01A6, u"X500+V"},
    {0x000F01A7, u"X650"},
    {0x000F01A8, u"X600"},
    {0x000F01A9, u"X800V"},
    {0x000F01AA, u"V900V"},
    {0x000B01AB, u"Texas Instruments Inc"},
    {0x000B01AC, u"phoneOne S808"},
    {0x000B01AD, u"PC 100"},
    {0x000B01AE, u"GIGABYTE gSmart"},
    {0x000B01AF, u"O2 Xda Flame"},
    {0x000B01B0, u"LGE"},
    {0x000B01B1, u"Inventec"},
    {0x000B01B2, u"AnyData Net"},
    {0x000B01B3, u"A25"},
    {0x000B01B4, u"LONGCHEER"},
    {0x000B01B5, u"X1"},
};

namespace {

// FindVibratorLed uses the same mark, as -1 there means a finished scan that found no motor. If -1
// stood for "not yet", a device without a motor would be scanned again on each call.
constexpr int32_t kNotComputed = -2;  // the model id's "not yet" (-1 is "no model")
constexpr uint32_t kOemInfoCapacity = 260;

// The two OS fields can use -1 for "not yet", since an ordinary version gives zero or more. The
// other two can't, as -1 is one of their real answers.
struct Kept {
  int32_t os_version = -1;
  int32_t os_class = -1;
  int32_t model = kNotComputed;
  int32_t vibrator = kNotComputed;
};

// Built on the first call. SetDeviceQueries assigns over this one object, so a reference taken
// earlier still points at the current record.
Kept& Answers() {
  static Kept kept;
  return kept;
}

DeviceQueries& SystemQueries() {
  static DeviceQueries queries;
  return queries;
}

// Borrowed, not owned: nothing here deletes it, so a replacement must live until another pointer
// or null is put in its place.
DeviceQueries* g_queries = nullptr;

// Looked up afresh by each function instead of being stored, so a replacement takes effect on the
// next call.
DeviceQueries& Queries() { return g_queries ? *g_queries : SystemQueries(); }

// The length test comes first so that a text shorter than the prefix can't fit: "X" doesn't match
// "X1". With "ASUS P320 Special" and the prefix "ASUS P32", only the first 8 units are compared,
// and they match.
bool StartsWithNoCase(std::u16string_view text, const char16_t* prefix) {
  const std::u16string_view p(prefix);
  return text.size() >= p.size() && EqualsAsciiNoCase(text.substr(0, p.size()), p);
}

// Reads a text value the way the device wants it: its size first, then the
// value into a buffer of that size. False when either read fails.
bool ReadText(DeviceQueries& q, const os::RegHandle& key, std::u16string_view name,
              std::u16string* text) {
  // The size is in bytes, not characters, and is both an input and an output of the second read.
  uint32_t type = 0, size = 0;
  if (q.QueryValue(key, name, &type, nullptr, &size) != os::kRegOk) return false;
  std::vector<uint8_t> buffer(size);
  if (q.QueryValue(key, name, &type, buffer.data(), &size) != os::kRegOk) return false;
  // Cleared only once both reads have succeeded, so a failed read leaves the caller's string as it
  // was.
  text->clear();
  // The bound leaves out an odd last byte and keeps the loop from touching an empty buffer.
  // "AD716" with its terminator takes 12 bytes: i runs from 0 to 10 and stops there on the zero
  // unit. A value of size 0 gives an empty text and still counts as read.
  for (size_t i = 0; i + 2 <= size; i += 2) {
    const char16_t c = LoadLE16(&buffer[i]);
    if (c == 0) break;
    *text += c;
  }
  return true;
}

// Narrows the two general ids that a bare maker's name yields; any other id comes back unchanged
// without a registry key being opened. The family in the high 16 bits stays the same in each
// branch.
int32_t Refine(int32_t id) {
  DeviceQueries& q = Queries();
  // The id of the plain "ASUS" prefix, reached when none of the more specific entries before it
  // fits.
  if (id == 0x00050012) {
    os::RegHandle key;
    if (q.CreateMachineKey(u"Platform", &key) == os::kRegOk) {
      // Being able to open the key is enough for this id, even if the name can't be read or is
      // unfamiliar. Only a refused key leaves 0x00050012 in place.
      id = 0x00050013;
      std::u16string name;
      if (ReadText(q, key, u"Name", &name)) {
        // These comparisons are exact, unlike the table's: "ad716" leaves the id at 0x00050013.
        if (name == u"AD716") id = 0x00050014;
        if (name == u"AD730") id = 0x0005002F;
      }
    }
  } else if (id == 0x0009000C) {
    os::RegHandle key;
    std::u16string model;
    // The conditions run left to right, so the value is read only from a key that opened. If any
    // of them fails, the general id 0x0009000C stands.
    if (q.CreateMachineKey(u"Software\\Microsoft\\ActiveSync", &key) == os::kRegOk &&
        ReadText(q, key, u"DeviceModel", &model) && model == u"G900") {
      id = 0x00090065;
    }
  }
  return id;
}

}  // namespace

DeviceQueries* SetDeviceQueries(DeviceQueries* queries) {
  DeviceQueries* previous = g_queries;
  g_queries = queries;
  // Puts all four fields back to "not yet". Without this the old device's answers would survive
  // the switch. Passing the pointer already in place is therefore a way to forget them.
  Answers() = Kept();
  return previous;
}

int32_t GetOsVersion() {
  Kept& kept = Answers();
  if (kept.os_version < 0) {
    const os::OsVersionInfo v = Queries().Version();
    uint32_t minor = v.minor;
    while (minor >= 100) minor /= 10;
    // The minor is below 100 by now, so it can't spill into the major's hundreds. For 4.2100 it
    // goes 2100, 210, 21, and the result is 421.
    kept.os_version = static_cast<int32_t>(v.major * 100 + minor);
  }
  return kept.os_version;
}

int32_t GetOsClass() {
  Kept& kept = Answers();
  if (kept.os_class < 0) {
    // Taken from GetOsVersion so that version and class rest on the same single query, whichever
    // is asked first.
    const int32_t v = GetOsVersion();
    // Each test relies on the ones before it having failed, so their order matters. 420 stops at v
    // <= 420 and gives 2, while 421 passes on to v < 500 and gives 3.
    kept.os_class = v < 300 ? 0 : v < 400 ? 1 : v <= 420 ? 2 : v < 500 ? 3 : v < 502 ? 4 : 5;
  }
  return kept.os_class;
}

// Nothing is kept here: the metrics are asked on each call, so a changed screen size shows at
// once. Both sides must fit, so 240 x 400 isn't small.
bool IsSmallScreen() {
  DeviceQueries& q = Queries();
  return q.SystemMetric(os::kSmCxScreen) <= 320 && q.SystemMetric(os::kSmCyScreen) <= 320;
}

int32_t MatchDeviceTable(std::u16string_view oem_text) {
  for (const DeviceModelEntry& entry : kDeviceTable) {
    // The null check must come first, because StartsWithNoCase builds a view from the pointer. The
    // ids in the table are all small enough to stay positive after the cast, so none can be taken
    // for -1.
    if (entry.name && StartsWithNoCase(oem_text, entry.name)) return static_cast<int32_t>(entry.id);
  }
  return -1;
}

int32_t DetectDeviceModel() {
  Kept& kept = Answers();
  if (kept.model != kNotComputed) return kept.model;
  DeviceQueries& q = Queries();
  int32_t id = -1;
  std::u16string oem;
  // A failed query leaves the id at -1, which leads to the hardware query below, just as an
  // unmatched text does.
  if (q.OemInfo(kOemInfoCapacity, &oem)) {
    id = MatchDeviceTable(oem);
    if (id != -1) id = Refine(id);
  }
  if (id == -1) {
    // Some of the first family's models tell themselves only through the
    // maker's hardware query.
    uint32_t word = 0;
    // Either of the top two bits is enough: 0x40000000 passes and 0x3FFFFFFF doesn't. The id is
    // that of the table's first, nameless entry.
    if (q.OemHardware(&word) && (word & 0xC0000000u) != 0) id = 0x00010027;
  }
  // A result of -1 is kept too, so an unknown device isn't queried again.
  kept.model = id;
  return id;
}

bool IsFamily5Device() {
  const int32_t id = DetectDeviceModel();
  // The unsigned shift leaves the family alone: 0x00050014 becomes 5. Refined ids count as well,
  // since refining keeps the family.
  return id != -1 && (static_cast<uint32_t>(id) >> 16) == 5;
}

int32_t FindVibratorLed() {
  Kept& kept = Answers();
  if (kept.vibrator != kNotComputed) return kept.vibrator;
  DeviceQueries& q = Queries();
  uint32_t count = 0;
  // A failed count is treated as no LEDs, and the resulting -1 is kept like any other answer.
  if (!q.LedCount(&count)) count = 0;
  int32_t found = -1;
  // The loop doesn't stop at a match, so the last fitting LED wins: cycle adjustments of -1, 1000,
  // -5, 0 give index 2.
  for (uint32_t i = 0; i < count; ++i) {
    os::NledSupports supports;
    // A motor shows as an LED that cannot adjust its cycle.
    if (q.LedSupports(i, &supports) && supports.cycle_adjust < 0) found = static_cast<int32_t>(i);
  }
  kept.vibrator = found;
  return found;
}

namespace {

// The first switch also runs the LED scan; later ones use the kept index.
void SetVibrator(int32_t state) {
  const int32_t index = FindVibratorLed();
  if (index < 0) return;
  // Only the index and the state are filled in; the timing fields stay as the structure
  // initialises them.
  os::NledSettings settings;
  settings.led_index = static_cast<uint32_t>(index);
  settings.off_on_blink = state;
  Queries().LedSet(settings);
}

}  // namespace

void VibratorOn() { SetVibrator(1); }

void VibratorOff() { SetVibrator(0); }

}  // namespace qel
