// Play on the board: the scatter, the hit test, dragging, and the drop that
// joins a group with its neighbour or fixes it at its corner. A join merges
// the two run-length masks into one for the whole group, records the seam
// pixels for the highlight and bakes their shading into the picture.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "game/board.h"
#include "game/board_state.h"
#include "gfx/light_map.h"
#include "platform/os/clock.h"

namespace qel {

uint32_t BoardRandom::Next() {
  state_ = state_ * 214013u + 2531011u;
  return (state_ >> 16) & 0x7FFF;
}

namespace {

// Merged coverage: 0 transparent, 1..63 partly covered, 64 a seam pixel
// that has just become fully covered, 65 fully covered before.
constexpr uint8_t kOpaque = kMaskFullCoverage + 1;

// One row of a group's mask, in mask columns.
struct Span {
  int32_t x0 = 0;
  int32_t x1 = 0;
  const uint8_t* codes = nullptr;
  size_t size = 0;  // code bytes from `codes` to the end of the code area
  explicit operator bool() const { return x1 > x0; }
  int32_t Count() const { return x1 - x0; }
};

// The row of mask row y (mask coordinates), empty where the piece's home
// does not reach or its row covers nothing.
Span SpanOf(const Piece& p, int64_t y) {
  Span s;
  if (y < p.home.top || y >= p.home.bottom || !p.mask.rows) return s;
  const uint64_t r = static_cast<uint64_t>(y - p.home.top);
  if (r >= p.mask.rowCount) return s;
  const MaskRow& row = p.mask.rows[r];
  if (row.count == 0 || row.offset > p.mask.codeSize) return s;
  s.x0 = p.home.left + row.first;
  s.x1 = s.x0 + row.count;
  s.codes = p.mask.codes + row.offset;
  s.size = p.mask.codeSize - row.offset;
  return s;
}

// Merges one row's codes onto coverage and shade cells: opaque pixels
// become fully covered, edge pixels add their coverage and mix their shade
// in by weight. The codes must cover `count` pixels; nothing is written
// beyond the count or read beyond `size`.
void MergeMaskRow(const uint8_t* codes, size_t size, size_t count, uint8_t* coverage,
                  uint8_t* shade) {
  size_t pos = 0;
  size_t pixel = 0;
  while (pixel < count && pos < size) {
    const uint8_t code = codes[pos];
    if (code == 0) {
      if (size - pos < 2) return;
      pixel += codes[pos + 1];
      pos += 2;
    } else if (code < kMaskEdgeCode) {
      const size_t n = std::min<size_t>(code, count - pixel);
      std::memset(coverage + pixel, kOpaque, n);
      pixel += code;
      pos += 1;
    } else {
      if (size - pos < 2) return;
      const int32_t a = code - kMaskEdgeCode;
      const int32_t q0 = coverage[pixel];
      const int32_t q = q0 + a;
      if (q > kMaskFullCoverage) {
        // Already full: it stays full (and the byte never wraps).
        coverage[pixel] = kOpaque;
      } else if (q > 0) {
        const int32_t mixed = shade[pixel] * q0 + codes[pos + 1] * a;
        shade[pixel] = static_cast<uint8_t>(q == kMaskFullCoverage ? mixed >> 6 : mixed / q);
        coverage[pixel] = static_cast<uint8_t>(q);
      }
      pixel += 1;
      pos += 2;
    }
  }
}

// Decodes a row into cleared cells: opaque pixels fully covered, edge pixels
// with their coverage and shade.
void DecodeMaskRow(const Span& s, uint8_t* coverage, uint8_t* shade) {
  MergeMaskRow(s.codes, s.size, static_cast<size_t>(s.Count()), coverage, shade);
}

// Appends a row's codes as they are.
void AppendRow(std::vector<uint8_t>& out, const Span& s) {
  const uint32_t n = SkipMaskPixels(s.codes, s.Count());
  out.insert(out.end(), s.codes, s.codes + std::min<size_t>(n, s.size));
}

MaskRow Entry(int32_t x0, int32_t count, int32_t home_left, size_t offset) {
  MaskRow row;
  row.first = static_cast<uint16_t>(x0 - home_left);
  row.count = static_cast<uint16_t>(count);
  row.offset = static_cast<uint32_t>(offset);
  return row;
}

// A mask over `rows` entries and `codes`, owning copies of both.
PieceMask OwnedMask(const MaskRow* rows, uint32_t row_count, const std::vector<uint8_t>& codes) {
  auto table = std::make_unique<MaskRow[]>(row_count);
  std::copy(rows, rows + row_count, table.get());
  auto area = std::make_unique<uint8_t[]>(std::max<size_t>(codes.size(), 1));
  std::memcpy(area.get(), codes.data(), codes.size());
  PieceMask mask;
  mask.Set(table.release(), row_count, true, area.release(), static_cast<uint32_t>(codes.size()),
           true);
  return mask;
}

}  // namespace

Size Board::GroupSize(const Piece& leader) const {
  return Size{leader.home.Width() << zoom, leader.home.Height() << zoom};
}

void Board::Scatter() {
  BoardRandom random(os::GetTickCount());
  Scatter(random);
}

void Board::Scatter(BoardRandom& random) {
  for (Piece& p : pieces) {
    const Size size = GroupSize(p);
    // A piece as wide (high) as the board has no room: it lies at 0, and
    // the draw is still taken so that the other pieces land as they would.
    const int64_t room_x = int64_t{width} - size.width;
    const uint32_t rx = random.Next();
    p.x = room_x > 0 ? static_cast<int32_t>(rx % room_x) : 0;
    const int64_t room_y = int64_t{height} - size.height;
    const uint32_t ry = random.Next();
    p.y = room_y > 0 ? static_cast<int32_t>(ry % room_y) : 0;
  }
  for (size_t i = 1; i < looseGroups.size(); ++i)
    std::swap(looseGroups[i], looseGroups[random.Next() % (i + 1)]);
}

int32_t Board::HitTest(Point point, Point* grab_offset) const {
  for (auto it = looseGroups.rbegin(); it != looseGroups.rend(); ++it) {
    const Piece& l = **it;
    // Halved by a floor shift: a point just left of (or above) a zoomed
    // group must not land in its first column (row).
    const int64_t mx = l.home.left + ((int64_t{point.x} - l.x) >> zoom);
    const int64_t my = l.home.top + ((int64_t{point.y} - l.y) >> zoom);
    if (mx < l.home.left || mx >= l.home.right || my < l.home.top || my >= l.home.bottom)
      continue;
    const Span s = SpanOf(l, my);
    if (!s || mx < s.x0 || mx >= s.x1) continue;
    bool hit = false;
    int64_t x = s.x0;
    for (size_t pos = 0; pos < s.size && x < s.x1;) {
      const uint8_t code = s.codes[pos];
      if (code == 0) {
        if (pos + 1 >= s.size) break;
        x += s.codes[pos + 1];
        if (mx < x) break;  // in a transparent run
        pos += 2;
      } else if (code < kMaskEdgeCode) {
        x += code;
        if (mx < x) {
          hit = true;
          break;
        }
        pos += 1;
      } else {
        if (x == mx) {
          // An edge pixel belongs to the group from half coverage on.
          hit = code > kMaskEdgeCode + 31;
          break;
        }
        x += 1;
        pos += 2;
      }
    }
    if (!hit) continue;
    if (grab_offset) *grab_offset = Point{l.x - point.x, l.y - point.y};
    return static_cast<int32_t>(IndexOf(&l));
  }
  return -1;
}

void Board::BringToFront(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= pieces.size()) return;
  auto at = std::find(looseGroups.begin(), looseGroups.end(), &pieces[static_cast<size_t>(index)]);
  if (at == looseGroups.end()) return;
  std::rotate(at, at + 1, looseGroups.end());
}

