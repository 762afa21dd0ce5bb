// The game's JPEG decoder: libjpeg over a file that is already whole in
// memory. Every image loader and the custom-picture source decode through it.
//
// libjpeg reports a damaged file through an error exit that must not return.
// Ours destroys the decompressor and jumps back into the JpegDecoder call that
// was running, which answers false (or no row); the decoder is then closed.
// So a broken pack picture, or a custom picture that is not a JPEG at all,
// is simply an image that does not load. Only libjpeg's own C frames lie
// between the jump and its target, and the targets hold nothing that needs
// destroying.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include "base/geometry.h"

namespace qel {

class JpegDecoder {
 public:
  JpegDecoder();
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Creates the decompressor over the bytes (which must outlive the decoder)
  // and reads the header. False for a file that is not a JPEG image, a header
  // cut short, or any error; the decoder is then closed. libjpeg's default
  // output stays: grey for one-component files, RGB for three components.
  bool Open(const uint8_t* bytes, size_t count);
  // Reduced decoding by 1, 2, 4 or 8; call between Open and Start.
  void SetScaleDenominator(uint32_t denominator);
  // Starts decompression. False on an error or when the data ends before the
  // first row can be made.
  bool Start();
  // Reads the next output row into `row` (RowBuffer's size). Answers the
  // rows delivered: 0 at the end, when the data ends early, or on an error.
  // Refuses (0) a colour space other than grey and RGB, whose rows would
  // not fit the buffer.
  uint32_t ReadRow(uint8_t* row);
  // A new buffer for one output row (a previous one is freed): (output width
  // + 1) x 3 rounded down to a multiple of 4 bytes for colour output, output
  // width bytes for grey. Valid after Start; null when not started or out
  // of memory.
  uint8_t* RowBuffer();
  // Frees the row buffer and destroys the decompressor. Safe to repeat.
  void Close();

  bool IsOpen() const { return open_; }
  bool IsStarted() const { return open_ && started_; }
  // The picture's full size (after Open).
  Size ImageSize() const;
  // The size of the rows delivered (after Start).
  Size OutputSize() const;
  // The index of the next row ReadRow delivers.
  uint32_t OutputRow() const { return open_ ? info_.output_scanline : 0; }
  bool IsGreyOutput() const;
  bool IsRgbOutput() const;

 private:
  // The error manager with its owner beside it, so the error exit finds the
  // decoder to jump back into.
  struct ErrorManager {
    jpeg_error_mgr base;
    JpegDecoder* owner;
  };

  static void OnError(j_common_ptr info);
  static void OnMessage(j_common_ptr info);
  static void InitSource(j_decompress_ptr info);
  static boolean FillInput(j_decompress_ptr info);
  static void SkipInput(j_decompress_ptr info, long count);
  static boolean ResyncToRestart(j_decompress_ptr info, int desired);
  static void TermSource(j_decompress_ptr info);

  jpeg_decompress_struct info_{};
  ErrorManager error_{};
  jpeg_source_mgr source_{};  // next byte and bytes left, with the five routines
  std::unique_ptr<uint8_t[]> row_;  // owned; null until RowBuffer
  std::jmp_buf jump_{};             // armed by every call into libjpeg
  bool open_ = false;
  bool started_ = false;
};

}  // namespace qel
