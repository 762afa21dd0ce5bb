#include "platform/installer/package.h"

#include <algorithm>
#include <charconv>

#include "base/utf.h"
#include "platform/os/files.h"

namespace qel::installer {
namespace {

std::string LineError(size_t line, const std::string& what) {
  return "package.txt:" + std::to_string(line) + ": " + what;
}

// The whole text has to be digits: "0x1F" gives 31, while "5a", "-5", a bare "0x" and 4294967296,
// one more than 32 bits hold, are refused. The output may have been changed even when the result
// is false.
bool ParseNumber(std::string_view text, uint32_t* out) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// Checks one part between separators at a time, at most 255 units each and 1024 in all. A leading,
// doubled or closing separator makes an empty part: for "A\" the second round starts at 2, which
// is also the end, and fails.
bool ValidKey(std::u16string_view key) {
  if (key.empty() || key.size() > 1024) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(key.find(u'\\', start), key.size());
    if (end == start || end - start > 255) return false;  // no empty part
    for (size_t i = start; i < end; ++i) {
      if (key[i] < 0x20) return false;
    }
    if (end == key.size()) return true;
    start = end + 1;
  }
}

// The key's parts, empty ones dropped, as the device registry walks them.
std::vector<std::u16string_view> KeyParts(std::u16string_view key) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  while (start <= key.size()) {
    const size_t end = std::min(key.find(u'\\', start), key.size());
    if (end > start) parts.push_back(key.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Whether the first key is the second or lies below it.
bool AtOrBelow(os::RegRoot root, std::u16string_view key, os::RegRoot base_root,
               std::u16string_view base, bool exactly) {
  if (root != base_root) return false;
  const std::vector<std::u16string_view> parts = KeyParts(key), base_parts = KeyParts(base);
  if (parts.empty() || parts.size() < base_parts.size()) return false;
  if (exactly && parts.size() != base_parts.size()) return false;
  for (size_t i = 0; i < base_parts.size(); ++i) {
    if (!EqualsAsciiNoCase(parts[i], base_parts[i])) return false;
  }
  return true;
}

}  // namespace

bool SameKey(os::RegRoot root_a, std::u16string_view a, os::RegRoot root_b, std::u16string_view b) {
  return AtOrBelow(root_a, a, root_b, b, true);
}

bool IsInstallerRecordKey(os::RegRoot root, std::u16string_view key) {
  return AtOrBelow(root, key, os::RegRoot::kLocalMachine, kAppsKey, false);
}

// The name becomes a single key below the Apps key, so a separator in it would create nested keys.
// Length is counted in UTF-16 units, and '/' is allowed.
bool IsValidPackageName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxPackageName) return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F || c == u'\\') return false;  // a key name of the device's list
  }
  return true;
}

bool ParseKeyPath(std::u16string_view text, os::RegRoot* root, std::u16string* key) {
  struct Prefix {
    const char16_t* text;
    os::RegRoot root;
  };
  const Prefix prefixes[] = {{u"HKLM\\", os::RegRoot::kLocalMachine},
                             {u"HKEY_LOCAL_MACHINE\\", os::RegRoot::kLocalMachine},
                             {u"HKCU\\", os::RegRoot::kCurrentUser},
                             {u"HKEY_CURRENT_USER\\", os::RegRoot::kCurrentUser}};
  for (const Prefix& p : prefixes) {
    const std::u16string_view prefix = p.text;
    // The text must be longer than the prefix, so "HKLM\" alone names no key. Prefixes match in
    // either case, and the outputs are set only on success.
    if (text.size() > prefix.size() && EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix)) {
      const std::u16string_view rest = text.substr(prefix.size());
      if (!ValidKey(rest)) return false;
      *root = p.root;
      key->assign(rest);
      return true;
    }
  }
  return false;
}

// Writes the short prefix whichever form was parsed: "HKEY_LOCAL_MACHINE\Software" comes back as
// "HKLM\Software". ParseKeyPath can read the result again.
std::u16string KeyPathText(os::RegRoot root, std::u16string_view key) {
  return (root == os::RegRoot::kCurrentUser ? u"HKCU\\" : u"HKLM\\") + std::u16string(key);
}

