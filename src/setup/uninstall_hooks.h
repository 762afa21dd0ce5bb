// What the setup library does around an uninstallation: close a running
// game, uninstall the picture packs installed as packages of their own
// (unless this is the first half of a reinstallation), and afterwards remove
// the maker's shared keys that no other program uses any more.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qel {

inline constexpr char16_t kPacksKey[] = u"Software\\Qel Software\\Qel Puzzle\\Packs";
// Passes over the Packs key beyond one for each pack listed at the start.
inline constexpr int32_t kMaxPackPasses = 100;
// Value names are read up to this many units (with their NUL).
inline constexpr uint32_t kPackNameCapacity = 261;

// The hooks behind Uninstall_Init and Uninstall_Exit (see setup_library.h).
int32_t UninstallInit(void* window, const std::u16string& folder);
int32_t UninstallExit(void* window);

// Reads and deletes the reinstall flag; true when it was set.
bool TakeReinstallFlag();

// The device's configuration service, as the setup library calls it.
using ConfigService =
    std::function<int32_t(std::u16string_view document, uint32_t flags, std::u16string* answer)>;

// Uninstalls every package listed under the Packs key through the device's
// configuration service (UninstallPicturePacksWith: through `service`). A
// pack whose value stays after its uninstallation is reported on stderr and
// passed over; the answer is how many were.
void UninstallPicturePacks();
int32_t UninstallPicturePacksWith(const ConfigService& service);

// The configuration document that uninstalls one package. The name is
// escaped, so no name can add to the document or break it.
std::u16string BuildUninstallDocument(std::u16string_view package);

// Text escaped for an XML attribute value in double quotes.
std::u16string XmlEscape(std::u16string_view text);

void RemoveEmptySharedKeys();

}  // namespace qel
