#include "storage/pack_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "base/endian.h"

namespace qel {

struct InflateState {
  z_stream stream{};
  InflateState* next = nullptr;  // in the archive's free list
};

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint64_t kLocalHeaderBytes = 30;
// Raw deflate: no zlib header, no check value, 32 KiB window.
constexpr int kRawDeflateWindowBits = -15;
// No deflate stream expands beyond 1032 bytes per input byte (a 258-byte
// match in two bits), so a stated size above that is damage, never data.
constexpr uint64_t kMaxDeflateRatio = 1032;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

bool NormalisePackName(std::u16string_view name, std::u16string& out) {
  char16_t buffer[kMaxPackNameUnits];
  size_t length = 0;
  size_t i = 0;
  while (i < name.size()) {
    char16_t c = name[i];
    if (IsSeparator(c)) {
      if (length == kMaxPackNameUnits) return false;
      buffer[length++] = u'/';
      while (i < name.size() && IsSeparator(name[i])) ++i;
      continue;
    }
    if (c == u'.' && i + 1 < name.size() && name[i + 1] == u'.') {
      i += 2;
      // Back to the slash that ends the previous component (or the start),
      // over that component, and to the slash before it; the separator that
      // follows ".." is then written where that slash stood.
      size_t p = 0;
      if (length > 0) {
        p = length - 1;
        while (p > 0 && buffer[p] != u'/') --p;
        if (p > 0) {
          --p;
          while (p > 0 && buffer[p] != u'/') --p;
        }
      }
      length = p;
      continue;
    }
    if (length == kMaxPackNameUnits) return false;
    buffer[length++] = c;
    ++i;
  }
  out.assign(buffer, length);
  return true;
}

// ---- PackEntryReader -----------------------------------------------------

PackEntryReader::~PackEntryReader() { Unbind(); }

void PackEntryReader::Unbind() {
  if (inflate_) {
    inflateReset(&inflate_->stream);
    archive_->ReturnInflateState(inflate_);
    inflate_ = nullptr;
  }
  archive_ = nullptr;
  entry_ = nullptr;
  data_ = nullptr;
  handed_over_ = 0;
  remaining_ = 0;
}

uint32_t PackEntryReader::Read(void* buffer, uint32_t n) {
  n = std::min(n, remaining_);
  if (n == 0 || !entry_) return 0;
  if (!inflate_) {
    std::memcpy(buffer, data_ + (entry_->size - remaining_), n);
    remaining_ -= n;
    return n;
  }
  z_stream& z = inflate_->stream;
  z.next_out = static_cast<Bytef*>(buffer);
  z.avail_out = n;
  while (z.avail_out > 0) {
    if (z.avail_in == 0) {
      // The input ends with the entry's data, wherever the deflate stream does.
      if (handed_over_ >= entry_->compressed_size) break;
      uint32_t chunk = std::min(entry_->compressed_size - handed_over_, kInflateChunkBytes);
      z.next_in = const_cast<Bytef*>(data_ + handed_over_);
      z.avail_in = chunk;
      handed_over_ += chunk;
    }
    int result = inflate(&z, Z_SYNC_FLUSH);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK) {
      // Damaged data: this read delivers nothing, and neither does any later
      // one (the inflater stays in its error state).
      return 0;
    }
  }
  uint32_t produced = n - z.avail_out;
  remaining_ -= produced;
  return produced;
}

// ---- PackArchive ---------------------------------------------------------

PackArchive::~PackArchive() {
  UnmapFile();
  ClearFreeList();
}

bool PackArchive::MapFile(const std::u16string& path) {
  os::File file = os::File::Open(path, os::kOpenExisting, os::kAccessRead);
  if (!file.IsOpen()) return false;
  os::FileMapping mapping = os::FileMapping::MapWhole(file);
  if (!mapping.IsMapped()) return false;
  file_ = std::move(file);
  mapping_ = std::move(mapping);
  view_ = mapping_.data();
  view_size_ = mapping_.size();
  return true;
}

void PackArchive::UnmapFile() {
  if (mapping_.IsMapped()) {
    mapping_ = os::FileMapping();
    view_ = nullptr;
    view_size_ = 0;
  }
  file_.Close();
}

bool PackArchive::Load(const std::u16string& path, bool keep_mapped) {
  if (!MapFile(path)) return false;
  path_ = path;
  keep_mapped_ = keep_mapped;
  IndexView();
  if (!keep_mapped_) UnmapFile();
  return true;
}

bool PackArchive::LoadBlock(const uint8_t* data, size_t size) {
  view_ = data;
  view_size_ = size;
  keep_mapped_ = true;
  IndexView();
  return true;
}

