// Built when the device's window links exist.
#include "platform/kit/runner.h"
#include "platform/os/window_link.h"

namespace qel::kit {

std::unique_ptr<os::WindowLink> ListenForWindowClass(const std::u16string& window_class) {
  return os::WindowLink::Listen(window_class);
}

}  // namespace qel::kit
