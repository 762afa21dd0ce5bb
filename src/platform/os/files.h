// The device's file services: files, whole-file mappings, wildcard search,
// attributes, and the folder operations the game and its companions use.
//
// The device file system is the host file system. Device paths are UTF-16 and
// may separate their parts with '\' or '/'; both mean the same thing, so
// "\Storage Card\Game\a.pak" and "/Storage Card/Game/a.pak" name one file.
// Nothing here throws; every failure is a return value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel::os {

// Creation codes of an open request, as the game passes them.
inline constexpr uint32_t kCreateAlways = 1;  // created, or truncated when it exists
inline constexpr uint32_t kCreateNew = 2;     // created; fails when the file exists
inline constexpr uint32_t kOpenAlways = 4;    // opened, created when missing
inline constexpr uint32_t kOpenExisting = 8;  // opened; fails when missing

// Access bits of an open request.
inline constexpr uint32_t kAccessRead = 1;
inline constexpr uint32_t kAccessWrite = 2;

// Seek origins.
inline constexpr uint32_t kSeekBegin = 0;
inline constexpr uint32_t kSeekCurrent = 1;
inline constexpr uint32_t kSeekEnd = 2;

// Attribute bits as the device reports them.
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrNormal = 0x80;      // a plain file with no other bit
inline constexpr uint32_t kAttrTemporary = 0x100;  // on a folder: a volume of its own (a storage card)
inline constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// One open file. Move-only; closed by its destructor.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens `path` with a creation code (kCreateAlways, kCreateNew, kOpenAlways,
  // kOpenExisting; any other code is refused) and access bits (kAccessRead,
  // kAccessWrite or both; none is refused). A folder never opens as a file.
  // Answers a closed File on failure.
  static File Open(std::u16string_view path, uint32_t creation, uint32_t access);

  bool IsOpen() const { return fd_ >= 0; }

  // Reads up to `count` bytes at the current position; answers the bytes read
  // (fewer at the end of the file, 0 on failure or without read access).
  uint32_t Read(void* buffer, uint32_t count);

  // Writes `count` bytes at the current position; answers the bytes written
  // (0 on failure or without write access). A short count means the device is
  // full or the write failed part way.
  uint32_t Write(const void* buffer, uint32_t count);

  // The file's current size in bytes; 0 for a closed file or when the query fails.
  uint64_t Size() const;

  // Moves the position by `offset` from kSeekBegin, kSeekCurrent or kSeekEnd.
  // False, with the position unchanged, for another origin, a closed file or a
  // resulting position before the start.
  bool Seek(int64_t offset, uint32_t origin);

  // The current position; 0 for a closed file.
  uint64_t Tell() const;

  // Pushes written data to the storage medium (fsync). False on failure.
  bool Flush();

  // Shortens or lengthens the file to `size` bytes. False on failure.
  bool Truncate(uint64_t size);

  void Close();

 private:
  friend class FileMapping;
  int fd_ = -1;
  uint32_t access_ = 0;
};

// A read-only view of a whole file's content, as it was when mapped. Move-only;
// unmapped by its destructor. The view stays valid after the File is closed.
class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping();
  FileMapping(FileMapping&& other) noexcept;
  FileMapping& operator=(FileMapping&& other) noexcept;
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // Maps the whole file read-only. Fails (an empty mapping) for a closed file,
  // a file opened without read access, and an empty file, like the device,
  // which cannot map 0 bytes.
  static FileMapping MapWhole(const File& file);

  bool IsMapped() const { return data_ != nullptr; }
  const uint8_t* data() const { return data_; }
  uint64_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

// One entry found by a FileFind.
struct FindData {
  std::u16string name;  // the entry's own name, without its folder
  uint32_t attributes = 0;
  uint64_t size = 0;    // 0 for folders
};

// A wildcard search of one folder, like the device's find-first/find-next.
// The last part of the pattern may hold '*' (any run of characters, also
// none) and '?' (exactly one character); letters match without regard to ASCII
// case. A pattern without wildcards finds the one named file or folder. "."
// and ".." are never reported. Entries come in a stable order (by name).
class FileFind {
 public:
  // Starts the search; false (and `out` untouched) when nothing matches or the
  // folder cannot be read.
  bool First(std::u16string_view pattern, FindData* out);
  // The next match; false when there is none left.
  bool Next(FindData* out);
  void Close();

 private:
  std::vector<FindData> matches_;
  size_t next_ = 0;
};

// The attributes of a file or folder, kInvalidAttributes when it does not exist.
// A folder has kAttrDirectory, plus kAttrTemporary when it is the top of a
// mounted volume of its own (as a storage card shows); a file has kAttrNormal
// or kAttrReadOnly when the user cannot write it.
uint32_t GetFileAttributes(std::u16string_view path);

