// Board set-up from a picture and a piece-mask file, and the mask-row
// operations the joins build merged masks with.
#include "game/board.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "base/endian.h"
#include "gfx/light_map.h"
#include "storage/stream.h"

namespace qel {

namespace {

// A file is read in pieces of this size, so that memory follows the bytes
// that really arrive and not a size the stream claims.
constexpr uint32_t kReadChunk = 64 * 1024;

// Grows the buffer by one piece, then cuts it to what Read delivered, so short reads leave no
// gaps. Only a read of 0 bytes ends the loop, and the cut before it removes the unused last piece.
void ReadWhole(Stream& stream, std::vector<uint8_t>* out) {
  out->clear();
  for (;;) {
    const size_t at = out->size();
    out->resize(at + kReadChunk);
    const uint32_t got = stream.Read(out->data() + at, kReadChunk);
    out->resize(at + got);
    if (got == 0) return;
  }
}

// Walks forward through the file; every size is checked against what is
// left, in 64 bits, before anything is taken.
class FileReader {
 public:
  // Borrows the vector's memory: the vector must not be resized or destroyed while the reader or a
  // pointer from Take is in use.
  explicit FileReader(const std::vector<uint8_t>& bytes)
      : data_(bytes.data()), size_(bytes.size()) {}
  const uint8_t* Take(uint64_t n) {
    // pos_ never passes size_, so this subtraction cannot wrap, whereas pos_ + n could for a huge
    // n. A refused Take leaves the position where it was.
    if (n > size_ - pos_) return nullptr;
    const uint8_t* p = data_ + pos_;
    pos_ += static_cast<size_t>(n);
    return p;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(LoadLE32(p)); }

}  // namespace

// The mask starts with one table entry per row (first pixel, pixel count, offset of its codes),
// and the codes follow the table. Each row must lie inside the piece's width, start inside the
// code area, and have codes that ReadMaskRow accepts within the bytes left there. Later code walks
// the codes without a size, so it relies on this check.
bool MaskFile::CheckRows(const uint8_t* mask, uint64_t mask_size, const Rect& home) {
  if (home.IsEmpty()) return false;
  const uint64_t rows = static_cast<uint64_t>(home.Height());
  const uint64_t width = static_cast<uint64_t>(home.Width());
  const uint64_t table = rows * MaskFile::kRowEntrySize;
  // Must come before the table is read and before the subtraction below, which would wrap for a
  // smaller mask.
  if (mask_size < table) return false;
  const uint8_t* codes = mask + table;
  const uint64_t code_size = mask_size - table;
  for (uint64_t y = 0; y < rows; ++y) {
    const uint8_t* entry = mask + y * MaskFile::kRowEntrySize;
    const uint64_t first = LoadLE16(entry);
    const uint64_t count = LoadLE16(entry + 2);
    const uint64_t offset = LoadLE32(entry + 4);
    if (first + count > width || offset > code_size) return false;
    if (!ReadMaskRow(codes + offset, code_size - offset, count, kMaskFullCoverage, nullptr,
                     nullptr)) {
      return false;
    }
  }
  return true;
}

// A byte below 128 is a shade for one cell; any other byte skips b - 128 cells. The cursor may end
// on the cell count but not pass it. With a 4 x 2 piece (8 cells), 133 moves to cell 5, 40 shades
// it and moves to 6, and 131 would reach 9 and is refused.
bool MaskFile::CheckShading(const uint8_t* bytes, uint64_t count, const Rect& home) {
  if (home.IsEmpty()) return false;
  const uint64_t cells = static_cast<uint64_t>(home.Width()) * static_cast<uint64_t>(home.Height());
  uint64_t cursor = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    if (b < 128) {
      if (cursor >= cells) return false;
      ++cursor;
    } else {
      cursor += b - 128u;
      if (cursor > cells) return false;
    }
  }
  return true;
}

namespace {

// Holds a piece until the whole file has been accepted, so that a bad later piece does not disturb
// the board's present pieces.
struct LoadedPiece {
  Piece piece;
  const uint8_t* shading = nullptr;  // inside the file buffer
  uint32_t shadingSize = 0;
};

}  // namespace

// Needs kHeaderSize readable bytes. The fields are gathered in a local, so out is untouched when
// the header is refused.
bool MaskFile::ReadHeader(const uint8_t* bytes, MaskFile* out) {
  MaskFile h;
  h.version = LoadLE32(bytes);
  if (h.version != kVersion6 && h.version != kVersion7) return false;
  h.width = LoadI32(bytes + 4);
  h.height = LoadI32(bytes + 8);
  h.pieceCount = LoadLE32(bytes + 12);
  // The fifth word depends on the version: flags in version 7, a count of legacy records in
  // version 6. The field that does not apply is 0, so a version 7 file has no records to skip.
  const uint32_t word5 = LoadLE32(bytes + 16);
  h.largestShading = LoadLE32(bytes + 20);
  h.flags = h.version == kVersion7 ? word5 : 0;
  h.legacyRecords = h.version == kVersion6 ? word5 : 0;
  // Those who choose masks divide by the mask size; no piece fits an empty
  // mask anyway.
  if (h.width <= 0 || h.height <= 0) return false;
  // LoadMasks allocates by pieceCount, so the limit has to hold before the header is accepted.
  if (h.pieceCount > kMaxPieces || h.legacyRecords > kMaxLegacyRecords) return false;
  *out = h;
  return true;
}

Board::Board(LightMap* light_map) : lightMap(light_map) {}

Board::~Board() = default;

// The picture and its size are set first because LoadMasks compares them with the mask header and
// shades the picture. It must be RGB565, since the shading writes through Row565.
bool Board::Start(RefPtr<Bitmap> new_picture, RefPtr<Stream> masks) {
  if (!new_picture || new_picture->Format() != PixelFormat::kRgb565) return false;
  picture = std::move(new_picture);
  width = picture->Width();
  height = picture->Height();
  return LoadMasks(std::move(masks));
}

bool Board::LoadMasks(RefPtr<Stream> masks) {
  if (!masks) return false;
  std::vector<uint8_t> file;
  ReadWhole(*masks, &file);
  masks = nullptr;

  FileReader in(file);
  const uint8_t* head = in.Take(MaskFile::kHeaderSize);
  MaskFile header;
  if (!head || !MaskFile::ReadHeader(head, &header)) return false;
  // The picture must match the masks exactly or be exactly twice as large both ways: 480 x 640
  // over 240 x 320 masks gives zoom 1. The doubling is done in 64 bits so that a large header size
  // cannot overflow.
  uint32_t new_zoom;
  if (int64_t{width} == 2 * int64_t{header.width} &&
      int64_t{height} == 2 * int64_t{header.height}) {
    new_zoom = 1;
  } else if (width == header.width && height == header.height) {
    new_zoom = 0;
  } else {
    return false;
  }
  // No piece's block can be larger than the file that holds it.
  if (header.largestShading > file.size()) return false;
  if (!in.Take(uint64_t{header.legacyRecords} * MaskFile::kLegacyRecordSize)) return false;

  std::vector<LoadedPiece> loaded(header.pieceCount);
  // Each piece is a header, its mask and its shading, one after another. The reader only moves
  // forward, so they must be taken in this order.
  for (uint32_t i = 0; i < header.pieceCount; ++i) {
    const uint8_t* ph = in.Take(MaskFile::kPieceHeaderSize);
    if (!ph) return false;
    const Rect home{LoadI32(ph), LoadI32(ph + 4), LoadI32(ph + 8), LoadI32(ph + 12)};
    // Emptiness is tested by comparing edges, so Height() below subtracts only values already
    // known to be in range.
    if (home.left < 0 || home.top < 0 || home.right > header.width || home.bottom > header.height ||
        home.IsEmpty()) {
      return false;
    }
    Piece& piece = loaded[i].piece;
    std::copy(ph + 16, ph + 24, piece.neighbours.begin());
    // The list ends at the first kNoNeighbour. Entries behind it stay unchecked, so whoever uses
    // the list must stop there too.
    for (const uint8_t n : piece.neighbours) {
      if (n == MaskFile::kNoNeighbour) break;
      if (n >= header.pieceCount) return false;
    }
    const uint32_t mask_size = LoadLE32(ph + 24);
    const uint32_t shading_size = LoadLE32(ph + 28);
    const uint32_t rows = static_cast<uint32_t>(home.Height());
    if (mask_size < uint64_t{rows} * MaskFile::kRowEntrySize) return false;
    if (shading_size > header.largestShading) return false;
    const uint8_t* mask = in.Take(mask_size);
    if (!mask) return false;
    const uint8_t* shading = in.Take(shading_size);
    if (!shading) return false;
    if (!MaskFile::CheckRows(mask, mask_size, home)) return false;
    if (!MaskFile::CheckShading(shading, shading_size, home)) return false;

    // One block: the row table, then the codes. It is owned through the row
    // table; the code area points into it.
    auto block = std::make_unique<MaskRow[]>((mask_size + MaskFile::kRowEntrySize - 1) /
                                             MaskFile::kRowEntrySize);
    // The array is counted in whole entries, rounded up, so codes that end partway through an
    // entry still fit. The table is used as copied, so MaskRow's layout and byte order must match
    // the file's.
    std::memcpy(block.get(), mask, mask_size);
    uint8_t* codes =
        reinterpret_cast<uint8_t*>(block.get()) + size_t{rows} * MaskFile::kRowEntrySize;
    piece.mask.Set(block.release(), rows, true, codes,
                   mask_size - rows * static_cast<uint32_t>(MaskFile::kRowEntrySize), false);
    piece.fixed = 0;
    piece.home = home;
    // Each piece starts as a group of its own, numbered by its index.
    piece.group = i;
    // Mask coordinates until the scatter places the pieces.
    piece.x = home.left;
    piece.y = home.top;
    loaded[i].shading = shading;
    loaded[i].shadingSize = shading_size;
  }

  // Nothing below returns false: the board's pieces and zoom change only once the whole file has
  // been checked.
  zoom = new_zoom;
  seams.scaleShift = static_cast<int32_t>(new_zoom);
  maskFlags = header.flags;
  pieces.clear();
  pieces.reserve(loaded.size());
  for (LoadedPiece& l : loaded) pieces.push_back(std::move(l.piece));
  fixedGroups.clear();
  looseGroups.resize(pieces.size());
  // These point into pieces, so the vector must not grow or be rebuilt without setting them again.
  for (size_t i = 0; i < pieces.size(); ++i) looseGroups[i] = &pieces[i];
  // Runs last because it needs pieces and zoom in place and the file buffer still alive. Shading
  // replaces each pixel by a value computed from itself, so a second pass over the same picture
  // would shade it twice.
  for (uint32_t i = 0; i < pieces.size(); ++i)
    ApplyShading(i, loaded[i].shading, loaded[i].shadingSize);
  rowBuffer.assign(2 * static_cast<size_t>(width), 0);
  return true;
}

// Walks the piece's cells row by row and shades the picture in place. For a piece 4 cells wide at
// (10, 20) with zoom 1, the bytes 133, 40 first skip 5 cells to column 1 of row 1; level 40 then
// goes to pixels 22 and 23 of rows 42 and 43.
void Board::ApplyShading(uint32_t index, const uint8_t* bytes, uint32_t count) {
  // Without a light map the pieces still load; the picture just stays unshaded.
  if (!picture || !lightMap || index >= pieces.size()) return;
  const Rect home = pieces[index].home;
  const int64_t w = home.Width();
  const int64_t h = home.Height();
  // Together with the carry below and the cy < h test, this keeps every write inside the picture,
  // including the px + 1 and py + 1 ones.
  if (w <= 0 || h <= 0 || home.left < 0 || home.top < 0 ||
      (int64_t{home.right} << zoom) > picture->Width() ||
      (int64_t{home.bottom} << zoom) > picture->Height()) {
    return;
  }
  int64_t cx = 0;
  int64_t cy = 0;
  for (uint32_t i = 0; i < count && cy < h; ++i) {
    const uint8_t b = bytes[i];
    if (b < 128) {
      const int32_t px = static_cast<int32_t>((home.left + cx) << zoom);
      const int32_t py = static_cast<int32_t>((home.top + cy) << zoom);
      uint16_t* row = picture->Row565(py);
      row[px] = lightMap->Shade(row[px], b);
      if (zoom) {
        row[px + 1] = lightMap->Shade(row[px + 1], b);
        uint16_t* below = picture->Row565(py + 1);
        below[px] = lightMap->Shade(below[px], b);
        below[px + 1] = lightMap->Shade(below[px + 1], b);
      }
      ++cx;
    } else {
      cx += b - 128;
    }
    // Past the right edge the excess carries into the next row of cells.
    if (cx >= w) {
      // One skip can cross several rows of a narrow piece: at width 10, skipping 120 cells from
      // column 3 gives 123, which is 12 rows down at column 3.
      cy += cx / w;
      cx %= w;
    }
  }
}

// Writes the results only when it returns true. It leaves the stream behind the header, so loading
// the masks afterwards needs a stream that is at its start again.
bool PeekMaskHeader(RefPtr<Stream> masks, Size* size, uint32_t* piece_count, uint32_t* flags) {
  if (!masks) return false;
  uint8_t bytes[MaskFile::kHeaderSize];
  uint32_t got = 0;
  // Read may deliver fewer bytes than asked, so it is repeated until the header is full or the
  // stream ends.
  while (got < sizeof(bytes)) {
    const uint32_t n = masks->Read(bytes + got, static_cast<uint32_t>(sizeof(bytes) - got));
    if (n == 0) break;
    got += n;
  }
  MaskFile header;
  if (got < sizeof(bytes) || !MaskFile::ReadHeader(bytes, &header)) return false;
  *size = Size{header.width, header.height};
  *piece_count = header.pieceCount;
  *flags = header.flags;
  return true;
}

// Returns how many code bytes cover n pixels. The bytes 0, 5 are 5 transparent pixels, 3 is a run
// of 3, and an edge code with its extra byte is 1 pixel, so n = 9 takes 5 bytes. The codes must
// really cover n pixels, since no size is passed, and n should fall between two codes, because a
// run is never split.
uint32_t SkipMaskPixels(const uint8_t* codes, int32_t n) {
  uint32_t bytes = 0;
  int64_t pixels = 0;
  while (pixels < n) {
    const uint8_t code = codes[bytes];
    if (code == 0) {
      pixels += codes[bytes + 1];
      bytes += 2;
    } else if (code < kMaskEdgeCode) {
      pixels += code;
      bytes += 1;
    } else {
      pixels += 1;
      bytes += 2;
    }
  }
  return bytes;
}

// Writes the first row's codes, the gap and the second row's codes, and returns the new end. The
// caller provides room for both code runs plus two bytes for each started 127 pixels of gap; out
// must not overlap either source, because memcpy is used.
uint8_t* SpliceMaskRows(uint8_t* out, int32_t gap, int32_t span_a, const uint8_t* codes_a,
                        int32_t span_b, const uint8_t* codes_b) {
  const uint32_t a = SkipMaskPixels(codes_a, span_a);
  std::memcpy(out, codes_a, a);
  out += a;
  // The gap in transparent codes of at most 127 pixels.
  for (int32_t left = gap; left > 0;) {
    // A gap of 300 becomes 127, 127 and 46, six bytes in all; a gap of 0 writes nothing.
    const int32_t k = std::min(left, kMaxOpaqueRun);
    *out++ = 0;
    *out++ = static_cast<uint8_t>(k);
    left -= k;
  }
  const uint32_t b = SkipMaskPixels(codes_b, span_b);
  std::memcpy(out, codes_b, b);
  return out + b;
}

uint8_t* EncodeMaskRow(uint8_t* out, uint16_t* picture_row, const uint8_t* coverage,
                       const uint8_t* shade, int32_t length, const LightMap& light_map) {
  // Must precede the cast to size_t, which would turn a negative length into a huge one.
  if (length <= 0) return out;
  // EncodeMaskCodes writes the codes, while the callback shades the picture pixel it is given.
  // Halving brings the 8-bit shade into the 0 to 127 range that the file's shading bytes use: 200
  // becomes 100.
  return EncodeMaskCodes(
      out, coverage, shade, static_cast<size_t>(length),
      [&](size_t i, uint8_t s) { picture_row[i] = light_map.Shade(picture_row[i], s >> 1); });
}

// Here one mask pixel stands for a 2 x 2 block of the picture: mask pixel 3 shades pixels 6 and 7
// in both rows. Each row must therefore hold 2 * length pixels, while coverage and shade hold
// length entries.
uint8_t* EncodeMaskRowZoomed(uint8_t* out, uint16_t* picture_row0, uint16_t* picture_row1,
                             const uint8_t* coverage, const uint8_t* shade, int32_t length,
                             const LightMap& light_map) {
  if (length <= 0) return out;
  return EncodeMaskCodes(out, coverage, shade, static_cast<size_t>(length),
                         [&](size_t i, uint8_t s) {
                           const int32_t level = s >> 1;
                           for (uint16_t* row : {picture_row0, picture_row1}) {
                             row[2 * i] = light_map.Shade(row[2 * i], level);
                             row[2 * i + 1] = light_map.Shade(row[2 * i + 1], level);
                           }
                         });
}

}  // namespace qel
