// Built while the device has no window links yet: the window then cannot be
// reached by other programs (no bring-to-front, no posted close).
#include "platform/kit/runner.h"
#include "platform/os/window_link.h"

namespace qel::kit {

std::unique_ptr<os::WindowLink> ListenForWindowClass(const std::u16string&) { return nullptr; }

}  // namespace qel::kit