void Board::MoveGroup(int32_t index, int32_t x, int32_t y) {
  if (index < 0 || static_cast<size_t>(index) >= pieces.size()) return;
  Piece& l = pieces[static_cast<size_t>(index)];
  const Size size = GroupSize(l);
  l.x = std::max(x, 0);
  l.y = std::max(y, 0);
  if (int64_t{l.x} + size.width > width) l.x = width - size.width;
  if (int64_t{l.y} + size.height > height) l.y = height - size.height;
}

Piece* Board::FindSnapPartner(int32_t index, bool loose_only) {
  if (index < 0 || static_cast<size_t>(index) >= pieces.size()) return nullptr;
  const uint32_t d_index = static_cast<uint32_t>(index);
  const Piece& d = pieces[d_index];
  const int32_t s = 1 << zoom;
  // Every piece is queued at most once and a board holds at most 255, so
  // the queue never wraps onto pieces still waiting.
  std::array<uint8_t, MaskFile::kMaxPieces + 1> queue;
  std::array<bool, MaskFile::kMaxPieces + 1> visited{};
  if (pieces.size() > queue.size()) return nullptr;
  size_t head = 0, tail = 0;
  visited[d_index] = true;
  queue[tail++] = static_cast<uint8_t>(d_index);
  Piece* at_home = nullptr;
  while (head < tail) {
    const Piece& p = pieces[queue[head++]];
    for (const uint8_t n : p.neighbours) {
      if (n == MaskFile::kNoNeighbour) break;
      if (n >= pieces.size()) continue;
      const uint32_t g_index = pieces[n].group;
      if (g_index >= pieces.size()) continue;
      if (g_index == d_index) {
        if (!visited[n]) {
          visited[n] = true;
          queue[tail++] = n;
        }
        continue;
      }
      Piece& g = pieces[g_index];
      if (loose_only && g.fixed) continue;
      // G's deviation from its place relative to D, in mask pixels; the
      // division truncates toward zero.
      const int64_t dx = (int64_t{g.x} - d.x) / s - (g.home.left - d.home.left);
      const int64_t dy = (int64_t{g.y} - d.y) / s - (g.home.top - d.home.top);
      if (std::abs(dx) >= snapDistance || std::abs(dy) >= snapDistance) continue;
      if (g.x != g.home.left || g.y != g.home.top) return &g;
      at_home = &g;
    }
  }
  return at_home;
}

