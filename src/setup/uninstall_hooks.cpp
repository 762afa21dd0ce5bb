#include "setup/uninstall_hooks.h"

#include <cstdio>

#include "base/utf.h"
#include "platform/os/registry.h"
#include "platform/shell/config_document.h"
#include "setup/install_hooks.h"
#include "setup/registry_key.h"
#include "setup/shared_keys.h"

namespace qel {

std::u16string XmlEscape(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&apos;"; break;
      default:
        // A tab, for example, becomes &#9; since XML parsers turn a raw tab in an attribute value
        // into a blank, and the name would no longer match.
        if (c < 0x20) {
          // Control characters survive only as references.
          out += u"&#" + Utf8ToUtf16(std::to_string(static_cast<int>(c))) + u";";
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::u16string BuildUninstallDocument(std::u16string_view package) {
  std::u16string doc;
  doc += u"<wap-provisioningdoc> ";
  doc += u"<characteristic type=\"UnInstall\"> ";
  doc += u"<characteristic type=\"" + XmlEscape(package) + u"\"> ";
  doc += u"<parm name=\"uninstall\" value=\"1\" /> ";
  doc += u"</characteristic> </characteristic> ";
  doc += u"</wap-provisioningdoc> ";
  return doc;
}

bool TakeReinstallFlag() {
  // Write access: the flag must really go, or every later uninstallation
  // would count as a reinstallation and keep the packs.
  RegistryKey key(os::RegHandle::LocalMachine(), kCompanyKey, false, false,
                  os::kKeyRead | os::kKeyWrite);
  if (!key.IsOpen()) return false;
  const uint32_t flag = key.ReadDword(kReinstallValue, 0, true);
  // Deleted whatever it held: a value of 2 answers false here and is gone all the same.
  os::RegDeleteValue(key.handle(), kReinstallValue);
  return flag == 1;
}

int32_t UninstallPicturePacksWith(const ConfigService& service) {
  RegistryKey packs(os::RegHandle::LocalMachine(), kPacksKey, false, false, os::kKeyRead);
  if (!packs.IsOpen()) return 0;
  auto value_name = [&](uint32_t index, std::u16string* name) {
    return os::RegEnumValue(packs.handle(), index, name, kPackNameCapacity, nullptr, nullptr,
                            nullptr) == os::kRegOk;
  };
  uint32_t listed = 0;
  os::RegQueryInfoKey(packs.handle(), nullptr, &listed);
  // The uninstallation of a pack removes its value, so the next pack moves up
  // to the same index. A value that stays is passed over, so the packs after
  // it still go; the bound only stops uninstallations that keep adding values.
  int32_t passed_over = 0;
  uint32_t index = 0;
  for (int64_t pass = 0; pass < static_cast<int64_t>(listed) + kMaxPackPasses; ++pass) {
    std::u16string name;
    if (!value_name(index, &name)) break;
    std::u16string answer;
    const int32_t result = service(BuildUninstallDocument(name), shell::kConfigProcess, &answer);
    std::u16string now;
    if (value_name(index, &now) && EqualsAsciiNoCase(now, name)) {
      std::string shown = Utf16ToUtf8(name);
      for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
      }
      std::fprintf(stderr, "rigger: the picture pack \"%s\" could not be uninstalled (%d); passed over\n",
                   shown.c_str(), result);
      ++passed_over;
      ++index;
    }
  }
  return passed_over;
}

void UninstallPicturePacks() {
  UninstallPicturePacksWith([](std::u16string_view document, uint32_t flags, std::u16string* answer) {
    return shell::ProcessConfigDocument(document, flags, answer);
  });
}

void RemoveEmptySharedKeys() {
  // One pass clears a parent together with its children only when the table lists the children
  // first, because a key with a subkey is skipped.
  for (const SharedKey& shared : kRemovedSharedKeys) {
    const os::RegHandle root = RootOf(shared.root);
    RegistryKey key(root, shared.path, false, false, os::kKeyRead);
    if (!key.IsOpen()) continue;
    std::u16string sub;
    if (key.FirstSubKey(&sub)) continue;  // another program of the maker still uses it
    if (shared.modules) {
      uint32_t values = 0;
      // A failed query counts as in use, so the key stays.
      if (os::RegQueryInfoKey(key.handle(), nullptr, &values) != os::kRegOk || values > 0) continue;
    }
    key.Close();
    DeleteKeyTree(root, shared.path);
  }
}

int32_t UninstallInit(void* window, const std::u16string& folder) {
  CloseRunningGame();
  if (!TakeReinstallFlag()) UninstallPicturePacks();
  return 0;
}

int32_t UninstallExit(void* window) {
  RemoveEmptySharedKeys();
  return 0;
}

}  // namespace qel
