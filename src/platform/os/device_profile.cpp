/*
 * Builds the process's one device profile and hands it out. InitDeviceProfile starts from a
 * default profile, lays the locale, a device file, environment variables and the arguments over
 * it, then copies the result into the object behind Installed(). Device files go through
 * ParseDeviceFile, which cuts the text into lines, and ApplyLine, which picks a parser by key. A
 * bad setting is reported and turns the result false, but the remaining settings are still
 * applied. Installing a profile raises the generation count, so code that derived something from
 * the profile can tell that it was replaced.
 */
#include "platform/os/device_profile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/utf.h"
#include "platform/os/host.h"
#include "platform/os/system.h"

namespace qel::os {
namespace {

constexpr size_t kMaxDeviceFile = 1u << 20;

// A function-local static is built on first use, so Device() works even during another unit's
// static initialisation. Until something is installed it holds DeviceProfile's defaults.
DeviceProfile& Installed() {
  static DeviceProfile profile;
  return profile;
}

uint64_t g_generation = 0;

// Accepts only the listed sizes, width first: 240x320 passes, 320x240 does not. On failure the
// profile keeps its earlier size.
bool ParseScreen(const std::string& text, DeviceProfile& profile) {
  int w = 0, h = 0;
  char tail = 0;
  // The extra %c catches trailing text: "240x320" converts two items, "240x320p" three, which is
  // refused.
  if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2) return false;
  static const int kSizes[][2] = {{240, 240}, {240, 320}, {240, 400},
                                  {320, 320}, {480, 640}, {480, 800}};
  for (const auto& s : kSizes) {
    if (s[0] == w && s[1] == h) {
      profile.screen_width = w;
      profile.screen_height = h;
      return true;
    }
  }
  return false;
}

// Removing \r lets files with CRLF line ends work; \n needs no mention because ParseDeviceFile has
// already cut there.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Touches only A to Z, so UTF-8 bytes pass unchanged and the C locale has no influence.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A whole unsigned number, decimal or 0x hexadecimal, within `max`.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // A bare "0x" is too short to count as hexadecimal; it is read as decimal, stops at the x and is
  // refused below.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  // strtoull would accept leading blanks and a sign, and would wrap "-1" to a huge number;
  // demanding a digit first keeps those out.
  if (!hex && (text[0] < '0' || text[0] > '9')) return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || v > max) return false;
  *out = v;
  return true;
}

// On false, *out is left alone, so the field keeps what an earlier setting gave it.
bool ParseBool(const std::string& text, bool* out) {
  const std::string t = LowerAscii(text);
  if (t == "yes" || t == "true" || t == "1" || t == "on") {
    *out = true;
    return true;
  }
  if (t == "no" || t == "false" || t == "0" || t == "off") {
    *out = false;
    return true;
  }
  return false;
}

// Takes two or three dotted parts. "5.2" gives 5, 2 and build 0; "5" and "5.2." are refused. The
// parts are collected locally, so a refused text changes nothing in the profile.
bool ParseVersion(const std::string& text, DeviceProfile& profile) {
  uint64_t part[3] = {0, 0, 0};
  size_t count = 0, start = 0;
  while (count < 3) {
    const size_t dot = text.find('.', start);
    const std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // The digit test comes first because ParseNumber alone would also take a part such as "0x5".
    if (piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos ||
        !ParseNumber(piece, 0xFFFFFFFFu, &part[count])) {
      return false;
    }
    ++count;
    if (dot == std::string::npos) break;
    start = dot + 1;
    if (count == 3) return false;
  }
  if (count < 2) return false;
  profile.os_major = static_cast<uint32_t>(part[0]);
  profile.os_minor = static_cast<uint32_t>(part[1]);
  profile.os_build = static_cast<uint32_t>(part[2]);
  return true;
}

// The two-letter language of a locale name ("de_DE.UTF-8" -> "de"), "en" for
// the C locale.
std::u16string LanguageOf(const std::string& locale) {
  std::string lang = LowerAscii(locale.substr(0, locale.find_first_of("_.@")));
  // Three-letter codes pass through. An empty name, "C" and "POSIX" already fail the length test
  // and give English.
  if (lang.size() < 2 || lang.size() > 3 || lang == "c" || lang == "posix") return u"en";
  return WidenLatin1(lang);
}

