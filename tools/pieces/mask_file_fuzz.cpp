// Hostile piece-mask files: the strict reader and the decoders behind it
// must never read outside the bytes they are given.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pieces/mask_checks.h"
#include "pieces/mask_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qel::pieces::MaskFileContents contents;
  std::string error;
  if (!qel::pieces::ParseMaskFile(data, size, &contents, &error)) return 0;
  // Keep the work per input small: the checks walk the whole mask.
  if (static_cast<int64_t>(contents.width) * contents.height > (1 << 20)) return 0;
  qel::pieces::CheckCut(contents, &error);
  return 0;
}
