// The saved board: written with the game screen's state, read back over a
// board freshly started from the same picture and masks.
#include "game/board_state.h"

#include <algorithm>
#include <array>
#include <utility>

#include "game/board.h"
#include "storage/field_codec.h"

namespace qel {

bool ReadRawBytes(const std::vector<uint8_t>& data, uint32_t& cursor, const uint8_t*& out,
                  uint32_t n) {
  if (cursor > data.size() || n > data.size() - cursor) return false;
  out = data.data() + cursor;
  cursor += n;
  return true;
}

namespace {

// A list of piece indices: a count no larger than the board's pieces, then
// the indices, each below it.
bool ReadIndexList(const std::vector<uint8_t>& data, uint32_t& cursor, uint32_t piece_count,
                   std::vector<uint32_t>& out) {
  uint32_t count = 0;
  if (!ReadU32(data, cursor, count) || count > piece_count) return false;
  out.resize(count);
  for (uint32_t& index : out)
    if (!ReadU32(data, cursor, index) || index >= piece_count) return false;
  return true;
}

}  // namespace

bool BoardState::Read(const std::vector<uint8_t>& data, uint32_t& cursor, uint32_t piece_count) {
  uint32_t at = cursor;
  uint32_t version = 0, n = 0;
  if (!ReadU32(data, at, version) || version != kVersion) return false;
  if (!ReadU32(data, at, n) || n != piece_count) return false;
  pieces.assign(n, Record{});
  for (Record& r : pieces) {
    if (!ReadU32(data, at, r.group) || r.group >= n) return false;
    if (!ReadPoint(data, at, r.position)) return false;
    if (!ReadU32(data, at, r.memberCount)) return false;
    if (r.memberCount == 0) continue;
    if (!ReadU32(data, at, r.maskSize)) return false;
    if (!ReadRawBytes(data, at, r.members, r.memberCount)) return false;
    for (uint32_t i = 0; i < r.memberCount; ++i)
      if (r.members[i] >= n) return false;
  }
  if (!ReadIndexList(data, at, n, loose) || !ReadIndexList(data, at, n, fixed)) return false;
  cursor = at;
  return true;
}

bool BoardState::MembershipsConsistent() const {
  const size_t n = pieces.size();
  if (n > MaskFile::kMaxPieces) return false;
  constexpr uint32_t kNone = 0xFFFFFFFF;
  std::array<uint32_t, MaskFile::kMaxPieces> owner;
  owner.fill(kNone);
  size_t leaders = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const Record& r = pieces[i];
    if (r.memberCount == 0) continue;
    ++leaders;
    bool self = false;
    for (uint32_t k = 0; k < r.memberCount; ++k) {
      const uint8_t m = r.members[k];
      if (m >= n || owner[m] != kNone) return false;
      owner[m] = i;
      self = self || m == i;
    }
    if (!self) return false;
  }
  for (uint32_t i = 0; i < n; ++i)
    if (owner[i] == kNone || pieces[i].group != owner[i]) return false;
  if (loose.size() + fixed.size() != leaders) return false;
  std::array<bool, MaskFile::kMaxPieces> listed{};
  for (const std::vector<uint32_t>* list : {&loose, &fixed}) {
    for (const uint32_t index : *list) {
      if (index >= n || pieces[index].memberCount == 0 || listed[index]) return false;
      listed[index] = true;
    }
  }
  return true;
}

bool Board::SaveState(std::vector<uint8_t>& out) const {
  const uint32_t n = static_cast<uint32_t>(pieces.size());
  AppendU32(out, BoardState::kVersion);
  AppendU32(out, n);
  // Each group's members, highest index first.
  std::vector<std::vector<uint8_t>> members(n);
  for (uint32_t i = n; i-- > 0;) {
    const uint32_t g = pieces[i].group;
    if (g < n) members[g].push_back(static_cast<uint8_t>(i));
  }
  for (uint32_t i = 0; i < n; ++i) {
    const Piece& p = pieces[i];
    AppendU32(out, p.group);
    AppendPoint(out, Point{p.x, p.y});
    const std::vector<uint8_t>& list = members[i];
    AppendU32(out, static_cast<uint32_t>(list.size()));
    if (list.empty()) continue;
    AppendU32(out, p.mask.codeSize);
    out.insert(out.end(), list.begin(), list.end());
  }
  AppendU32(out, static_cast<uint32_t>(looseGroups.size()));
  for (const Piece* l : looseGroups) AppendU32(out, IndexOf(l));
  AppendU32(out, static_cast<uint32_t>(fixedGroups.size()));
  for (const Piece* l : fixedGroups) AppendU32(out, IndexOf(l));
  return true;
}

bool Board::LoadState(const std::vector<uint8_t>& data, uint32_t& cursor) {
  // Only a board as it was started holds every piece's own mask, which the
  // groups are rebuilt from.
  for (uint32_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    if (p.group != i || !p.mask.rows || p.mask.rowCount != static_cast<uint32_t>(p.home.Height()))
      return false;
  }
  uint32_t at = cursor;
  BoardState state;
  if (!state.Read(data, at, static_cast<uint32_t>(pieces.size())) ||
      !state.MembershipsConsistent()) {
    return false;
  }
  // Every merged mask is built and measured before the board changes: a
  // record whose groups need more code bytes than it says they had was not
  // written from these masks.
  const uint32_t n = static_cast<uint32_t>(pieces.size());
  std::vector<MergedMask> merged(n);
  for (uint32_t i = 0; i < n; ++i) {
    const BoardState::Record& r = state.pieces[i];
    if (r.memberCount < 2) continue;
    if (!BuildMergedMask(*this, i, r.members, r.memberCount, &merged[i]) ||
        merged[i].codes.size() > r.maskSize) {
      return false;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    const BoardState::Record& r = state.pieces[i];
    if (r.memberCount >= 2) ApplyMergedMask(*this, i, r.members, r.memberCount, std::move(merged[i]));
  }
  for (uint32_t i = 0; i < n; ++i) {
    Piece& p = pieces[i];
    const BoardState::Record& r = state.pieces[i];
    p.group = r.group;
    p.fixed = 0;
    p.x = r.position.x;
    p.y = r.position.y;
    // Play keeps a group within a snap distance of the board; a leader far
    // beyond is brought near, so that no position arithmetic overflows.
    if (r.memberCount > 0) {
      p.x = std::clamp(p.x, -2 * width, 2 * width);
      p.y = std::clamp(p.y, -2 * height, 2 * height);
    }
  }
  looseGroups.clear();
  for (const uint32_t index : state.loose) looseGroups.push_back(&pieces[index]);
  fixedGroups.clear();
  for (const uint32_t index : state.fixed) {
    fixedGroups.push_back(&pieces[index]);
    pieces[index].fixed = 1;
  }
  cursor = at;
  return true;
}

}  // namespace qel
