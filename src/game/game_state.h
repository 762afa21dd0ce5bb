// Where the player is and what they have achieved, and the two files that keep
// it between runs in the user-data folder:
//
// "state.dat": u32 version (0x00010005 when written; 0x00010002 to 0x00010005
// are read), then the record form of the controller's GameState for that
// version. Written when the program ends.
//
// "progress.dat": u32 version 0x00010001, u32 record count, then per record
// str packId, str reservedText, u32 count m and m u32 best times. Written at
// once for every finished picture of a pack.
//
// Record form of a GameState for a version v (little-endian, no gaps; str is
// a u32 count of UTF-16 units and the units, bytes a u32 length and the
// bytes): u32 screenId, str packId, u32 pictureIndex, bytes screenBlob; from
// 0x00010003 u32 introCounter; from 0x00010004 str customPicturePath, str
// selectedItem; from 0x00010005 u32 followUpHelpShown, u32 vibration, u32
// blinking. The progress is never part of it: it has its own file.
//
// Both files are written to a temporary file beside them and renamed over
// the old one only when every byte was written, so a failed or interrupted
// write leaves the old file as it was; the failure is told on stderr with the
// system's reason. A file that does not read as it should (another version
// word, a damaged header or record, a size past kMaxSavedFileBytes) is kept
// beside it as "<name>.damaged" before anything can replace it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ref_object.h"
#include "storage/field_codec.h"
#include "storage/stream.h"

namespace qel {

class Pack;

inline constexpr uint32_t kStateVersion = 0x00010005;        // written, and the newest read
inline constexpr uint32_t kOldestStateVersion = 0x00010002;  // the oldest "state.dat" read
inline constexpr uint32_t kProgressVersion = 0x00010001;     // the only "progress.dat" read
// Leads the return state a screen appends to its saved state.
inline constexpr uint32_t kReturnStateVersion = 0x00010005;
// A best time not set yet.
inline constexpr uint32_t kNoTime = 0xFFFFFFFFu;

// The largest "state.dat" or "progress.dat" read: real ones hold a few
// kilobytes, so anything larger is damage.
inline constexpr uint32_t kMaxSavedFileBytes = 16u << 20;

inline constexpr char16_t kStateFileName[] = u"state.dat";
inline constexpr char16_t kProgressFileName[] = u"progress.dat";

// The best times of one pack: one record per pack with at least one finished
// picture.
struct ProgressRecord {
  std::u16string packId;
  std::u16string reservedText;  // empty in every record the game makes; kept as read
  std::vector<uint32_t> times;  // per picture index; kNoTime: not solved yet. May be short.

  friend bool operator==(const ProgressRecord&, const ProgressRecord&) = default;
};

// The controller embeds one; screens hold further, counted ones as return
// states (snapshots made by GameController::CaptureState).
class GameState : public RefObject {
 public:
  GameState() = default;
  ~GameState() override = default;

  void SetPicture(const std::u16string& pack_id, uint32_t index) {
    packId = pack_id;
    pictureIndex = index;
  }
  // The first record of that pack (exact comparison), or null.
  ProgressRecord* FindProgress(const std::u16string& pack_id);
  const ProgressRecord* FindProgress(const std::u16string& pack_id) const;
  // The first pack of the list whose id is packId, or null.
  RefPtr<Pack> FindCurrentPack(const std::vector<RefPtr<Pack>>& packs) const;
  // Records a finished picture of the current pack and picture: a first
  // solve, or a time strictly better than the stored one, is stored and
  // reported as a record; an equal or worse time changes nothing.
  void RecordResult(uint32_t time_ms, bool& new_record);

  uint32_t screenId = 1;                // the ScreenId of the screen being shown
  std::u16string packId;                // the current pack
  uint32_t pictureIndex = 0;            // the current picture within it
  std::vector<uint8_t> screenBlob;      // the current screen's own saved state
  uint32_t introCounter = 0;            // intros started so far: picks the next one
  std::u16string customPicturePath;     // the last custom picture
  std::u16string selectedItem;          // the carousel's item: a pack id, "custom" or "internet"
  std::vector<ProgressRecord> progress; // best times per pack ("progress.dat")
  uint32_t followUpHelpShown = 0;       // 1 once the help after a finished picture was shown
  uint32_t vibration = 1;               // option Vibration: non-zero is on
  uint32_t blinking = 1;                // option Blinking: non-zero is on
};

// The record form for a version, through the field writers and readers.
// WriteGameState answers whether every byte was written. ReadGameState reads
// the fields present for the version; a field that cannot be read keeps its
// value and reading goes on with the next. It answers whether every field was
// there.
bool WriteGameState(const GameState& state, Stream& stream, uint32_t version);
void AppendGameState(const GameState& state, std::vector<uint8_t>& out, uint32_t version);
bool ReadGameState(GameState& state, ByteReader& reader, uint32_t version);

// "state.dat". Write: false when the file cannot be written (the old file
// stays). Read: false for a missing file, one shorter than its version word,
// one larger than kMaxSavedFileBytes and a version outside
// 0x00010002..0x00010005, the state then untouched.
bool WriteStateFile(const GameState& state, FileSystem& file_system, const std::u16string& name);
bool ReadStateFile(GameState& state, FileSystem& file_system, const std::u16string& name);

// "progress.dat". Read: false for a missing file or another version, the
// progress then untouched. A record count is bounded by the bytes that
// remain (a record takes at least 12), so a damaged file cannot ask for more
// memory than its own size. ReadProgressRecords answers whether the records
// were all there.
bool WriteProgressFile(const GameState& state, FileSystem& file_system, const std::u16string& name);
bool ReadProgressFile(GameState& state, FileSystem& file_system, const std::u16string& name);
bool WriteProgressRecords(Stream& stream, const std::vector<ProgressRecord>& progress);
bool ReadProgressRecords(ByteReader& reader, std::vector<ProgressRecord>& progress);

// The pictures of a pack of `picture_count` that the player may choose: the
// first, and one more behind every stored time, never more than the pack has.
uint32_t PlayableCount(const GameState& state, const std::u16string& pack_id,
                       uint32_t picture_count);

// The return state a screen appends to its saved state: the version word and
// the record form. Nothing for a null state.
void AppendReturnState(const GameState* state, std::vector<uint8_t>& out);
// Reads such a record at the cursor into a new state: the version word, then
// the fields of that version. Null when not even the version word is there.
RefPtr<GameState> ReadReturnState(const std::vector<uint8_t>& bytes, size_t& cursor);

}  // namespace qel