// True when a file or folder exists at the path.
bool PathExists(std::u16string_view path);

// Deletes a file (never a folder). False when it does not exist or cannot go.
bool DeleteFile(std::u16string_view path);

// Moves or renames a file or folder. Fails, changing nothing, when the
// destination exists. A file moves across volumes too (copied, then deleted).
bool MoveFile(std::u16string_view from, std::u16string_view to);

// Renames a file over another of the same folder, replacing it in one step:
// a reader finds the old content or the new, never a mix or nothing. The
// file's content is pushed to the medium before the rename, so a crash just
// after it cannot leave an empty file either. False, changing nothing, when
// `from` is not a file, `to` is a folder or the two lie on different volumes.
bool ReplaceFile(std::u16string_view from, std::u16string_view to);

// Replaces the whole content of the file at `path` with `size` bytes. They go
// into a new file of their own in the same folder (made exclusively, never an
// existing file nor one reached through a link, and under a unique name, so a
// temporary left by a crash never stands in the way), are pushed to the
// medium, and the new file is renamed over `path`: a reader finds the old
// content or the new, and a link at `path` is replaced, never followed. The
// new file gets the permission bits `mode`. Answers 0, or the system's error
// number of the step that failed; the old file is then as it was and nothing
// is left behind.
int WriteFileAtomically(std::u16string_view path, const void* data, uint64_t size,
                        uint32_t mode = 0644);

// Copies a file; with `fail_if_exists` an existing destination is kept and the
// answer is false. The copy is written to a temporary file and renamed into place.
bool CopyFile(std::u16string_view from, std::u16string_view to, bool fail_if_exists);

// Creates one folder (its parent must exist). False when it exists already or
// cannot be made.
bool CreateDirectory(std::u16string_view path);

// Removes an empty folder. False when it is not empty or cannot go.
bool RemoveDirectory(std::u16string_view path);

// Keeps a file that could not be read beside it before anything replaces it:
// renamed to path + ".damaged", or ".damaged.1", ".damaged.2" ... when that
// name is taken, never over another file. A rename costs nothing whatever the
// size, and the player's old data can always be recovered by hand. Says on
// stderr where it went, or that it could not be kept. False when it stays
// where it is (also when it is gone).
bool KeepDamagedFile(std::u16string_view path);

// ---- Reporting -----------------------------------------------------------

// The system's reason for the last call of this thread that failed, in words
// ("No space left on device"). Asked at once after the failure, before any
// other call can replace it.
std::string LastErrorText();

// One line on stderr about a file of the player: "<host path>: <what>".
void LogFileProblem(std::u16string_view path, std::string_view what);

// ---- Folders -------------------------------------------------------------

// The running program's own full path (e.g. u"/opt/qel/Puzzle"); empty when
// the system does not tell.
std::u16string GetProgramPath();

// The running program's folder with a trailing '/' (empty when unknown).
std::u16string GetProgramFolder();

// Special folder ids, as the game asks for them.
inline constexpr int32_t kFolderPersonal = 5;  // the user's documents
inline constexpr int32_t kFolderAppData = 26;  // application data

// A special folder: kFolderAppData is $XDG_DATA_HOME (or ~/.local/share);
// kFolderPersonal is $XDG_DOCUMENTS_DIR, the documents folder of the user's
// XDG user-dirs file, or $HOME. With `create`, a missing folder is made (with
// its parents). No trailing separator. Empty when it cannot be found.
std::u16string GetSpecialFolder(int32_t folder_id, bool create);

// Per-user places every program of the device shares: $XDG_CONFIG_HOME (or
// ~/.config) and $XDG_RUNTIME_DIR (or a private folder below /tmp). No trailing
// separator; empty when they cannot be found. The runtime folder is created
// when missing, readable by the user only.
std::u16string GetConfigFolder();
std::u16string GetRuntimeFolder();

// The documents folder that the text of an XDG user-dirs file names (its
// XDG_DOCUMENTS_DIR line, a leading "$HOME" read as `home`), as a host path;
// empty when it names none that is absolute.
std::string DocumentsFolderOfUserDirs(std::string_view text, std::string_view home);

// ---- Path conversion (for the other stand-ins in platform/ only) ---------

// A device path as the host names it: UTF-8, every '\' read as '/'.
std::string ToHostPath(std::u16string_view device_path);
// A host path (UTF-8) as a device path (UTF-16, '/' kept).
std::u16string FromHostPath(std::string_view host_path);

}  // namespace qel::os