void PackArchive::IndexView() {
  cache_ = nullptr;
  index_.clear();
  indexed_size_ = view_size_;

  std::vector<char16_t> pool(kPackNamePoolUnits);
  size_t pool_used = 0;
  Index found;
  const uint64_t size = view_size_;
  uint64_t pos = 0;
  // Every header, name and data range is checked against the file; the walk
  // stops at the first record that is not a whole local header (normally the
  // central directory), or at anything that would reach past the file.
  while (size - pos >= kLocalHeaderBytes && LoadLE32(view_ + pos) == kLocalHeaderSignature) {
    const uint8_t* header = view_ + pos;
    const uint32_t method = LoadLE16(header + 8);
    const uint32_t crc = LoadLE32(header + 14);
    const uint32_t compressed_size = LoadLE32(header + 18);
    const uint32_t stated_size = LoadLE32(header + 22);
    const uint32_t name_length = LoadLE16(header + 26);
    const uint32_t extra_length = LoadLE16(header + 28);
    const uint64_t data = pos + kLocalHeaderBytes + name_length + extra_length;
    const uint64_t next = data + compressed_size;
    if (next > size || next > 0xFFFFFFFFu) break;

    // A CRC of 0 marks folders and empty files: not indexed. Its data is still
    // stepped over, so a real file whose CRC happens to be 0 costs only itself.
    if (crc != 0) {
      if (kPackNamePoolUnits - pool_used < name_length + 1) break;  // names overflow the pool
      char16_t* name = &pool[pool_used];
      for (uint32_t i = 0; i < name_length; ++i) name[i] = header[kLocalHeaderBytes + i];
      name[name_length] = 0;

      PackEntry entry;
      entry.data_offset = static_cast<uint32_t>(data);
      entry.method = method;
      entry.compressed_size = compressed_size;
      // The stated size is trusted only as far as the data can deliver it.
      uint64_t limit = method == 0 ? compressed_size : compressed_size * kMaxDeflateRatio;
      entry.size = static_cast<uint32_t>(std::min<uint64_t>(stated_size, limit));

      // A later entry of the same name wins; the first one's key stays.
      auto [it, inserted] = found.insert_or_assign(std::u16string_view(name, name_length), entry);
      if (inserted) pool_used += name_length + 1;
    }
    pos = next;
  }

  name_pool_ = std::make_unique<char16_t[]>(pool_used ? pool_used : 1);
  std::copy(pool.begin(), pool.begin() + pool_used, name_pool_.get());
  for (const auto& [key, entry] : found) {
    std::u16string_view rebased(name_pool_.get() + (key.data() - pool.data()), key.size());
    index_.emplace_hint(index_.end(), rebased, entry);
  }
}

bool PackArchive::Find(std::u16string_view name) {
  std::u16string key;
  if (!NormalisePackName(name, key)) return false;
  if (cache_ && cache_->first == key) return true;
  auto it = index_.find(std::u16string_view(key));
  if (it == index_.end()) return false;
  cache_ = &*it;
  return true;
}

InflateState* PackArchive::TakeInflateState() {
  if (InflateState* state = free_list_) {
    free_list_ = state->next;
    state->next = nullptr;
    inflateReset(&state->stream);
    return state;
  }
  auto* state = new (std::nothrow) InflateState;
  if (!state) return nullptr;
  if (inflateInit2(&state->stream, kRawDeflateWindowBits) != Z_OK) {
    delete state;
    return nullptr;
  }
  return state;
}

bool PackArchive::OpenEntry(PackEntryReader& reader, std::u16string_view name) {
  if (!Find(name)) return false;
  const PackEntry* entry = &cache_->second;
  if (!IsMapped()) {
    // The index was checked against the file as it was; a file that changed
    // size since cannot be read by it.
    if (!MapFile(path_)) return false;
    if (view_size_ != indexed_size_) {
      UnmapFile();
      return false;
    }
  }
  reader.Unbind();
  InflateState* state = nullptr;
  if (entry->method != 0) {
    state = TakeInflateState();
    if (!state) return false;
  }
  reader.archive_ = RefPtr<PackArchive>(this);
  reader.entry_ = entry;
  reader.remaining_ = entry->size;
  reader.data_ = view_ + entry->data_offset;
  reader.inflate_ = state;
  if (state) {
    z_stream& z = state->stream;
    z.next_in = const_cast<Bytef*>(reader.data_);
    z.avail_in = std::min(entry->compressed_size, kInflateChunkBytes);
    reader.handed_over_ = z.avail_in;
  }
  return true;
}

void PackArchive::ReturnInflateState(InflateState* state) {
  state->next = free_list_;
  free_list_ = state;
}

void PackArchive::ClearFreeList() {
  while (InflateState* state = free_list_) {
    free_list_ = state->next;
    inflateEnd(&state->stream);
    delete state;
  }
}

std::vector<std::u16string_view> PackArchive::names() const {
  std::vector<std::u16string_view> out;
  out.reserve(index_.size());
  for (const auto& element : index_) out.push_back(element.first);
  return out;
}

size_t PackArchive::pooled_inflate_states() const {
  size_t count = 0;
  for (const InflateState* s = free_list_; s; s = s->next) ++count;
  return count;
}

// ---- PackEntryStream -----------------------------------------------------

bool PackEntryStream::Open(const RefPtr<PackArchive>& archive, std::u16string_view name) {
  if (!archive || !archive->Find(name)) return false;
  name_.assign(name);
  return archive->OpenEntry(reader_, name);
}

uint32_t PackEntryStream::Read(void* buffer, uint32_t count) { return reader_.Read(buffer, count); }

uint32_t PackEntryStream::Write(const void*, uint32_t) { return 0; }

uint32_t PackEntryStream::Size() { return reader_.size(); }

bool PackEntryStream::Seek(int32_t, uint32_t) { return false; }

uint32_t PackEntryStream::Tell() { return reader_.size() - reader_.remaining(); }

const uint8_t* PackEntryStream::Map() {
  if (!map_buffer_) {
    uint32_t size = reader_.size();
    if (size == 0) return nullptr;
    // Zero-filled, so whatever damaged data leaves unwritten reads as zeros.
    map_buffer_.reset(new (std::nothrow) uint8_t[size]());
    if (!map_buffer_) return nullptr;
    reader_.Read(map_buffer_.get(), size);
  }
  return map_buffer_.get();
}

}  // namespace qel