bool Board::JoinDropped(int32_t& index) {
  if (index < 0 || static_cast<size_t>(index) >= pieces.size()) return false;
  const uint32_t d_index = static_cast<uint32_t>(index);
  Piece& d = pieces[d_index];
  const auto d_at = std::find(looseGroups.begin(), looseGroups.end(), &d);
  if (d.group != d_index || d_at == looseGroups.end()) return false;
  Piece* found = FindSnapPartner(index);
  if (!found) {
    if (!AnchorToCorner(index)) return false;
    index = -1;
    return true;
  }
  Piece& g = *found;
  const uint32_t g_index = IndexOf(&g);
  const Rect u = g.home.Union(d.home);
  // Row entries hold 16-bit columns; the picture must hold both groups.
  if (!picture || !lightMap || !g.mask.rows || !d.mask.rows || u.Width() > 0xFFFF ||
      (int64_t{u.right} << zoom) > picture->Width() ||
      (int64_t{u.bottom} << zoom) > picture->Height() || u.left < 0 || u.top < 0) {
    return false;
  }

  looseGroups.erase(d_at);
  BringToFront(static_cast<int32_t>(g_index));

  const int32_t s = 1 << zoom;
  const int32_t rows = u.Height();
  const int32_t span_max = u.Width();
  if (rowBuffer.size() < 2 * static_cast<size_t>(span_max))
    rowBuffer.assign(2 * std::max<size_t>(static_cast<size_t>(width), span_max), 0);
  uint8_t* coverage = rowBuffer.data();
  uint8_t* shade = rowBuffer.data() + rowBuffer.size() / 2;

  const int32_t overlap = std::max(0, std::min(d.home.bottom, g.home.bottom) -
                                          std::max(d.home.top, g.home.top));
  std::vector<uint8_t> codes;
  codes.reserve(size_t{d.mask.codeSize} + g.mask.codeSize +
                2 * static_cast<size_t>(overlap) * ((static_cast<size_t>(span_max) + 255) / 128));
  auto table = std::make_unique<MaskRow[]>(static_cast<size_t>(rows));

  seams.ResetBox();
  for (int32_t y = u.top; y < u.bottom; ++y) {
    const Span ds = SpanOf(d, y);
    const Span gs = SpanOf(g, y);
    MaskRow& entry = table[static_cast<size_t>(y - u.top)];
    const size_t offset = codes.size();
    if (!ds && !gs) {
      entry = Entry(u.left, 0, u.left, offset);
    } else if (!ds || !gs) {
      // Only one group has pixels in this row: its codes as they are.
      const Span& one = ds ? ds : gs;
      AppendRow(codes, one);
      entry = Entry(one.x0, one.Count(), u.left, offset);
    } else if (ds.x0 < gs.x1 && gs.x0 < ds.x1) {
      const int32_t x0 = std::min(ds.x0, gs.x0);
      const int32_t x1 = std::max(ds.x1, gs.x1);
      const size_t span = static_cast<size_t>(x1 - x0);
      std::memset(coverage, 0, span);
      std::memset(shade, 0, span);
      DecodeMaskRow(ds, coverage + (ds.x0 - x0), shade + (ds.x0 - x0));
      MergeMaskRow(gs.codes, gs.size, static_cast<size_t>(gs.Count()), coverage + (gs.x0 - x0),
                   shade + (gs.x0 - x0));
      // Where the joined group puts each seam pixel on the board.
      const int64_t seam_y = int64_t{g.y} + int64_t{y - g.home.top} * s;
      for (size_t i = 0; i < span; ++i) {
        if (coverage[i] != kMaskFullCoverage) continue;
        const int64_t seam_x = int64_t{g.x} + (x0 + static_cast<int64_t>(i) - g.home.left) * s;
        seams.Add(static_cast<int32_t>(seam_x), static_cast<int32_t>(seam_y));
      }
      codes.resize(offset + MaxMaskRowBytes(span));
      uint8_t* end;
      if (zoom) {
        end = EncodeMaskRowZoomed(codes.data() + offset, picture->Row565(2 * y) + 2 * x0,
                                  picture->Row565(2 * y + 1) + 2 * x0, coverage, shade,
                                  static_cast<int32_t>(span), *lightMap);
      } else {
        end = EncodeMaskRow(codes.data() + offset, picture->Row565(y) + x0, coverage, shade,
                            static_cast<int32_t>(span), *lightMap);
      }
      codes.resize(static_cast<size_t>(end - codes.data()));
      entry = Entry(x0, static_cast<int32_t>(span), u.left, offset);
    } else {
      // Apart in this row: the left span, the transparent gap, the right one.
      const Span& a = gs.x0 >= ds.x1 ? ds : gs;
      const Span& b = gs.x0 >= ds.x1 ? gs : ds;
      const int32_t gap = b.x0 - a.x1;
      const size_t most = SkipMaskPixels(a.codes, a.Count()) +
                          SkipMaskPixels(b.codes, b.Count()) +
                          2 * static_cast<size_t>((gap + kMaxOpaqueRun - 1) / kMaxOpaqueRun);
      codes.resize(offset + most);
      uint8_t* end = SpliceMaskRows(codes.data() + offset, gap, a.Count(), a.codes, b.Count(),
                                    b.codes);
      codes.resize(static_cast<size_t>(end - codes.data()));
      entry = Entry(a.x0, b.x1 - a.x0, u.left, offset);
    }
  }

  // The joined group keeps G's place; D's pieces take theirs relative to it.
  const int64_t gx = int64_t{g.x} - int64_t{g.home.left - u.left} * s;
  const int64_t gy = int64_t{g.y} - int64_t{g.home.top - u.top} * s;
  g.mask = OwnedMask(table.get(), static_cast<uint32_t>(rows), codes);
  g.home = u;
  g.x = static_cast<int32_t>(gx);
  g.y = static_cast<int32_t>(gy);
  d.mask.Free();
  RelabelGroup(d_index, g_index);

  const int32_t margin = 9 << seams.scaleShift;
  seams.box = Rect{seams.box.left - margin, seams.box.top - margin, seams.box.right + margin,
                   seams.box.bottom + margin};
  index = static_cast<int32_t>(g_index);
  if (g.fixed) {
    // The chain would end here, and a loose group already lying in place
    // beside the fixed one would stay loose: the picture would look
    // complete but never finish. It joins in the next step.
    const Piece* next = FindSnapPartner(index, /*loose_only=*/true);
    index = next ? static_cast<int32_t>(IndexOf(next)) : -1;
  }
  return true;
}

