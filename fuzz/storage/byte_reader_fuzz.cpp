// The field readers over any bytes: the input's first byte chooses the order
// of the reads, the rest is the record.
#include <cstdint>
#include <vector>

#include "storage/field_codec.h"
#include "storage/picture_result.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint32_t plan = data[0];
  ByteReader reader;
  reader.bytes.assign(data + 1, data + size);
  reader.bytes.shrink_to_fit();
  for (int step = 0; step < 64 && reader.cursor <= reader.bytes.size(); ++step) {
    uint32_t before = reader.cursor;
    switch ((plan + static_cast<uint32_t>(step)) % 6) {
      case 0: {
        uint32_t v;
        reader.ReadU32(v);
        break;
      }
      case 1: {
        Point p;
        reader.ReadPoint(p);
        break;
      }
      case 2: {
        std::u16string s;
        reader.ReadString(s);
        break;
      }
      case 3: {
        std::vector<uint8_t> b;
        reader.ReadBytes(b);
        break;
      }
      case 4: {
        std::vector<uint32_t> v(plan % 5, 1);
        ReadU32Vector(reader, v);
        // Never more elements than the record could hold.
        if (v.size() > reader.bytes.size() / 4 + 4) __builtin_trap();
        break;
      }
      case 5: {
        PictureResult r;
        ReadPictureResult(r, reader.bytes, reader.cursor);
        break;
      }
    }
    if (reader.cursor < before) __builtin_trap();
  }
  return 0;
}
