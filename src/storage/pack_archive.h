// The read-only reader of the game's ZIP archives (resources and picture
// packs). An archive is mapped whole; its entries are indexed from their local
// headers alone (no central directory, no data descriptors, no encryption, no
// archives above 4 GiB, no check of the CRC-32), and each entry is read out of
// the mapping: copied when stored, inflated (raw deflate) otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ref_object.h"
#include "platform/os/files.h"
#include "storage/stream.h"

namespace qel {

struct PackEntry {
  uint32_t data_offset = 0;      // of the entry's data from the start of the file
  uint32_t method = 0;           // 0 stored, anything else raw deflate
  uint32_t compressed_size = 0;  // bytes of data in the file
  uint32_t size = 0;             // uncompressed
};

// Longest entry name a lookup can find, in UTF-16 units after normalisation.
inline constexpr size_t kMaxPackNameUnits = 127;
// Room for the names of one archive, one terminator each included.
inline constexpr size_t kPackNamePoolUnits = 32768;
// Compressed input is handed to the inflater in pieces of at most this size.
inline constexpr uint32_t kInflateChunkBytes = 16384;

// Normalises a name the way lookups compare it: every run of '\' and '/'
// becomes one '/'; ".." steps the output back over the last component (see
// the .cpp); everything else is copied, case and a leading separator
// included. False when the result would exceed kMaxPackNameUnits.
bool NormalisePackName(std::u16string_view name, std::u16string& out);

// An idle or busy raw-inflate state with its own 32 KiB window.
struct InflateState;
class PackArchive;

// Delivers one entry's bytes, in order, from the archive's mapping.
class PackEntryReader {
 public:
  PackEntryReader() = default;
  PackEntryReader(const PackEntryReader&) = delete;
  PackEntryReader& operator=(const PackEntryReader&) = delete;
  // A compressed entry's inflate state goes back, reset, to its archive's pool.
  ~PackEntryReader();

  // Up to n bytes (fewer at the end of the entry); 0 at the end, and at the
  // call that meets damaged deflate data.
  uint32_t Read(void* buffer, uint32_t n);

  bool bound() const { return entry_ != nullptr; }
  uint32_t size() const { return entry_ ? entry_->size : 0; }
  uint32_t remaining() const { return remaining_; }

 private:
  friend class PackArchive;
  void Unbind();

  RefPtr<PackArchive> archive_;       // counted: the archive outlives its open entries
  const PackEntry* entry_ = nullptr;  // in the archive's index
  const uint8_t* data_ = nullptr;     // the entry's data in the mapping
  InflateState* inflate_ = nullptr;   // compressed entries: taken from the archive's pool
  uint32_t handed_over_ = 0;          // compressed bytes given to the inflater so far
  uint32_t remaining_ = 0;            // uncompressed bytes not yet delivered
};

class PackArchive : public RefObject {
 public:
  PackArchive() = default;
  ~PackArchive() override;

  // Maps the file and indexes it. False only when the file cannot be opened
  // or mapped (an empty file cannot be mapped); a file without any local
  // header gives true and an empty index. With keep_mapped clear the file is
  // unmapped after indexing and mapped again by the first entry opened.
  // Called once per archive.
  bool Load(const std::u16string& path, bool keep_mapped);
  // Indexes a block in memory that the caller keeps alive and unchanged for
  // as long as the archive exists (archives built in memory, fuzzing).
  bool LoadBlock(const uint8_t* data, size_t size);

  bool MapFile(const std::u16string& path);
  void UnmapFile();

  // Normalises the name and looks it up exactly (case matters). On success
  // found() is the entry until the next successful lookup.
  bool Find(std::u16string_view name);
  const PackEntry* found() const { return cache_ ? &cache_->second : nullptr; }

  // Binds the reader to the entry of that name; false when there is none or
  // the archive cannot be mapped again.
  bool OpenEntry(PackEntryReader& reader, std::u16string_view name);

  void ReturnInflateState(InflateState* state);
  void ClearFreeList();

  size_t entry_count() const { return index_.size(); }
  // The indexed names in key order (views into the archive's name pool).
  std::vector<std::u16string_view> names() const;
  // Idle inflate states in the pool: as many as the most compressed entries
  // that were open at one time.
  size_t pooled_inflate_states() const;

 private:
  using Index = std::map<std::u16string_view, PackEntry, std::less<>>;

  bool IsMapped() const { return view_ != nullptr; }
  void IndexView();
  InflateState* TakeInflateState();

  const Index::value_type* cache_ = nullptr;  // element of index_ found last, or null
  std::u16string path_;                       // kept for mapping the file again
  std::unique_ptr<char16_t[]> name_pool_;     // every indexed name, each zero-terminated
  Index index_;                               // keys point into name_pool_
  os::File file_;
  os::FileMapping mapping_;
  const uint8_t* view_ = nullptr;  // first byte of the mapping (or the caller's block)
  uint64_t view_size_ = 0;
  uint64_t indexed_size_ = 0;      // file size the index was checked against
  bool keep_mapped_ = true;
  InflateState* free_list_ = nullptr;  // idle states, owned; most recently returned first
};

// One entry of an archive as a read-only stream.
class PackEntryStream : public Stream {
 public:
  PackEntryStream() = default;
  ~PackEntryStream() override = default;

  // False when the archive is null or has no such entry.
  bool Open(const RefPtr<PackArchive>& archive, std::u16string_view name);

  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t count) override;  // 0: read-only
  uint32_t Size() override;
  bool Seek(int32_t offset, uint32_t origin) override;          // false: cannot seek
  uint32_t Tell() override;                                     // bytes delivered so far
  // First call: a zero-filled buffer of the entry's size filled by one Read of
  // that size (on a stream read before, only the remaining bytes land at its
  // start); later calls give the same buffer. Null for an empty entry or when
  // the buffer cannot be had.
  const uint8_t* Map() override;

  const std::u16string& name() const { return name_; }

 private:
  std::u16string name_;  // as the caller asked for it
  PackEntryReader reader_;
  std::unique_ptr<uint8_t[]> map_buffer_;  // owned, null until Map
};

}  // namespace qel