bool Board::AnchorToCorner(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= pieces.size()) return false;
  Piece& l = pieces[static_cast<size_t>(index)];
  const auto at = std::find(looseGroups.begin(), looseGroups.end(), &l);
  if (at == looseGroups.end()) return false;
  const int32_t s = 1 << zoom;
  const Size size = GroupSize(l);
  const int32_t right_x = width - size.width;
  const int32_t bottom_y = height - size.height;
  const bool left = l.home.left == 0;
  const bool top = l.home.top == 0;
  const bool right = int64_t{l.home.right} * s == width;
  const bool bottom = int64_t{l.home.bottom} * s == height;
  const auto near = [&](int32_t v, int32_t target) {
    return std::abs(int64_t{v} - target) < snapDistance;
  };
  const bool near_left = near(l.x, 0), near_right = near(l.x, right_x);
  const bool near_top = near(l.y, 0), near_bottom = near(l.y, bottom_y);
  Point place;
  if (left && top && near_left && near_top) {
    place = Point{0, 0};
  } else if (right && top && near_right && near_top) {
    place = Point{right_x, 0};
  } else if (left && bottom && near_left && near_bottom) {
    place = Point{0, bottom_y};
  } else if (right && bottom && near_right && near_bottom) {
    place = Point{right_x, bottom_y};
  } else {
    return false;
  }
  looseGroups.erase(at);
  fixedGroups.push_back(&l);
  l.x = place.x;
  l.y = place.y;
  l.fixed = 1;
  return true;
}