bool ParseManifest(std::string_view text, PackageManifest* manifest, std::string* error) {
  if (text.size() > kMaxManifestBytes) {
    *error = "package.txt: larger than a manifest can be";
    return false;
  }
  PackageManifest out;
  bool have_setup = false;
  size_t line_number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      *error = LineError(line_number, "expected KEY=VALUE");
      return false;
    }
    const std::string_view key = line.substr(0, eq);
    const std::u16string value = Utf8ToUtf16(line.substr(eq + 1));
    if (key == "name") {
      if (!out.name.empty()) {
        *error = LineError(line_number, "a second name");
        return false;
      }
      if (!IsValidPackageName(value)) {
        *error = LineError(line_number, "not a usable package name");
        return false;
      }
      out.name = value;
    } else if (key == "setup") {
      if (have_setup) {
        *error = LineError(line_number, "a second setup library");
        return false;
      }
      if (value.empty() || value == u"." || value == u".." || value == kManifestName ||
          value.find_first_of(u"/\\") != std::u16string::npos) {
        *error = LineError(line_number, "the setup library must be a file of the package folder");
        return false;
      }
      have_setup = true;
      out.setup_library = value;
    } else if (key == "value") {
      if (out.values.size() >= kMaxValues) {
        *error = LineError(line_number, "too many values");
        return false;
      }
      const size_t bar1 = value.find(u'|');
      const size_t bar2 = bar1 == std::u16string::npos ? bar1 : value.find(u'|', bar1 + 1);
      RegistryEntry entry;
      if (bar2 == std::u16string::npos ||
          !ParseKeyPath(std::u16string_view(value).substr(0, bar1), &entry.root, &entry.key)) {
        *error = LineError(line_number, "expected value=HKLM\\KEY|NAME|sz:TEXT or dword:NUMBER");
        return false;
      }
      // What the installer knows of every package lives there; a package
      // writing it could have another's files deleted or the installer replaced.
      if (IsInstallerRecordKey(entry.root, entry.key)) {
        *error = LineError(line_number, "the installer's own records (HKLM\\" +
                                            Utf16ToUtf8(kAppsKey) + ") are not a package's to write");
        return false;
      }
      entry.name = value.substr(bar1 + 1, bar2 - bar1 - 1);
      const std::u16string data = value.substr(bar2 + 1);
      if (entry.name.size() > 255) {
        *error = LineError(line_number, "the value's name is too long");
        return false;
      }
      if (data.rfind(u"sz:", 0) == 0) {
        entry.type = os::kRegSz;
        entry.text = data.substr(3);
      } else if (data.rfind(u"dword:", 0) == 0 && ParseNumber(Utf16ToUtf8(data.substr(6)), &entry.dword)) {
        entry.type = os::kRegDword;
      } else {
        *error = LineError(line_number, "the content must be sz:TEXT or dword:NUMBER");
        return false;
      }
      out.values.push_back(std::move(entry));
    } else {
      *error = LineError(line_number, "unknown key '" + std::string(key) + "'");
      return false;
    }
  }
  if (out.name.empty()) {
    *error = "package.txt: the package has no name";
    return false;
  }
  *manifest = std::move(out);
  return true;
}

bool LoadManifest(const std::u16string& package_folder, PackageManifest* manifest,
                  std::string* error) {
  std::u16string path = package_folder;
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  path += kManifestName;
  os::File file = os::File::Open(path, os::kOpenExisting, os::kAccessRead);
  if (!file.IsOpen()) {
    *error = Utf16ToUtf8(path) + ": cannot be read";
    return false;
  }
  const uint64_t size = file.Size();
  // Tested before the buffer is allocated; it also keeps the cast to 32 bits below from losing
  // anything.
  if (size > kMaxManifestBytes) {
    *error = Utf16ToUtf8(path) + ": larger than a manifest can be";
    return false;
  }
  std::string text(static_cast<size_t>(size), '\0');
  // A short read counts as a failure, since a truncated manifest could still parse and silently
  // lose its last lines.
  if (file.Read(text.data(), static_cast<uint32_t>(size)) != size) {
    *error = Utf16ToUtf8(path) + ": cannot be read";
    return false;
  }
  return ParseManifest(text, manifest, error);
}

std::u16string ExpandInstallDir(std::u16string_view text, std::u16string_view folder) {
  static constexpr std::u16string_view kToken = u"%InstallDir%";
  std::u16string out;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(kToken, start);
    if (at == std::u16string_view::npos) break;
    out += text.substr(start, at - start);
    out += folder;
    // The search goes on behind the token in the source text, so a folder that itself contains
    // %InstallDir% is not expanded again. With the folder "/apps/Q", "%InstallDir%/a.pak" becomes
    // "/apps/Q/a.pak".
    start = at + kToken.size();
  }
  out += text.substr(start);
  return out;
}

}  // namespace qel::installer
