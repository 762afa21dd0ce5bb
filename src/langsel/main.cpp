// Parlance: keeps the one language file of the game that the player chooses.
#include <string>
#include <vector>

#include "langsel/parlance.h"
#include "platform/dialog/list_dialog.h"
#include "platform/os/device_profile.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  // The device this runs on; the dialog's window reads it too.
  qel::os::InitDeviceProfile(args);
  // The exit code is the closing command; the system keeps its low 8 bits,
  // so Done (0xE790) reads 0x90 to a parent that waits (the setup library
  // does not).
  return qel::ParlanceMain(args, [&args](const qel::dialog::ListDialog& list) {
    return qel::dialog::RunListDialog(list, args);
  });
}
