// Any bytes as a configuration document (UTF-16 little-endian): reading never
// goes wrong. With the first byte odd, the rest is a package name instead:
// the setup library's uninstall document for it must read back to exactly
// that name, whatever the name holds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/shell/config_document.h"
#include "setup/uninstall_hooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::u16string text;
  for (size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  qel::shell::ConfigElement root;
  if ((data[0] & 1) == 0) {
    qel::shell::ParseConfigDocument(text, &root);
    return 0;
  }
  // A NUL cannot stand in a document at all; such a name fails as a whole.
  if (text.find(u'\0') != std::u16string::npos) return 0;
  if (!qel::shell::ParseConfigDocument(qel::BuildUninstallDocument(text), &root)) std::abort();
  if (root.children.size() != 1 || root.children[0].children.size() != 1) std::abort();
  const std::u16string* type = root.children[0].children[0].Attribute(u"type");
  if (!type || *type != text) std::abort();
  return 0;
}
