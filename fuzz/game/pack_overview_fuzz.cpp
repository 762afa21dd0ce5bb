// An overview text from any bytes, applied to a pack whose texts, name and
// title are the keys the fuzzer is most likely to meet.
#include <cstddef>
#include <cstdint>

#include "fuzz_files.h"
#include "game/pack.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RefPtr<Pack> pack = MakeRef<Pack>(fuzz::OneFile(u"overview_en.txt", data, size));
  pack->name = u"a";
  pack->title = u"b";
  for (const char16_t* key : {u"a", u"x", u"", u"ab"}) {
    PictureRecord picture;
    picture.name = u"n";
    picture.text = key;
    pack->pictures.push_back(picture);
  }
  pack->LoadOverview(u"overview_en.txt");
  LoadPackOverview(*pack);
  return 0;
}
