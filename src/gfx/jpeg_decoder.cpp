#include "gfx/jpeg_decoder.h"

#include <algorithm>
#include <new>

namespace qel {
namespace {

// libjpeg's own memory for one picture. A progressive file keeps all its
// coefficients, sized by the header alone; beyond this the file is refused
// rather than the device running out of memory.
constexpr long kMaxDecoderMemory = 256L << 20;

}  // namespace

JpegDecoder::JpegDecoder() { error_.owner = this; }

JpegDecoder::~JpegDecoder() { Close(); }

void JpegDecoder::OnError(j_common_ptr info) {
  JpegDecoder* self = reinterpret_cast<ErrorManager*>(info->err)->owner;
  jpeg_destroy(info);
  self->open_ = false;
  self->started_ = false;
  std::longjmp(self->jump_, 1);
}

void JpegDecoder::OnMessage(j_common_ptr info) {
  // Formatted and dropped: the game neither shows nor logs decoder messages.
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
}

void JpegDecoder::InitSource(j_decompress_ptr) {}
void JpegDecoder::TermSource(j_decompress_ptr) {}

// The whole file is already in memory: there is never more to fetch, so
// running out suspends the decoder and it stops at the last whole row.
boolean JpegDecoder::FillInput(j_decompress_ptr) { return FALSE; }
boolean JpegDecoder::ResyncToRestart(j_decompress_ptr, int) { return FALSE; }

void JpegDecoder::SkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = info->src;
  const size_t n = std::min(static_cast<size_t>(count), src->bytes_in_buffer);
  src->next_input_byte += n;
  src->bytes_in_buffer -= n;
}

bool JpegDecoder::Open(const uint8_t* bytes, size_t count) {
  Close();
  if (!bytes || count == 0) return false;
  info_.err = jpeg_std_error(&error_.base);
  error_.base.error_exit = OnError;
  error_.base.output_message = OnMessage;
  if (setjmp(jump_)) return false;  // OnError has destroyed the decompressor
  jpeg_CreateDecompress(&info_, JPEG_LIB_VERSION, sizeof(info_));
  open_ = true;
  info_.mem->max_memory_to_use = kMaxDecoderMemory;
  source_.init_source = InitSource;
  source_.fill_input_buffer = FillInput;
  source_.skip_input_data = SkipInput;
  source_.resync_to_restart = ResyncToRestart;
  source_.term_source = TermSource;
  source_.next_input_byte = bytes;
  source_.bytes_in_buffer = count;
  info_.src = &source_;
  if (jpeg_read_header(&info_, TRUE) != JPEG_HEADER_OK) {
    Close();
    return false;
  }
  return true;
}

void JpegDecoder::SetScaleDenominator(uint32_t denominator) {
  if (!open_ || started_) return;
  info_.scale_num = 1;
  info_.scale_denom = denominator;
}

bool JpegDecoder::Start() {
  if (!open_ || started_) return false;
  if (setjmp(jump_)) return false;
  if (!jpeg_start_decompress(&info_)) {
    Close();
    return false;
  }
  started_ = true;
  return true;
}

uint32_t JpegDecoder::ReadRow(uint8_t* row) {
  if (!IsStarted() || !row) return 0;
  // Only grey and RGB rows fit the row buffer; a CMYK or YCCK file's four
  // components would overrun it.
  const int components = IsGreyOutput() ? 1 : IsRgbOutput() ? 3 : 0;
  if (!components || info_.output_components != components) return 0;
  if (info_.output_scanline >= info_.output_height) return 0;
  if (setjmp(jump_)) return 0;
  JSAMPROW rows[1] = {row};
  return jpeg_read_scanlines(&info_, rows, 1);
}

uint8_t* JpegDecoder::RowBuffer() {
  row_.reset();
  if (!IsStarted()) return nullptr;
  const size_t width = info_.output_width;
  const size_t bytes = IsGreyOutput() ? width : ((width + 1) * 3) & ~size_t{3};
  // Null when memory runs out: ReadRow then delivers nothing.
  row_.reset(new (std::nothrow) uint8_t[std::max<size_t>(bytes, 1)]());
  return row_.get();
}

void JpegDecoder::Close() {
  row_.reset();
  if (open_) jpeg_destroy_decompress(&info_);
  open_ = false;
  started_ = false;
}

Size JpegDecoder::ImageSize() const {
  if (!open_) return {};
  return {static_cast<int32_t>(info_.image_width), static_cast<int32_t>(info_.image_height)};
}

Size JpegDecoder::OutputSize() const {
  if (!IsStarted()) return {};
  return {static_cast<int32_t>(info_.output_width), static_cast<int32_t>(info_.output_height)};
}

bool JpegDecoder::IsGreyOutput() const {
  return open_ && info_.out_color_space == JCS_GRAYSCALE;
}

bool JpegDecoder::IsRgbOutput() const {
  return open_ && info_.out_color_space == JCS_RGB;
}

}  // namespace qel
