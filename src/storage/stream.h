// The two interfaces every file of the game goes through: a Stream (bytes with
// a size, a position and a whole-content mapping) and a FileSystem (open,
// test, delete and list names below some root). Streams and file systems are
// counted objects handed around as RefPtr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "base/ref_object.h"

namespace qel {

class Stream : public RefObject {
 public:
  ~Stream() override = default;
  // Bytes delivered; 0 at the end, on failure or without read access.
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  // Bytes written; 0 on failure or without write access.
  virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
  // Size of the whole content in bytes.
  virtual uint32_t Size() = 0;
  // origin: 0 from the start, 1 from the current position, 2 from the end.
  virtual bool Seek(int32_t offset, uint32_t origin) = 0;
  virtual uint32_t Tell() = 0;
  // The whole content as one read-only block that lives as long as the
  // stream, or null (an empty file, a refused mapping).
  virtual const uint8_t* Map() = 0;
};

// The most a text file read whole may hold (the language file, help texts, a
// pack's index and overview texts): real ones stay below a megabyte, so a
// larger file is damage and is not read at all.
inline constexpr uint32_t kMaxTextFileBytes = 64u << 20;

// Creation codes of an open request.
inline constexpr uint32_t kCreateAlways = 1;  // an existing file is truncated
inline constexpr uint32_t kCreateNew = 2;     // fails when the file exists
inline constexpr uint32_t kOpenAlways = 4;    // created when missing
inline constexpr uint32_t kOpenExisting = 8;  // fails when missing
// Access bits of an open request.
inline constexpr uint32_t kAccessRead = 1;
inline constexpr uint32_t kAccessWrite = 2;

struct FileOpenRequest {
  FileOpenRequest(std::u16string name, uint32_t creation, uint32_t access)
      : name(std::move(name)), creation(creation), access(access) {}

  std::u16string name;  // below the file system's root
  uint32_t creation;    // one of the creation codes above
  uint32_t access;      // access bits
};

// The names an enumeration found, in the order it found them.
class PathList {
 public:
  struct Node {
    std::u16string text;
    std::unique_ptr<Node> next;
  };

  PathList() = default;
  PathList(const PathList&) = delete;
  PathList& operator=(const PathList&) = delete;
  ~PathList();

  // Copies the text into a new node at the tail.
  void Append(std::u16string_view text);

  const Node* head() const { return head_.get(); }
  bool empty() const { return head_ == nullptr; }

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::u16string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::u16string*;
    using reference = const std::u16string&;

    explicit Iterator(const Node* node) : node_(node) {}
    const std::u16string& operator*() const { return node_->text; }
    Iterator& operator++() {
      node_ = node_->next.get();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator&) const = default;

   private:
    const Node* node_;
  };
  Iterator begin() const { return Iterator(head_.get()); }
  Iterator end() const { return Iterator(nullptr); }

 private:
  std::unique_ptr<Node> head_;
  Node* tail_ = nullptr;  // last node of the chain owned from head_, or null
};

class FileSystem : public RefObject {
 public:
  ~FileSystem() override = default;
  // Sets out to a new stream, or to null when the name does not open; answers out.
  virtual RefPtr<Stream>& Open(RefPtr<Stream>& out, const FileOpenRequest& request) = 0;
  // A file or a folder of that name exists.
  virtual bool Exists(const std::u16string& name) = 0;
  virtual bool Delete(const std::u16string& name) = 0;
  // Kept in the interface for file systems that can move and copy names; none
  // of ours can, so every implementation answers false.
  virtual bool UnsupportedOp1(const std::u16string& from, const std::u16string& to) = 0;
  virtual bool UnsupportedOp2(const std::u16string& from, const std::u16string& to,
                              bool replace) = 0;
  // Appends the full path of every name that matches the pattern.
  virtual void Enumerate(const std::u16string& pattern, PathList& list) = 0;
};

// Opens a name for reading (open existing, read access); out is null when the
// name does not open, which every reader takes for a missing file.
RefPtr<Stream>& OpenForReading(FileSystem& file_system, RefPtr<Stream>& out,
                               const std::u16string& name);

}  // namespace qel
