#include "langsel/parlance.h"

#include "base/utf.h"
#include "platform/os/clock.h"
#include "platform/os/named_mutex.h"
#include "platform/os/window_link.h"

namespace qel {
namespace {

// The command line as a copy-data block: UTF-16 little-endian with its NUL.
std::vector<uint8_t> CopyDataOf(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  bytes.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

}  // namespace

std::u16string CommandLineOf(const std::vector<std::string>& args) {
  std::string line;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) == 0) continue;
    if (!line.empty()) line += ' ';
    line += args[i];
  }
  return Utf8ToUtf16(line);
}

int32_t ParlanceMain(const std::vector<std::string>& args,
                     const LanguageDialog::DialogRunner& show) {
  const std::u16string command_line = CommandLineOf(args);

  uint32_t last_error = os::kErrorSuccess;
  os::NamedMutex mutex = os::NamedMutex::Create(kParlanceName, &last_error);
  if (last_error == os::kErrorAlreadyExists) {
    // Another selector runs: hand it this command line and bring it up. Its
    // dialog's window is found by the class the dialog gives it.
    const std::u16string window_class = dialog::WindowClassOf(u"Language");
    for (int32_t attempt = 0; attempt < kInstanceTries; ++attempt) {
      std::unique_ptr<os::RemoteWindow> window = os::RemoteWindow::Find(window_class);
      if (!window) {
        os::Sleep(kInstanceRetryMs);
        continue;
      }
      if (!command_line.empty()) window->SendCopyData(0, CopyDataOf(command_line));
      window->BringToFront();
      return 0;
    }
    // Never found: the other one shows nothing (or hangs); run after all.
  }

  LanguageDialog dialog;
  return dialog.Run(command_line, show);
}

}  // namespace qel