// The language code that goes with a language identifier (its primary language).
std::u16string LanguageOfId(uint16_t id) {
  static const struct {
    uint16_t primary;
    const char16_t* code;
  } kPrimary[] = {
      {0x09, u"en"}, {0x07, u"de"}, {0x10, u"it"}, {0x0A, u"es"}, {0x19, u"ru"}, {0x0C, u"fr"},
      {0x1E, u"th"}, {0x06, u"da"}, {0x16, u"pt"}, {0x05, u"cs"}, {0x15, u"pl"}, {0x04, u"zh"},
      {0x11, u"ja"}, {0x13, u"nl"}, {0x08, u"el"}, {0x1B, u"sk"}, {0x1D, u"sv"}, {0x14, u"nb"},
      {0x0B, u"fi"}, {0x01, u"ar"}, {0x12, u"ko"}, {0x1F, u"tr"}, {0x0D, u"he"}, {0x0E, u"hu"},
  };
  for (const auto& p : kPrimary) {
    // The low ten bits of an identifier are the primary language, the rest the regional variant:
    // 0x0C07 & 0x3FF is 0x07, so "de". Hence 0x0814 gives "nb", although the locale "nn" maps to
    // that identifier.
    if (p.primary == (id & 0x3FF)) return p.code;
  }
  return u"en";
}

// Sets the code and the identifier together so that they stay in step. Only a 0x prefix marks an
// identifier; other text is taken as a locale name.
bool SetLanguage(const std::string& text, DeviceProfile& profile) {
  uint64_t id = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (!ParseNumber(text, 0xFFFF, &id) || id == 0) return false;
    profile.ui_language_id = static_cast<uint16_t>(id);
    profile.ui_language = LanguageOfId(profile.ui_language_id);
    return true;
  }
  if (text.empty() || text.find_first_of(" \t") != std::string::npos) return false;
  profile.ui_language = LanguageOf(text);
  profile.ui_language_id = LanguageIdFromLocale(text);
  return true;
}

// "HKLM\Platform\Name" = "AD716" or "dword:5".
bool AddRegistryValue(const std::string& key, const std::string& value, DeviceProfile& profile) {
  DeviceRegistryValue v;
  // The first backslash ends the root and the last one starts the value name; what lies between is
  // the key path and may hold more backslashes. In "HKLM\Platform\Name" they stand at 4 and 13,
  // which gives "Platform" and "Name".
  const size_t first = key.find('\\');
  const size_t last = key.rfind('\\');
  if (first == std::string::npos || last == first || last + 1 >= key.size()) return false;
  const std::string root = LowerAscii(key.substr(0, first));
  if (root == "hklm" || root == "hkey_local_machine") {
    v.current_user = false;
  } else if (root == "hkcu" || root == "hkey_current_user") {
    v.current_user = true;
  } else {
    return false;
  }
  v.key = Utf8ToUtf16(key.substr(first + 1, last - first - 1));
  v.name = Utf8ToUtf16(key.substr(last + 1));
  // Digits without 0x are decimal here, unlike in a .reg file: "dword:10" is ten.
  if (LowerAscii(value.substr(0, 6)) == "dword:") {
    uint64_t n = 0;
    if (!ParseNumber(Trim(value.substr(6)), 0xFFFFFFFFu, &n)) return false;
    v.is_dword = true;
    v.dword = static_cast<uint32_t>(n);
  } else {
    // The "sz:" prefix allows text that itself looks like a number entry: "sz:dword:5" stores the
    // string "dword:5".
    v.text = Utf8ToUtf16(LowerAscii(value.substr(0, 3)) == "sz:" ? value.substr(3) : value);
  }
  // Appends without looking for an equal key and name, so duplicates stay in the list in the order
  // they were read.
  profile.registry.push_back(std::move(v));
  return true;
}

