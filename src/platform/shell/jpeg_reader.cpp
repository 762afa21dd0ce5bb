// JPEG for the shell's picture loader, through libjpeg: grey and colour
// files, baseline or progressive. The four-channel files of print work
// (CMYK, YCCK) are refused, as the game's own JPEG reader shows nothing of
// them either.
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/shell/image_loader.h"

namespace qel::shell {
namespace {

// libjpeg's own memory for one picture: a progressive file keeps all its
// coefficients, sized by the header alone.
constexpr long kMaxDecoderMemory = 256L << 20;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool ended_early = false;
};

[[noreturn]] void OnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings stay quiet; a file that ends before its last row is noted, since
// libjpeg would fill the missing rows with grey and call the picture whole.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
    reinterpret_cast<ErrorManager*>(info->err)->ended_early = true;
  }
}

// Only plain C objects live in this frame, so leaving it by a jump skips no
// destructor; *out belongs to the caller.
bool Decode(jpeg_decompress_struct* info, ErrorManager* error, const uint8_t* bytes, size_t size,
            DecodedImage* out, uint64_t max_pixels) {
  if (setjmp(error->jump)) return false;
  jpeg_create_decompress(info);
  info->mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(info, bytes, static_cast<unsigned long>(size));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
  const bool grey = info->jpeg_color_space == JCS_GRAYSCALE;
  if (!grey && info->num_components != 3) return false;
  info->out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  if (!AllocateImage(info->image_width, info->image_height, out, max_pixels)) return false;
  if (!jpeg_start_decompress(info)) return false;
  if (static_cast<int64_t>(info->output_width) != out->width ||
      static_cast<int64_t>(info->output_height) != out->height ||
      info->output_components != (grey ? 1 : 3)) {
    return false;
  }
  while (info->output_scanline < info->output_height) {
    const int32_t y = static_cast<int32_t>(info->output_scanline);
    JSAMPROW rows[1] = {out->Row(y)};
    if (jpeg_read_scanlines(info, rows, 1) != 1) return false;
    if (grey) {
      // Spread the grey bytes over the row from its end, so none is
      // overwritten before it is read.
      uint8_t* row = out->Row(y);
      for (int32_t x = out->width - 1; x >= 0; --x) {
        const uint8_t v = row[x];
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
      }
    }
    if (error->ended_early) return false;
  }
  jpeg_finish_decompress(info);
  return !error->ended_early;
}

}  // namespace

bool DecodeJpeg(const uint8_t* bytes, size_t size, DecodedImage* out, uint64_t max_pixels) {
  *out = DecodedImage{};
  if (!bytes || size == 0 || size > ULONG_MAX) return false;
  jpeg_decompress_struct info{};
  ErrorManager error{};
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = OnError;
  error.base.emit_message = OnMessage;
  const bool ok = Decode(&info, &error, bytes, size, out, max_pixels);
  jpeg_destroy_decompress(&info);
  if (!ok) *out = DecodedImage{};
  return ok;
}

}  // namespace qel::shell