bool BuildMergedMask(const Board& board, uint32_t leader, const uint8_t* members, uint32_t count,
                     MergedMask* out) {
  const size_t n = board.pieces.size();
  if (count == 0 || !members || n > MaskFile::kMaxPieces + 1) return false;
  std::array<bool, MaskFile::kMaxPieces + 1> seen{};
  bool has_leader = false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t m = members[i];
    if (m >= n || seen[m]) return false;
    seen[m] = true;
    const Piece& p = board.pieces[m];
    // A member must still hold the mask it was cut with.
    if (!p.mask.rows || p.mask.rowCount != static_cast<uint32_t>(p.home.Height())) return false;
    has_leader = has_leader || m == leader;
  }
  if (!has_leader) return false;

  Rect u = board.pieces[members[0]].home;
  for (uint32_t i = 1; i < count; ++i) u = u.Union(board.pieces[members[i]].home);
  if (u.Width() > 0xFFFF || u.left < 0 || u.top < 0) return false;

  MergedMask m;
  m.home = u;
  m.rows.resize(static_cast<size_t>(u.Height()));
  std::vector<uint8_t> coverage(static_cast<size_t>(u.Width())), shade(coverage.size());
  std::vector<Span> covering;
  covering.reserve(count);
  for (int32_t y = u.top; y < u.bottom; ++y) {
    covering.clear();
    for (uint32_t i = 0; i < count; ++i) {
      const Span s = SpanOf(board.pieces[members[i]], y);
      if (s) covering.push_back(s);
    }
    MaskRow& entry = m.rows[static_cast<size_t>(y - u.top)];
    const size_t offset = m.codes.size();
    if (covering.empty()) {
      entry = Entry(u.left, 0, u.left, offset);
      continue;
    }
    if (covering.size() == 1) {
      AppendRow(m.codes, covering[0]);
      entry = Entry(covering[0].x0, covering[0].Count(), u.left, offset);
      continue;
    }
    int32_t x0 = covering[0].x0, x1 = covering[0].x1;
    for (const Span& s : covering) {
      x0 = std::min(x0, s.x0);
      x1 = std::max(x1, s.x1);
    }
    const size_t span = static_cast<size_t>(x1 - x0);
    std::fill_n(coverage.begin(), span, 0);
    std::fill_n(shade.begin(), span, 0);
    for (const Span& s : covering)
      MergeMaskRow(s.codes, s.size, static_cast<size_t>(s.Count()), coverage.data() + (s.x0 - x0),
                   shade.data() + (s.x0 - x0));
    m.codes.resize(offset + MaxMaskRowBytes(span));
    uint8_t* end = EncodeMaskCodes(m.codes.data() + offset, coverage.data(), shade.data(), span,
                                   [&](size_t i, uint8_t level_byte) {
                                     m.seams.push_back(MergedMask::Seam{
                                         x0 + static_cast<int32_t>(i), y,
                                         static_cast<uint8_t>(level_byte >> 1)});
                                   });
    m.codes.resize(static_cast<size_t>(end - m.codes.data()));
    entry = Entry(x0, static_cast<int32_t>(span), u.left, offset);
  }
  *out = std::move(m);
  return true;
}

