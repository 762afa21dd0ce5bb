#include "game/game_state.h"

#include <algorithm>

#include "game/pack.h"
#include "platform/os/files.h"
#include "storage/dir_file_system.h"

namespace qel {
namespace {

// Fields that appeared with later versions of "state.dat".
constexpr uint32_t kIntroCounterVersion = 0x00010003;
constexpr uint32_t kPathsVersion = 0x00010004;
constexpr uint32_t kOptionsVersion = 0x00010005;
// The smallest progress record: two empty strings and an empty time list.
constexpr uint64_t kMinProgressRecordBytes = 12;
// The name a file is written under before it replaces the old one.
constexpr char16_t kTemporarySuffix[] = u".new";

// The bytes go out in one write, whose count is checked: a full device or a
// failing medium is a failed write, never a file cut short.
bool WriteAll(Stream& stream, const std::vector<uint8_t>& bytes) {
  if (bytes.size() > UINT32_MAX) return false;
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  return size == 0 || stream.Write(bytes.data(), size) == size;
}

void AppendProgressRecords(std::vector<uint8_t>& out, const std::vector<ProgressRecord>& progress) {
  AppendU32(out, static_cast<uint32_t>(progress.size()));
  for (const ProgressRecord& record : progress) {
    AppendString(out, record.packId);
    AppendString(out, record.reservedText);
    AppendU32(out, static_cast<uint32_t>(record.times.size()));
    for (uint32_t time : record.times) AppendU32(out, time);
  }
}

// Renames the written file over the old one. Only a folder of the device can
// do that; a name anywhere else is no place for the game's own files.
bool ReplaceName(FileSystem& file_system, const std::u16string& from, const std::u16string& to) {
  auto* folder = dynamic_cast<DirFileSystem*>(&file_system);
  if (!folder || folder->root().empty()) return false;
  return os::ReplaceFile(folder->root() + from, folder->root() + to);
}

// Writes the bytes under a temporary name beside the file and renames them
// over it, so the old file stays whole until the new one is.
bool ReplaceFileContent(FileSystem& file_system, const std::u16string& name,
                        const std::vector<uint8_t>& bytes) {
  const std::u16string temporary = name + kTemporarySuffix;
  bool written = false;
  {
    // Made new, never opened where it stands: a file or link found under the
    // name (a crash's leftover, or planted) is removed, not written through.
    // Removing it takes the name only, never what a link points to.
    const FileOpenRequest request(temporary, kCreateNew, kAccessWrite);
    RefPtr<Stream> stream;
    file_system.Open(stream, request);
    if (!stream && file_system.Delete(temporary)) file_system.Open(stream, request);
    if (!stream) return false;
    written = WriteAll(*stream, bytes);
  }  // the stream goes here: the file is closed before it is renamed
  if (written && ReplaceName(file_system, temporary, name)) return true;
  file_system.Delete(temporary);
  return false;
}

}  // namespace

// ---- GameState ----------------------------------------------------------------

ProgressRecord* GameState::FindProgress(const std::u16string& pack_id) {
  for (ProgressRecord& record : progress) {
    if (record.packId == pack_id) return &record;
  }
  return nullptr;
}

const ProgressRecord* GameState::FindProgress(const std::u16string& pack_id) const {
  return const_cast<GameState*>(this)->FindProgress(pack_id);
}

RefPtr<Pack> GameState::FindCurrentPack(const std::vector<RefPtr<Pack>>& packs) const {
  for (const RefPtr<Pack>& pack : packs) {
    if (pack && pack->id == packId) return pack;
  }
  return nullptr;
}

void GameState::RecordResult(uint32_t time_ms, bool& new_record) {
  new_record = false;
  ProgressRecord* record = FindProgress(packId);
  if (!record) {
    progress.push_back(ProgressRecord{packId, u"", {}});
    record = &progress.back();
    new_record = true;
  }
  if (record->times.size() <= pictureIndex) {
    record->times.resize(static_cast<size_t>(pictureIndex) + 1, kNoTime);
  }
  uint32_t& best = record->times[pictureIndex];
  if (best > time_ms) {
    best = time_ms;
    new_record = true;
  }
}

// ---- Record form ----------------------------------------------------------------

void AppendGameState(const GameState& state, std::vector<uint8_t>& out, uint32_t version) {
  AppendU32(out, state.screenId);
  AppendString(out, state.packId);
  AppendU32(out, state.pictureIndex);
  AppendBytes(out, state.screenBlob);
  if (version >= kIntroCounterVersion) AppendU32(out, state.introCounter);
  if (version >= kPathsVersion) {
    AppendString(out, state.customPicturePath);
    AppendString(out, state.selectedItem);
  }
  if (version >= kOptionsVersion) {
    AppendU32(out, state.followUpHelpShown);
    AppendU32(out, state.vibration);
    AppendU32(out, state.blinking);
  }
}

bool WriteGameState(const GameState& state, Stream& stream, uint32_t version) {
  std::vector<uint8_t> bytes;
  AppendGameState(state, bytes, version);
  return WriteAll(stream, bytes);
}

void ReadGameState(GameState& state, ByteReader& reader, uint32_t version) {
  // Every field on its own: one that cannot be read keeps its value.
  reader.ReadU32(state.screenId);
  reader.ReadString(state.packId);
  reader.ReadU32(state.pictureIndex);
  reader.ReadBytes(state.screenBlob);
  if (version >= kIntroCounterVersion) reader.ReadU32(state.introCounter);
  if (version >= kPathsVersion) {
    reader.ReadString(state.customPicturePath);
    reader.ReadString(state.selectedItem);
  }
  if (version >= kOptionsVersion) {
    reader.ReadU32(state.followUpHelpShown);
    reader.ReadU32(state.vibration);
    reader.ReadU32(state.blinking);
  }
}

// ---- "state.dat" ----------------------------------------------------------------

bool WriteStateFile(const GameState& state, FileSystem& file_system, const std::u16string& name) {
  std::vector<uint8_t> bytes;
  AppendU32(bytes, kStateVersion);
  AppendGameState(state, bytes, kStateVersion);
  return ReplaceFileContent(file_system, name, bytes);
}

bool ReadStateFile(GameState& state, FileSystem& file_system, const std::u16string& name) {
  RefPtr<Stream> stream;
  OpenForReading(file_system, stream, name);
  if (!stream) return false;
  ByteReader reader;
  ReadWholeStream(reader, std::move(stream));
  uint32_t version = 0;
  if (!reader.ReadU32(version)) return false;
  if (version < kOldestStateVersion || version > kStateVersion) return false;
  ReadGameState(state, reader, version);
  return true;
}

// ---- "progress.dat" --------------------------------------------------------------

bool WriteProgressRecords(Stream& stream, const std::vector<ProgressRecord>& progress) {
  std::vector<uint8_t> bytes;
  AppendProgressRecords(bytes, progress);
  return WriteAll(stream, bytes);
}

void ReadProgressRecords(ByteReader& reader, std::vector<ProgressRecord>& progress) {
  uint32_t count = static_cast<uint32_t>(progress.size());
  if (reader.ReadU32(count)) {
    // A count the remaining bytes cannot hold is damage: no more records are
    // made than could be there.
    const uint64_t remaining = reader.data->size() - std::min<uint64_t>(reader.cursor, reader.data->size());
    count = static_cast<uint32_t>(std::min<uint64_t>(count, remaining / kMinProgressRecordBytes));
  }
  progress.resize(count);
  for (ProgressRecord& record : progress) {
    reader.ReadString(record.packId);
    reader.ReadString(record.reservedText);
    ReadU32Vector(reader, record.times);
  }
}

bool WriteProgressFile(const GameState& state, FileSystem& file_system, const std::u16string& name) {
  std::vector<uint8_t> bytes;
  AppendU32(bytes, kProgressVersion);
  AppendProgressRecords(bytes, state.progress);
  return ReplaceFileContent(file_system, name, bytes);
}

bool ReadProgressFile(GameState& state, FileSystem& file_system, const std::u16string& name) {
  RefPtr<Stream> stream;
  OpenForReading(file_system, stream, name);
  if (!stream) return false;
  ByteReader reader;
  ReadWholeStream(reader, std::move(stream));
  uint32_t version = 0;
  if (!reader.ReadU32(version) || version != kProgressVersion) return false;
  ReadProgressRecords(reader, state.progress);
  return true;
}

// ---- Unlocking and return states -------------------------------------------------

uint32_t PlayableCount(const GameState& state, const std::u16string& pack_id,
                       uint32_t picture_count) {
  const ProgressRecord* record = state.FindProgress(pack_id);
  if (!record) return 1;
  const uint64_t unlocked = static_cast<uint64_t>(record->times.size()) + 1;
  return static_cast<uint32_t>(std::min<uint64_t>(unlocked, picture_count));
}

void AppendReturnState(const GameState* state, std::vector<uint8_t>& out) {
  if (!state) return;
  AppendU32(out, kReturnStateVersion);
  AppendGameState(*state, out, kReturnStateVersion);
}

RefPtr<GameState> ReadReturnState(const std::vector<uint8_t>& bytes, size_t& cursor) {
  if (cursor > bytes.size()) return nullptr;
  ByteReader reader;
  reader.data = &bytes;
  reader.cursor = static_cast<uint32_t>(std::min<size_t>(cursor, UINT32_MAX));
  uint32_t version = 0;
  if (!reader.ReadU32(version)) return nullptr;
  RefPtr<GameState> state = MakeRef<GameState>();
  ReadGameState(*state, reader, version);
  cursor = reader.cursor;
  return state;
}

}  // namespace qel
