// A pack's "index.txt" from any bytes: the reader takes what rows it can and
// never reads beyond the file; every picture it keeps has its three cells.
#include <cstddef>
#include <cstdint>

#include "fuzz_files.h"
#include "game/pack.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RefPtr<Pack> pack = MakeRef<Pack>(fuzz::OneFile(kPackIndexName, data, size));
  const bool loaded = pack->LoadIndex(u"fuzz", kPackIndexName);
  if (loaded != !pack->pictures.empty()) __builtin_trap();
  for (const PictureRecord& picture : pack->pictures) {
    if (picture.name.empty() || picture.picturePath.empty() || picture.maskPath.empty()) {
      __builtin_trap();
    }
  }
  return 0;
}
