// qel-install: the device's installer as a program.
//
//   qel-install [DEVICE OPTIONS] install PACKAGE_FOLDER PROGRAM_FOLDER
//   qel-install [DEVICE OPTIONS] uninstall NAME
//   qel-install [DEVICE OPTIONS] list
//
// Device options: --screen=WxH and --device=FILE (platform/os/device_profile.h).
// They are handed on through the environment (QELPUZZLE_SCREEN,
// QELPUZZLE_DEVICE), so a setup library and the programs it starts see the
// same device as the installer.
//
// Exit code: 0 done; 1 the package was refused, cancelled, removed again by
// its setup or could not be installed; 2 a usage error.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/utf.h"
#include "platform/installer/installer.h"
#include "platform/os/device_profile.h"
#include "platform/os/files.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: qel-install [--screen=WxH] [--device=FILE] install PACKAGE_FOLDER PROGRAM_FOLDER\n"
               "       qel-install [--screen=WxH] [--device=FILE] uninstall NAME\n"
               "       qel-install list\n");
  return 2;
}

int Report(qel::installer::Status status, const std::string& error) {
  if (status == qel::installer::Status::kOk) return 0;
  std::fprintf(stderr, "qel-install: %s\n",
               error.empty() ? qel::installer::StatusText(status) : error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  std::vector<std::string> words;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--screen=", 0) == 0) {
      ::setenv("QELPUZZLE_SCREEN", arg.c_str() + 9, 1);
    } else if (arg.rfind("--device=", 0) == 0) {
      std::error_code ec;
      const std::filesystem::path file = std::filesystem::absolute(arg.substr(9), ec);
      ::setenv("QELPUZZLE_DEVICE", (ec ? arg.substr(9) : file.string()).c_str(), 1);
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "qel-install: unknown option %s\n", arg.c_str());
      return Usage();
    } else {
      words.push_back(arg);
    }
  }
  if (!qel::os::InitDeviceProfile({})) return Usage();
  // The configuration service starts this program to uninstall packages.
  qel::installer::RegisterInstaller(qel::os::GetProgramPath());

  std::string error;
  if (words.size() == 3 && words[0] == "install") {
    return Report(qel::installer::InstallPackage(qel::Utf8ToUtf16(words[1]),
                                                 qel::Utf8ToUtf16(words[2]), nullptr, &error),
                  error);
  }
  if (words.size() == 2 && words[0] == "uninstall") {
    return Report(qel::installer::UninstallPackage(qel::Utf8ToUtf16(words[1]), nullptr, &error),
                  error);
  }
  if (words.size() == 1 && words[0] == "list") {
    for (const std::u16string& name : qel::installer::ListInstalledPackages()) {
      qel::installer::InstalledPackage package;
      if (!qel::installer::FindInstalledPackage(name, &package)) continue;
      std::printf("%s\t%s\n", qel::Utf16ToUtf8(name).c_str(),
                  qel::Utf16ToUtf8(package.folder).c_str());
    }
    return 0;
  }
  return Usage();
}
