// A setup library for the installer's tests. Every call is logged, one line
// each, to the file $QEL_TEST_SETUP_LOG with what it was given and whether
// the file $QEL_TEST_SETUP_PROBE exists at that moment; each answers the
// number in $QEL_TEST_SETUP_<ENTRY> (INSTALL_INIT, INSTALL_EXIT,
// UNINSTALL_INIT), 0 when it is not set.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

std::string Ascii(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
  return out;
}

int32_t Answer(const char* entry) {
  const char* value = std::getenv((std::string("QEL_TEST_SETUP_") + entry).c_str());
  return value ? std::atoi(value) : 0;
}

void Log(const std::string& line) {
  const char* log = std::getenv("QEL_TEST_SETUP_LOG");
  if (!log) return;
  const char* probe = std::getenv("QEL_TEST_SETUP_PROBE");
  struct stat st;
  const bool there = probe && ::stat(probe, &st) == 0;
  if (FILE* f = std::fopen(log, "a")) {
    std::fprintf(f, "%s probe=%s\n", line.c_str(), there ? "yes" : "no");
    std::fclose(f);
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t Install_Init(void* window, int32_t first_call,
                                                            int32_t previously_installed,
                                                            const char16_t* folder) {
  Log("Install_Init first=" + std::to_string(first_call) +
      " previous=" + std::to_string(previously_installed) + " folder=" + Ascii(folder));
  return Answer("INSTALL_INIT");
}

__attribute__((visibility("default"))) int32_t Install_Exit(void* window, const char16_t* folder,
                                                            uint16_t, uint16_t, uint16_t, uint16_t,
                                                            uint16_t) {
  Log("Install_Exit folder=" + Ascii(folder));
  return Answer("INSTALL_EXIT");
}

__attribute__((visibility("default"))) int32_t Uninstall_Init(void* window, const char16_t* folder) {
  Log("Uninstall_Init folder=" + Ascii(folder));
  return Answer("UNINSTALL_INIT");
}

__attribute__((visibility("default"))) int32_t Uninstall_Exit(void* window) {
  Log("Uninstall_Exit");
  return 0;
}

}  // extern "C"