bool ApplyLine(const std::string& key_in, const std::string& value, DeviceProfile& profile) {
  // Only this lowered copy is compared; registry lines get key_in, so the stored key and name keep
  // their case.
  const std::string key = LowerAscii(key_in);
  uint64_t n = 0;
  if (key == "screen") return ParseScreen(value, profile);
  if (key == "platform") {
    const std::string t = LowerAscii(value);
    if (t == "pocketpc") {
      profile.platform_type = u"PocketPC";
    } else if (t == "smartphone") {
      profile.platform_type = u"Smartphone";
    } else {
      return false;
    }
    return true;
  }
  if (key == "os_version") return ParseVersion(value, profile);
  if (key == "oem_info") {
    profile.oem_info = Utf8ToUtf16(value);
    return true;
  }
  if (key == "oem_hardware") {
    // "none" empties the optional, which differs from "0", a value that is present.
    if (LowerAscii(value) == "none") {
      profile.oem_hardware.reset();
      return true;
    }
    if (!ParseNumber(value, 0xFFFFFFFFu, &n)) return false;
    profile.oem_hardware = static_cast<uint32_t>(n);
    return true;
  }
  if (key == "ppi") {
    if (!ParseNumber(value, 10000, &n)) return false;
    profile.pixels_per_inch = static_cast<int32_t>(n);
    return true;
  }
  if (key == "language") return SetLanguage(value, profile);
  if (key == "vibrator") return ParseBool(value, &profile.has_vibrator);
  if (key == "leds") {
    if (!ParseNumber(value, 32, &n)) return false;
    profile.notification_leds = static_cast<uint32_t>(n);
    return true;
  }
  if (key_in.find('\\') != std::string::npos) return AddRegistryValue(key_in, value, profile);
  return false;
}

// The locale the user interface speaks, the way programs pick their messages.
std::string MessagesLocale() {
  // The usual POSIX precedence; a variable that is set but empty counts as unset.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "C";
}

}  // namespace

uint16_t LanguageIdFromLocale(const std::string& locale) {
  // "de_AT.UTF-8" becomes "de_at", then language "de" and region "at", which finds 0x0C07.
  const std::string base = LowerAscii(locale.substr(0, locale.find_first_of(".@")));
  const std::string lang = base.substr(0, base.find('_'));
  const std::string region = base.find('_') == std::string::npos ? "" : base.substr(base.find('_') + 1);
  static const struct {
    const char* lang;
    const char* region;  // "" for the language's default
    uint16_t id;
  } kTable[] = {
      {"en", "", 0x0409}, {"en", "gb", 0x0809}, {"en", "au", 0x0C09}, {"en", "ca", 0x1009},
      {"de", "", 0x0407}, {"de", "ch", 0x0807}, {"de", "at", 0x0C07}, {"it", "", 0x0410},
      {"es", "", 0x040A}, {"es", "mx", 0x080A}, {"ru", "", 0x0419}, {"fr", "", 0x040C},
      {"fr", "be", 0x080C}, {"fr", "ca", 0x0C0C}, {"fr", "ch", 0x100C}, {"th", "", 0x041E},
      {"da", "", 0x0406}, {"pt", "", 0x0816}, {"pt", "br", 0x0416}, {"cs", "", 0x0405},
      {"pl", "", 0x0415}, {"zh", "", 0x0804}, {"zh", "tw", 0x0404}, {"zh", "hk", 0x0C04},
      {"zh", "sg", 0x1004}, {"ja", "", 0x0411}, {"nl", "", 0x0413}, {"nl", "be", 0x0813},
      {"el", "", 0x0408}, {"sk", "", 0x041B}, {"sv", "", 0x041D}, {"nb", "", 0x0414},
      {"no", "", 0x0414}, {"nn", "", 0x0814}, {"fi", "", 0x040B}, {"ar", "", 0x0401},
      {"ko", "", 0x0412}, {"tr", "", 0x041F}, {"he", "", 0x040D}, {"hu", "", 0x040E},
  };
  uint16_t fallback = 0x0409;
  for (const auto& e : kTable) {
    if (lang != e.lang) continue;
    if (region == e.region) return e.id;
    // Remembers the language's default while the search for the region goes on: "de_LU" matches no
    // region and ends with 0x0407. A language not in the table keeps 0x0409.
    if (e.region[0] == '\0') fallback = e.id;
  }
  return fallback;
}

