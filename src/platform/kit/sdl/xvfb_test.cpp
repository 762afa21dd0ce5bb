// The kit's window on a real (virtual) X server: see xvfb_probe.cpp.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

bool InPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / program)) return true;
  }
  return false;
}

TEST(XvfbTest, RealWindowTakesMouseAndKeysAndShowsTheGamesFrames) {
#ifndef QEL_KIT_XVFB_PROBE
  GTEST_SKIP() << "built without X11 headers";
#else
  if (!InPath("xvfb-run") || !InPath("Xvfb") || !InPath("xauth")) {
    GTEST_SKIP() << "xvfb-run, Xvfb or xauth is not installed";
  }
  const std::string command = std::string("xvfb-run -a -s '-screen 0 1024x768x24' '") +
                              QEL_KIT_XVFB_PROBE + "' 2>&1";
  std::string output;
  int status = 0;
  // Servers started at the same moment can pick the same display number;
  // xvfb-run then fails before the probe runs, and trying again is enough.
  for (int attempt = 0; attempt < 3; ++attempt) {
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    output.clear();
    char buffer[1024];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    status = pclose(pipe);
    if (output.find("xvfb-run: error") == std::string::npos) break;
  }
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
#endif
}

}  // namespace