void ApplyMergedMask(Board& board, uint32_t leader, const uint8_t* members, uint32_t count,
                     MergedMask&& mask) {
  if (board.picture && board.lightMap) {
    const int32_t z = static_cast<int32_t>(board.zoom);
    for (const MergedMask::Seam& s : mask.seams) {
      const int32_t px = s.x << z, py = s.y << z;
      if (px < 0 || py < 0 || px + z >= board.picture->Width() ||
          py + z >= board.picture->Height()) {
        continue;
      }
      for (int32_t dy = 0; dy <= z; ++dy) {
        uint16_t* row = board.picture->Row565(py + dy);
        for (int32_t dx = 0; dx <= z; ++dx)
          row[px + dx] = board.lightMap->Shade(row[px + dx], s.level);
      }
    }
  }
  for (uint32_t i = 0; i < count; ++i)
    if (members[i] != leader) board.pieces[members[i]].mask.Free();
  Piece& l = board.pieces[leader];
  l.mask = OwnedMask(mask.rows.data(), static_cast<uint32_t>(mask.rows.size()), mask.codes);
  l.home = mask.home;
}

bool Board::RebuildGroupMask(uint32_t leader, const uint8_t* members, uint32_t count,
                             uint32_t data_size) {
  MergedMask mask;
  if (!BuildMergedMask(*this, leader, members, count, &mask) || mask.codes.size() > data_size)
    return false;
  ApplyMergedMask(*this, leader, members, count, std::move(mask));
  return true;
}

void Board::RelabelGroup(uint32_t from, uint32_t to) {
  for (Piece& p : pieces)
    if (p.group == from) p.group = to;
}

}  // namespace qel
