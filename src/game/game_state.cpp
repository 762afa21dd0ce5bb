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

// The device path of a name below a folder of the device; empty for any
// other file system, which is no place for the game's own files.
std::u16string FolderPath(FileSystem& file_system, const std::u16string& name) {
  auto* folder = dynamic_cast<DirFileSystem*>(&file_system);
  if (!folder || folder->root().empty()) return {};
  return folder->root() + name;
}

// Writes the bytes under a temporary name beside the file and renames them
// over it, so the old file stays whole until the new one is. A failure is
// told on stderr with the system's reason.
bool ReplaceFileContent(FileSystem& file_system, const std::u16string& name,
                        const std::vector<uint8_t>& bytes) {
  const std::u16string path = FolderPath(file_system, name);
  const std::u16string temporary = name + kTemporarySuffix;
  std::string reason;
  bool written = false;
  {
    // Made new, never opened where it stands: a file or link found under the
    // name (a crash's leftover, or planted) is removed, not written through.
    // Removing it takes the name only, never what a link points to.
    const FileOpenRequest request(temporary, kCreateNew, kAccessWrite);
    RefPtr<Stream> stream;
    file_system.Open(stream, request);
    if (!stream && file_system.Delete(temporary)) file_system.Open(stream, request);
    if (!stream) reason = os::LastErrorText();
    written = stream && WriteAll(*stream, bytes);
    if (stream && !written) reason = os::LastErrorText();
  }  // the stream goes here: the file is closed before it is renamed
  if (written) {
    if (path.empty()) {
      reason = "not a folder of the device";
    } else if (os::ReplaceFile(path + kTemporarySuffix, path)) {
      return true;
    } else {
      reason = os::LastErrorText();
    }
  }
  file_system.Delete(temporary);
  os::LogFileProblem(path.empty() ? name : path,
                     "cannot be written (" + reason + "); any old file stays as it was");
  return false;
}

// Keeps a file that did not read as it should before the next write replaces it.
void KeepDamaged(FileSystem& file_system, const std::u16string& name) {
  const std::u16string path = FolderPath(file_system, name);
  if (!path.empty()) os::KeepDamagedFile(path);
}

// Reads a saved file whole; one larger than any the game writes is damage.
bool ReadSavedFile(FileSystem& file_system, const std::u16string& name, ByteReader& reader,
                   bool& present) {
  RefPtr<Stream> stream;
  OpenForReading(file_system, stream, name);
  present = stream != nullptr;
  return present && ReadWholeStream(reader, std::move(stream), kMaxSavedFileBytes);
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

bool ReadGameState(GameState& state, ByteReader& reader, uint32_t version) {
  // Every field on its own: one that cannot be read keeps its value.
  bool whole = reader.ReadU32(state.screenId);
  whole = reader.ReadString(state.packId) && whole;
  whole = reader.ReadU32(state.pictureIndex) && whole;
  whole = reader.ReadBytes(state.screenBlob) && whole;
  if (version >= kIntroCounterVersion) whole = reader.ReadU32(state.introCounter) && whole;
  if (version >= kPathsVersion) {
    whole = reader.ReadString(state.customPicturePath) && whole;
    whole = reader.ReadString(state.selectedItem) && whole;
  }
  if (version >= kOptionsVersion) {
    whole = reader.ReadU32(state.followUpHelpShown) && whole;
    whole = reader.ReadU32(state.vibration) && whole;
    whole = reader.ReadU32(state.blinking) && whole;
  }
  return whole;
}

// ---- "state.dat" ----------------------------------------------------------------

bool WriteStateFile(const GameState& state, FileSystem& file_system, const std::u16string& name) {
  std::vector<uint8_t> bytes;
  AppendU32(bytes, kStateVersion);
  AppendGameState(state, bytes, kStateVersion);
  return ReplaceFileContent(file_system, name, bytes);
}

bool ReadStateFile(GameState& state, FileSystem& file_system, const std::u16string& name) {
  ByteReader reader;
  bool present = false;
  uint32_t version = 0;
  if (!ReadSavedFile(file_system, name, reader, present) || !reader.ReadU32(version) ||
      version < kOldestStateVersion || version > kStateVersion) {
    if (present) KeepDamaged(file_system, name);
    return false;
  }
  // A record cut short still gives what it holds; the file is kept all the same.
  if (!ReadGameState(state, reader, version)) KeepDamaged(file_system, name);
  return true;
}

// ---- "progress.dat" --------------------------------------------------------------

bool WriteProgressRecords(Stream& stream, const std::vector<ProgressRecord>& progress) {
  std::vector<uint8_t> bytes;
  AppendProgressRecords(bytes, progress);
  return WriteAll(stream, bytes);
}

bool ReadProgressRecords(ByteReader& reader, std::vector<ProgressRecord>& progress) {
  uint32_t count = static_cast<uint32_t>(progress.size());
  bool whole = reader.ReadU32(count);
  if (whole) {
    // A count the remaining bytes cannot hold is damage: no more records are
    // made than could be there.
    const uint64_t remaining = reader.data->size() - std::min<uint64_t>(reader.cursor, reader.data->size());
    const uint64_t room = remaining / kMinProgressRecordBytes;
    if (count > room) {
      count = static_cast<uint32_t>(room);
      whole = false;
    }
  }
  progress.resize(count);
  for (ProgressRecord& record : progress) {
    whole = reader.ReadString(record.packId) && whole;
    whole = reader.ReadString(record.reservedText) && whole;
    whole = ReadU32Vector(reader, record.times) && whole;
  }
  return whole;
}

bool WriteProgressFile(const GameState& state, FileSystem& file_system, const std::u16string& name) {
  std::vector<uint8_t> bytes;
  AppendU32(bytes, kProgressVersion);
  AppendProgressRecords(bytes, state.progress);
  return ReplaceFileContent(file_system, name, bytes);
}

bool ReadProgressFile(GameState& state, FileSystem& file_system, const std::u16string& name) {
  ByteReader reader;
  bool present = false;
  uint32_t version = 0;
  if (!ReadSavedFile(file_system, name, reader, present) || !reader.ReadU32(version) ||
      version != kProgressVersion) {
    // The next finished picture would replace it with that picture's time
    // alone: every earlier best time stays in the kept file.
    if (present) KeepDamaged(file_system, name);
    return false;
  }
  if (!ReadProgressRecords(reader, state.progress)) KeepDamaged(file_system, name);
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
