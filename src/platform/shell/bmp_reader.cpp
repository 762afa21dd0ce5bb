// The shell's BMP reader: every layout a picture program of the device's day
// writes, short of run-length compression.
#include <bit>
#include <cstring>

#include "base/endian.h"
#include "platform/shell/image_loader.h"

namespace qel::shell {
namespace {

constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;  // bit fields with a fourth (alpha) mask

// One colour channel of a bit-field pixel, widened to 8 bits.
struct Channel {
  // An empty mask must not reach the shift: countr_zero(0) is 32, and shifting a 32-bit value that
  // far is undefined. It gets shift 0 and max 0 instead, which makes the channel read as 0. The
  // mask 0x03E0 gives shift 5 and max 31.
  explicit Channel(uint32_t mask) : mask(mask), shift(mask ? std::countr_zero(mask) : 0) {
    max = mask >> shift;
  }
  uint8_t operator()(uint32_t pixel) const {
    if (!max) return 0;
    const uint64_t v = (pixel & mask) >> shift;
    // Scales so that the channel's largest value becomes 255: with max 31, 31 gives 255 and 16
    // gives 131. The product needs 64 bits because a mask may be up to 32 bits wide.
    return static_cast<uint8_t>(v * 255 / max);
  }
  uint32_t mask;
  int shift;
  uint32_t max = 0;
};

}  // namespace

// Checks the headers, masks, colour table and data size in turn, and touches `out` only once all
// of them have passed. The pixels are written as red, green, blue bytes, top row first, whatever
// order the file uses.
bool DecodeBmpFile(const uint8_t* bytes, size_t size, DecodedImage* out, uint64_t max_pixels) {
  if (!bytes || size < 14 + 12 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint64_t pixel_offset = LoadLE32(bytes + 10);
  const uint64_t header_size = LoadLE32(bytes + 14);
  const bool core = header_size == 12;
  if (!core && header_size < 40) return false;
  // The sizes are held in 64 bits, so a huge header_size cannot wrap this sum. Past this point
  // every fixed header field read below lies within the file.
  if (14 + header_size > size) return false;

  int64_t width = 0;
  int64_t height = 0;
  uint32_t bits = 0;
  uint32_t compression = kRgb;
  uint32_t colours_used = 0;
  if (core) {
    width = LoadLE16(bytes + 18);
    height = LoadLE16(bytes + 20);
    bits = LoadLE16(bytes + 24);
  } else {
    width = static_cast<int32_t>(LoadLE32(bytes + 18));
    height = static_cast<int32_t>(LoadLE32(bytes + 22));
    bits = LoadLE16(bytes + 28);
    compression = LoadLE32(bytes + 30);
    colours_used = LoadLE32(bytes + 46);
  }
  const bool top_down = height < 0;
  // Negated in 64 bits, since the lowest 32-bit height has no positive 32-bit counterpart.
  if (top_down) height = -height;
  if (width < 1 || height < 1) return false;

  // Channel masks: inside the larger headers, else just after the 40 bytes.
  uint64_t table_offset = 14 + header_size;
  uint32_t masks[3] = {0, 0, 0};
  const bool bit_fields = compression == kBitFields || compression == kAlphaBitFields;
  if (bit_fields) {
    if (bits != 16 && bits != 32) return false;
    uint64_t at = 14 + 40;
    if (header_size < 52) {
      // With a short header the masks come first and the colour table moves behind them. The
      // fourth mask is stepped over but not read, as the output has no alpha.
      at = table_offset;
      table_offset += compression == kAlphaBitFields ? 16 : 12;
      if (table_offset > size) return false;
    }
    for (uint32_t& m : masks) {
      m = LoadLE32(bytes + at);
      at += 4;
    }
  } else if (compression != kRgb) {
    return false;
  } else if (bits == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bits == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0x00FF00;
    masks[2] = 0x0000FF;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;

  // The colour table, as far as the file really holds one; an index beyond
  // it is black.
  uint32_t palette[256] = {};
  if (bits <= 8) {
    const uint64_t entry = core ? 3 : 4;
    uint64_t count = uint64_t{1} << bits;
    if (colours_used && colours_used < count) count = colours_used;
    uint64_t end = size;
    // The table ends where the pixels begin, if that lies behind its start. With a 40-byte header
    // and pixel_offset 118, (118 - 54) / 4 leaves room for 16 entries, even if 256 are claimed.
    if (pixel_offset >= table_offset && pixel_offset < end) end = pixel_offset;
    const uint64_t room = end > table_offset ? (end - table_offset) / entry : 0;
    if (count > room) count = room;
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* p = bytes + table_offset + i * entry;
      palette[i] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
  }

  // Rows: each a whole number of 32-bit words; the last one may lack its padding.
  const uint64_t stride = (static_cast<uint64_t>(bits) * static_cast<uint64_t>(width) + 31) / 32 * 4;
  const uint64_t row_bytes = (static_cast<uint64_t>(bits) * static_cast<uint64_t>(width) + 7) / 8;
  const uint64_t data = pixel_offset ? pixel_offset : table_offset;
  if (data > size) return false;
  // At 24 bits and width 3 the stride is 12 bytes but row_bytes is 9, so the last row needs only
  // 9. Even the largest width and height keep this sum below 2^64. It comes before the allocation,
  // so that a tiny file claiming a huge picture is refused first.
  if (stride * static_cast<uint64_t>(height - 1) + row_bytes > size - data) return false;
  if (!AllocateImage(width, height, out, max_pixels)) return false;

  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
  for (int64_t r = 0; r < height; ++r) {
    const uint8_t* src = bytes + data + static_cast<uint64_t>(r) * stride;
    uint8_t* dst = out->Row(static_cast<int32_t>(top_down ? r : height - 1 - r));
    for (int64_t x = 0; x < width; ++x, dst += 3) {
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const uint64_t bit = static_cast<uint64_t>(x) * bits;
          // The leftmost pixel sits in the highest bits of its byte. At 4 bits, x = 3 gives bit
          // 12: byte 1, shift 0, the low half; x = 2 takes the high half of the same byte.
          const uint32_t index =
              (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          const uint32_t c = palette[index];
          dst[0] = static_cast<uint8_t>(c >> 16);
          dst[1] = static_cast<uint8_t>(c >> 8);
          dst[2] = static_cast<uint8_t>(c);
          break;
        }
        case 24:
          dst[0] = src[x * 3 + 2];
          dst[1] = src[x * 3 + 1];
          dst[2] = src[x * 3];
          break;
        default: {
          const uint32_t p = bits == 16 ? LoadLE16(src + x * 2) : LoadLE32(src + x * 4);
          dst[0] = red(p);
          dst[1] = green(p);
          dst[2] = blue(p);
          break;
        }
      }
    }
  }
  return true;
}

}  // namespace qel::shell
