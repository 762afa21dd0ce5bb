// Any bytes as a headless script: parsing answers a step list or an error
// naming a line, and never reads outside the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/kit/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qel::kit::Script script;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!qel::kit::ParseScript(text, "fuzz.txt", script, error)) {
    if (error.rfind("fuzz.txt:", 0) != 0) __builtin_trap();
  }
  return 0;
}