// Lines take effect as they are read, so a false result can come with a partly changed profile.
// Messages are appended to *problems, which must not be null.
bool ParseDeviceFile(std::string_view text, const std::string& source, DeviceProfile& profile,
                     std::string* problems) {
  bool ok = true;
  size_t line_no = 0, pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Trim(std::string(text.substr(pos, end - pos)));
    pos = end + 1;
    // Counted before blank and comment lines are skipped, so messages carry the line's real number
    // in the file.
    ++line_no;
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first '=', so a value may contain more of them but a registry key or name
    // cannot.
    const size_t eq = line.find('=');
    if (eq == std::string::npos ||
        !ApplyLine(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), profile)) {
      *problems += source + ":" + std::to_string(line_no) + ": unusable line '" + line + "'\n";
      ok = false;
    }
  }
  return ok;
}

bool LoadDeviceFile(const std::string& host_path, DeviceProfile& profile) {
  std::string text;
  if (!host::ReadSmallFile(host_path, kMaxDeviceFile, &text, nullptr)) {
    std::fprintf(stderr, "%s: cannot read the device file\n", host_path.c_str());
    return false;
  }
  std::string problems;
  const bool ok = ParseDeviceFile(text, host_path, profile, &problems);
  std::fputs(problems.c_str(), stderr);
  return ok;
}

// Later sources win. For the screen size, a --device file overrides QELPUZZLE_SCREEN, which
// overrides the file named by QELPUZZLE_DEVICE; --screen beats them all.
bool InitDeviceProfile(const std::vector<std::string>& args) {
  DeviceProfile profile;
  bool ok = true;
  {
    const std::string locale = MessagesLocale();
    profile.ui_language = LanguageOf(locale);
    profile.ui_language_id = LanguageIdFromLocale(locale);
  }
  if (const char* env = std::getenv("QELPUZZLE_DEVICE"); env && *env) {
    ok = LoadDeviceFile(env, profile) && ok;
  }
  if (const char* env = std::getenv("QELPUZZLE_SCREEN"); env && *env) {
    if (!ParseScreen(env, profile)) {
      std::fprintf(stderr, "QELPUZZLE_SCREEN: unsupported screen size '%s'\n", env);
      ok = false;
    }
  }
  // Only remembered in the loop and applied after it, so that a --device file standing later
  // cannot override it. The last --screen wins.
  const std::string* screen = nullptr;
  for (const std::string& arg : args) {
    if (arg.rfind("--device=", 0) == 0) {
      // The load stands before "&& ok" so that it still runs after an earlier failure.
      ok = LoadDeviceFile(arg.substr(9), profile) && ok;
    } else if (arg.rfind("--screen=", 0) == 0) {
      screen = &arg;
    } else if (arg == "--verbose") {
      profile.verbose = true;
    }
  }
  if (screen && !ParseScreen(screen->substr(9), profile)) {
    std::fprintf(stderr, "--screen: unsupported screen size '%s'\n", screen->c_str() + 9);
    ok = false;
  }
  if (const char* env = std::getenv(kDensityAwareVariable); env && *env) {
    bool aware = true;
    if (ParseBool(env, &aware)) {
      // This setting is not part of the profile and takes effect at once, before the profile is
      // installed.
      SetDensityAware(aware);
    } else {
      std::fprintf(stderr, "%s: '%s' is neither yes nor no\n", kDensityAwareVariable, env);
      ok = false;
    }
  }
  // Installed even when ok is false, with whatever could be used; the caller decides whether to go
  // on.
  Installed() = profile;
  ++g_generation;
  return ok;
}

// The reference stays valid across installs, but its contents change with them; copy what must
// stay the same.
const DeviceProfile& Device() { return Installed(); }

// Replaces the whole profile, merging nothing, and raises the generation even when the new one is
// equal.
void SetDeviceProfile(const DeviceProfile& profile) {
  Installed() = profile;
  ++g_generation;
}

uint64_t DeviceProfileGeneration() { return g_generation; }

}  // namespace qel::os
