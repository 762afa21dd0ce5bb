// The device's configuration service: processes a configuration document (a
// "wap-provisioningdoc" of nested "characteristic" elements with "parm"
// values) the way the device's configuration providers do. The one provider
// here is the uninstaller:
//
//   <wap-provisioningdoc>
//     <characteristic type="UnInstall">
//       <characteristic type="PACKAGE NAME">
//         <parm name="uninstall" value="1" />
//       </characteristic>
//     </characteristic>
//   </wap-provisioningdoc>
//
// uninstalls each named package through the device's installer, with its
// setup library's hooks, as if the user had removed it. The installer is the
// program that registered itself as HKEY_LOCAL_MACHINE "Software\Apps" value
// "Installer" (platform/installer registers at every run; the environment
// variable QELPUZZLE_INSTALLER names another one); it is started as
// `INSTALLER uninstall NAME` with an argument vector, never through a shell,
// and waited for. The document is outside input: it is read by a strict
// reader of a small part of XML (elements, attributes in either quote, the
// five named and the numeric character references, comments, an XML
// declaration, white space between elements) with limits on size and depth;
// anything else fails the whole document before anything is done.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel::shell {

// Flags of ProcessConfigDocument.
inline constexpr uint32_t kConfigProcess = 0x1;   // carry the document out
inline constexpr uint32_t kConfigMetadata = 0x2;  // describe it instead (not offered)

// Answers of ProcessConfigDocument.
inline constexpr int32_t kConfigOk = 0;
inline constexpr int32_t kConfigMalformed = 1;    // not a document this service reads
inline constexpr int32_t kConfigUnsupported = 2;  // a characteristic or flag no provider knows
inline constexpr int32_t kConfigFailed = 3;       // a provider could not do what was asked

inline constexpr size_t kMaxDocumentUnits = 1u << 20;
inline constexpr char16_t kAppsKey[] = u"Software\\Apps";
inline constexpr char16_t kInstallerValue[] = u"Installer";
inline constexpr const char* kInstallerVariable = "QELPUZZLE_INSTALLER";
inline constexpr int32_t kMaxDepth = 16;

struct ConfigElement {
  std::u16string name;
  std::vector<std::pair<std::u16string, std::u16string>> attributes;  // in document order
  std::vector<ConfigElement> children;

  // The attribute's value, or null.
  const std::u16string* Attribute(std::u16string_view attribute) const;
};

// Reads a document into its root element. False for anything outside the
// part of XML described above.
bool ParseConfigDocument(std::u16string_view text, ConfigElement* root);

// The installer program the service starts: QELPUZZLE_INSTALLER, else the
// registered one; empty when none is known.
std::u16string FindInstaller();

// Processes the document with kConfigProcess. `answer` (may be null) gets
// the document back as processed. Every characteristic is tried; the answer
// code is kConfigOk or the first failure met.
int32_t ProcessConfigDocument(std::u16string_view document, uint32_t flags, std::u16string* answer);

}  // namespace qel::shell
