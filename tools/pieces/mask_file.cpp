/*
 * Converts mask contents to file bytes and back, and expands single pieces into one value per
 * cell. The parser takes the header, the piece headers and their blocks in file order through a
 * bounds-checked reader, then hands each piece's rows and shading to the board's checks. The two
 * decoders repeat those checks first, so their own loops write without testing each cell. The
 * writer validates nothing and lays down what it is given.
 */
#include "pieces/mask_file.h"

#include <algorithm>

#include "base/endian.h"
#include "game/board.h"
#include "pieces/mask_codes.h"

namespace qel::pieces {

namespace {

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t b[4];
  StoreLE32(b, v);
  out->insert(out->end(), b, b + 4);
}

// Reads forward through the file; every size is checked against what is
// left, in 64 bits, before anything is taken.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Cannot wrap, because `pos_` moves only in Take and there by no more than what is left.
  uint64_t left() const { return size_ - pos_; }
  // Returns a pointer into the caller's bytes, not a copy, or null without moving when too few
  // remain. Taking 0 bytes gives the current position, so an empty shading block is not mistaken
  // for a short file.
  const uint8_t* Take(uint64_t n) {
    if (n > left()) return nullptr;
    const uint8_t* p = data_ + pos_;
    pos_ += static_cast<size_t>(n);
    return p;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// The checks of one piece's mask and shading bytes are the board's own, so
// that this reader accepts exactly the pieces the game loads.
bool CheckRows(const PieceRecord& piece, std::string* error) {
  if (!MaskFile::CheckRows(piece.mask.data(), piece.mask.size(), piece.home)) {
    return Fail(error, "row table or row codes do not fit the home rectangle");
  }
  return true;
}

bool CheckShading(const PieceRecord& piece, std::string* error) {
  if (!MaskFile::CheckShading(piece.shading.data(), piece.shading.size(), piece.home)) {
    return Fail(error, "shading walk beyond the home rectangle");
  }
  return true;
}

}  // namespace

std::vector<uint8_t> SerializeMaskFile(const MaskFileContents& contents) {
  // The header comes before the pieces but holds the size of their largest shading block, so the
  // pieces are measured in a pass of their own. `total` only serves to reserve the memory once.
  size_t largest = 0;
  size_t total = kMaskHeaderSize;
  for (const PieceRecord& p : contents.pieces) {
    largest = std::max(largest, p.shading.size());
    total += kPieceHeaderSize + p.mask.size() + p.shading.size();
  }
  const bool v6 = contents.version == kMaskVersion6;
  if (v6) total += contents.legacy_records * kLegacyRecordSize;
  std::vector<uint8_t> out;
  out.reserve(total);
  PutU32(&out, contents.version);
  PutU32(&out, static_cast<uint32_t>(contents.width));
  PutU32(&out, static_cast<uint32_t>(contents.height));
  PutU32(&out, static_cast<uint32_t>(contents.pieces.size()));
  // Both versions share this word, so version 6 output loses the flags and version 7 output loses
  // the record count.
  PutU32(&out, v6 ? contents.legacy_records : contents.flags);
  PutU32(&out, static_cast<uint32_t>(largest));
  if (v6) out.resize(out.size() + contents.legacy_records * kLegacyRecordSize, 0);
  for (const PieceRecord& p : contents.pieces) {
    PutU32(&out, static_cast<uint32_t>(p.home.left));
    PutU32(&out, static_cast<uint32_t>(p.home.top));
    PutU32(&out, static_cast<uint32_t>(p.home.right));
    PutU32(&out, static_cast<uint32_t>(p.home.bottom));
    out.insert(out.end(), p.neighbours.begin(), p.neighbours.end());
    PutU32(&out, static_cast<uint32_t>(p.mask.size()));
    PutU32(&out, static_cast<uint32_t>(p.shading.size()));
    // The reserved word closes a piece header of 36 bytes: four rectangle words, eight neighbour
    // bytes and three more words. The parser does not look at its value.
    PutU32(&out, 0);
    out.insert(out.end(), p.mask.begin(), p.mask.end());
    out.insert(out.end(), p.shading.begin(), p.shading.end());
  }
  return out;
}

bool ParseMaskFile(const uint8_t* data, size_t size, MaskFileContents* out, std::string* error) {
  Reader in(data, size);
  const uint8_t* h = in.Take(kMaskHeaderSize);
  if (!h) return Fail(error, "short header");
  const uint32_t version = LoadLE32(h);
  if (version != kMaskVersion6 && version != kMaskVersion7) return Fail(error, "unknown version");
  // The cast goes through a signed type so that 0xFFFFFFFF becomes -1 and is refused below,
  // instead of passing as a huge width.
  const int64_t width = static_cast<int32_t>(LoadLE32(h + 4));
  const int64_t height = static_cast<int32_t>(LoadLE32(h + 8));
  const uint32_t count = LoadLE32(h + 12);
  const uint32_t word5 = LoadLE32(h + 16);
  const uint32_t largest = LoadLE32(h + 20);
  if (width <= 0 || height <= 0) return Fail(error, "empty mask size");
  // This limit comes before the piece array is allocated, so the count in the file cannot force a
  // large allocation.
  if (count > kMaxPieces) return Fail(error, "more than 255 pieces");
  // The loader allocates the largest block up front; a file cannot hold a
  // block larger than itself.
  if (largest > size) return Fail(error, "largest shading block larger than the file");
  out->version = version;
  out->width = static_cast<int32_t>(width);
  out->height = static_cast<int32_t>(height);
  out->flags = version == kMaskVersion7 ? word5 : 0;
  out->legacy_records = version == kMaskVersion6 ? word5 : 0;
  if (version == kMaskVersion6) {
    // The count is capped before the records are skipped, and the product is formed in 64 bits.
    if (word5 > kMaxLegacyRecords) return Fail(error, "more than 8 skipped records");
    if (!in.Take(static_cast<uint64_t>(word5) * kLegacyRecordSize)) return Fail(error, "short skipped records");
  }
  out->pieces.assign(count, PieceRecord{});
  for (uint32_t i = 0; i < count; ++i) {
    PieceRecord& p = out->pieces[i];
    const uint8_t* ph = in.Take(kPieceHeaderSize);
    if (!ph) return Fail(error, "short piece header");
    p.home = Rect{static_cast<int32_t>(LoadLE32(ph)), static_cast<int32_t>(LoadLE32(ph + 4)),
                  static_cast<int32_t>(LoadLE32(ph + 8)), static_cast<int32_t>(LoadLE32(ph + 12))};
    // From here on the rectangle is known to lie in the mask and to have a positive height, which
    // the row table size below relies on.
    if (p.home.left < 0 || p.home.top < 0 || p.home.right > width || p.home.bottom > height ||
        p.home.IsEmpty()) {
      return Fail(error, "home rectangle empty or outside the mask");
    }
    std::copy(ph + 16, ph + 24, p.neighbours.begin());
    // Bytes after the first 255 are not looked at here; CheckNeighbours is the one that insists on
    // the padding.
    for (const uint8_t n : p.neighbours) {
      if (n == kNoNeighbour) break;
      // With 255 pieces the highest index is 254, so 255 stays free as the end mark.
      if (n >= count) return Fail(error, "neighbour index out of range");
    }
    const uint32_t mask_size = LoadLE32(ph + 24);
    const uint32_t shading_size = LoadLE32(ph + 28);
    // A row entry takes 8 bytes, so a piece 3 rows high needs at least 24 mask bytes before any
    // codes.
    if (mask_size < static_cast<uint64_t>(p.home.Height()) * kRowEntrySize) {
      return Fail(error, "mask smaller than its row table");
    }
    // The header may name a larger size than any block really has; such a file still parses, but
    // writing it again yields the true maximum.
    if (shading_size > largest) return Fail(error, "shading block larger than the header's largest");
    const uint8_t* mask = in.Take(mask_size);
    if (!mask) return Fail(error, "short mask bytes");
    p.mask.assign(mask, mask + mask_size);
    const uint8_t* shading = in.Take(shading_size);
    if (!shading) return Fail(error, "short shading bytes");
    p.shading.assign(shading, shading + shading_size);
    // Runs last because both checks read the copied bytes and the home rectangle.
    if (!CheckRows(p, error) || !CheckShading(p, error)) return false;
  }
  return true;
}

std::vector<RowEntry> ReadRowTable(const PieceRecord& piece) {
  std::vector<RowEntry> rows(static_cast<size_t>(std::max(0, piece.home.Height())));
  // Rows whose entry would run past the mask bytes keep zeros, so a short table gives empty rows
  // rather than a read outside the vector.
  for (size_t y = 0; y < rows.size() && (y + 1) * kRowEntrySize <= piece.mask.size(); ++y) {
    const uint8_t* e = piece.mask.data() + y * kRowEntrySize;
    rows[y] = RowEntry{LoadLE16(e), LoadLE16(e + 2), LoadLE32(e + 4)};
  }
  return rows;
}

bool DecodePieceRaster(const PieceRecord& piece, PieceRaster* out) {
  if (piece.home.IsEmpty() || !CheckRows(piece, nullptr)) return false;
  out->width = piece.home.Width();
  out->height = piece.home.Height();
  const size_t cells = static_cast<size_t>(out->width) * static_cast<size_t>(out->height);
  // Columns before `first` and after the coded span are not visited by the decoder, so they keep
  // this 0 and count as transparent.
  out->coverage.assign(cells, 0);
  out->shade.assign(cells, 0);
  const std::vector<RowEntry> rows = ReadRowTable(piece);
  const size_t table = rows.size() * kRowEntrySize;
  const uint8_t* codes = piece.mask.data() + table;
  const size_t code_size = piece.mask.size() - table;
  for (size_t y = 0; y < rows.size(); ++y) {
    // `first` counts from the left edge of the home rectangle: in a piece 10 wide, row 2 with
    // first 3 starts at cell 23.
    const size_t at = y * static_cast<size_t>(out->width) + rows[y].first;
    // The result is not tested because CheckRows has already accepted these rows. It also refuses
    // offsets beyond the code data, so the remaining size cannot wrap.
    DecodeCoverageRow(codes + rows[y].offset, code_size - rows[y].offset, rows[y].count,
                      out->coverage.data() + at, out->shade.data() + at);
  }
  return true;
}

bool DecodeShadingLevels(const PieceRecord& piece, std::vector<uint8_t>* levels) {
  if (piece.home.IsEmpty() || !CheckShading(piece, nullptr)) return false;
  levels->assign(static_cast<size_t>(piece.home.Width()) * static_cast<size_t>(piece.home.Height()),
                 kNeutralLevel);
  size_t cursor = 0;
  // A byte below 128 sets one cell and moves on by one; a higher byte moves on by b - 128 and sets
  // nothing. The bytes 129, 40 skip cell 0 and give cell 1 level 40. CheckShading has ensured that
  // no level lands past the last cell.
  for (const uint8_t b : piece.shading) {
    if (b < 128) {
      (*levels)[cursor++] = b;
    } else {
      cursor += b - 128u;
    }
  }
  return true;
}

}  // namespace qel::pieces
