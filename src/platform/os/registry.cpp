/*
 * Keeps a two-root tree of registry keys and values in one text file that several programs share.
 * Each call that reads or changes a key takes the store's mutex, brings the in-memory tree up to
 * date with the file, and finds the key again from the path kept in its handle. Reads work on that
 * tree without a file lock. Changes go through Store::Modify, which locks a side file, reloads,
 * applies the change and replaces the registry file by a rename. The device's own values are laid
 * over the tree at every load.
 */
#include "platform/os/registry.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "base/endian.h"
#include "base/utf.h"
#include "platform/os/device_profile.h"
#include "platform/os/host.h"
#include "platform/os/registry_text.h"

namespace qel::os {

// Makes an open handle out of a root, a path and access rights. It checks nothing: a caller that
// needs the key to exist has to look it up first. The handle holds the path, not a Key pointer,
// because a reload destroys the tree's keys.
struct RegistryAccess {
  static RegHandle Make(RegRoot root, std::u16string path, uint32_t access) {
    RegHandle h;
    h.root_ = root;
    h.path_ = std::move(path);
    h.access_ = access;
    h.open_ = true;
    return h;
  }
};

namespace {

// 64 * 1048576 = 67108864 bytes; a file of exactly this size is still read.
constexpr size_t kMaxFileSize = 64u << 20;  // far beyond any device registry

using namespace regtext;

// ---- The store -----------------------------------------------------------

struct FileIdentity {
  // The default identity means "no file". Two of them compare equal, so a file that stays absent
  // does not cause a reload at every call.
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  // The change time also moves when only the mode or the links change, so a file that could not be
  // opened is tried again after a chmod.
  int64_t ctime_ns = 0;

  static FileIdentity Of(const struct stat& st) {
    FileIdentity id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    id.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
  }
  auto Tie() const { return std::tie(exists, dev, ino, size, mtime_ns, ctime_ns); }
  bool operator==(const FileIdentity& o) const { return Tie() == o.Tie(); }
  // An ordering is needed only because identities are part of the key of the reported_ set.
  bool operator<(const FileIdentity& o) const { return Tie() < o.Tie(); }
};

// The one in-process copy of the registry. Key pointers taken from its tree last only until the
// next Refresh, so they must not outlive the lock on mu or be carried from Current() into
// Modify().
class Store {
 public:
  static Store& Get() {
    static Store store;
    return store;
  }

  // Current() and Modify() do not take this themselves: the caller locks it first and keeps it
  // while it uses the tree. It is not recursive, so a function that calls another Reg function
  // must not hold it.
  std::mutex mu;

  // Brings the tree up to the file's current content.
  Tree& Current() {
    Refresh();
    return tree_;
  }

  // Runs `change` on the current tree under the file lock and writes the result
  // when it reports a change. `change` answers a status and sets `*changed`.
  template <typename F>
  int32_t Modify(F change) {
    const std::string path = RegistryFilePath();
    if (path.empty()) return kRegIoFailed;
    const size_t cut = path.find_last_of('/');
    // "/a/b/registry" needs the folder "/a/b". A cut of 0 means the file lies directly in "/",
    // where there is no folder to make.
    if (cut != std::string::npos && cut > 0 && !host::MakeFolders(path.substr(0, cut), 0700)) {
      return WriteRefused(path);
    }
    // The lock is on a file of its own because the registry file is replaced at each write: a lock
    // on it would stay with the old inode while another program locked the new one.
    const int lock = host::LockFile(path + ".lock", true, true, nullptr);
    if (lock < 0) return WriteRefused(path);
    // Reloading under the lock brings in what other programs wrote before we got it; without this
    // our write would undo their changes.
    Refresh();
    bool changed = false;
    // A change that answers a failure must leave the tree as it was, since then nothing is written
    // and the tree is not reloaded.
    int32_t status = change(tree_, &changed);
    if (status == kRegOk && changed && !WriteFile(path)) {
      status = WriteRefused(path);
      loaded_ = false;  // the tree holds a change the file does not: read it again
    }
    ::close(lock);
    return status;
  }

 private:
  // Every program shares the file, so the refusal is told here, once for
  // all of them, with the system's reason; the file stays as it was.
  static int32_t WriteRefused(const std::string& path) {
    // The reason comes from errno, so this has to run before any other call can overwrite it.
    std::fprintf(stderr, "registry: %s cannot be written (%s); it stays as it was\n", path.c_str(),
                 std::strerror(errno));
    return kRegIoFailed;
  }

  // Rebuilds the tree when the path, the file's identity or the device profile has changed, and
  // otherwise does nothing. Whatever goes wrong with the file, the result is a usable tree: empty
  // or partial, with the device's values on top.
  void Refresh() {
    const std::string path = RegistryFilePath();
    struct stat st;
    FileIdentity id;
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) id = FileIdentity::Of(st);
    const uint64_t generation = DeviceProfileGeneration();
    // The profile's generation counts too: device values are merged into the tree, so those of an
    // earlier profile go away only by clearing it and loading again.
    if (loaded_ && path == path_ && id == identity_ && generation == generation_) return;
    path_ = path;
    generation_ = generation;
    // Set even if the read below fails, so a damaged file is not read again at each call, only
    // once its identity changes.
    loaded_ = true;
    damaged_ = false;
    tree_.Clear();
    Hold(-1);
    identity_ = FileIdentity();
    if (id.exists) {
      // O_NONBLOCK keeps the open from hanging when the path is a FIFO; the S_ISREG test below
      // then refuses it.
      const int fd = host::Retry([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
      std::string text;
      std::vector<size_t> bad_lines;
      bool read = false;
      if (fd >= 0 && ::fstat(fd, &st) == 0) {
        // The identity of what is read, not of what was looked at a moment ago.
        identity_ = FileIdentity::Of(st);
        // Past the bound the file is damage, not read at all.
        read = S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kMaxFileSize &&
               ReadAll(fd, &text);
        // From here the descriptor belongs to held_fd_ and must not be closed separately, even
        // when the read failed.
        Hold(fd);
      } else if (fd >= 0) {
        ::close(fd);
      }
      // The open or the fstat failed: the identity from stat stands in. With an empty one the next
      // call would see a difference and load again every time.
      if (!identity_.exists) identity_ = id;
      const bool parsed = read && Parse(text, &tree_, &bad_lines);
      // A failed parse may have filled part of the tree already.
      if (!parsed) tree_.Clear();
      if (!parsed || !bad_lines.empty()) {
        damaged_ = true;
        // insert answers true only the first time, so each damaged state of a file is reported
        // once per process.
        if (reported_.insert({path, identity_}).second) Report(path, read, parsed, bad_lines);
      }
    }
    ApplyDeviceValues();
  }

  // Tells once what of a damaged file is read: nothing, or all but its
  // damaged lines (the first few named).
  static void Report(const std::string& path, bool read, bool parsed,
                     const std::vector<size_t>& bad_lines) {
    if (!read) {
      std::fprintf(stderr, "registry: %s cannot be read; reading it as empty\n", path.c_str());
      return;
    }
    if (!parsed) {
      std::fprintf(stderr, "registry: %s is damaged (line %zu); reading it as empty\n",
                   path.c_str(), bad_lines.empty() ? size_t{1} : bad_lines.front());
      return;
    }
    // With 12 damaged lines the message lists the first ten and then " and 2 more".
    constexpr size_t kNamed = 10;
    std::string lines;
    for (size_t i = 0; i < bad_lines.size() && i < kNamed; ++i) {
      lines += (i ? ", " : "") + std::to_string(bad_lines[i]);
    }
    if (bad_lines.size() > kNamed) lines += " and " + std::to_string(bad_lines.size() - kNamed) + " more";
    std::fprintf(stderr, "registry: %s is damaged (line%s %s); skipping %s, reading the rest\n",
                 path.c_str(), bad_lines.size() == 1 ? "" : "s", lines.c_str(),
                 bad_lines.size() == 1 ? "it" : "them");
  }

  static bool ReadAll(int fd, std::string* out) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = host::Retry([&] { return ::read(fd, buffer, sizeof buffer); });
      if (n < 0) return false;
      if (n == 0) return true;
      // Checked again while reading, because the file can grow after its size was taken.
      if (out->size() + static_cast<size_t>(n) > kMaxFileSize) return false;
      out->append(buffer, static_cast<size_t>(n));
    }
  }

  // Keeps the file we read open: while we hold it, no later file can get its
  // inode number, so a replacement always shows as a different identity.
  void Hold(int fd) {
    if (held_fd_ >= 0) ::close(held_fd_);
    held_fd_ = fd;
  }

  // The values the device itself publishes (its display driver's key and
  // whatever the device profile names), laid over the file's content at every
  // load, the way a device's drivers set them at every boot.
  void ApplyDeviceValues() {
    // Runs after the parse so that the device's values win over the file's. They are put into the
    // same tree that WriteFile serializes, not into a layer of their own.
    const DeviceProfile& device = Device();
    bool created = false;
    if (device.pixels_per_inch > 0) {
      Key* gpe = WalkCreate(&tree_.roots[0], {u"Drivers", u"Display", u"GPE"}, &created);
      PutValue(gpe, u"LogicalPixelsX", kRegDword,
               DwordBytes(static_cast<uint32_t>(device.pixels_per_inch)));
    }
    for (const DeviceRegistryValue& v : device.registry) {
      std::vector<std::u16string> parts;
      if (!SplitPath(v.key, &parts)) continue;
      // Root 1 is the current user here, while Resolve indexes the roots by the number of RegRoot;
      // the two must agree.
      Key* key = WalkCreate(&tree_.roots[v.current_user ? 1 : 0], parts, &created);
      PutValue(key, v.name, v.is_dword ? kRegDword : kRegSz,
               v.is_dword ? DwordBytes(v.dword) : StringBytes(v.text));
    }
  }

  // Keeps a damaged file under a name of its own before it is replaced.
  bool KeepDamaged(const std::string& path) {
    for (int n = 0; n < 1000; ++n) {
      const std::string keep = path + ".damaged" + (n == 0 ? "" : "." + std::to_string(n));
      // link fails when the name is taken, so earlier kept copies are not overwritten: the names
      // tried are ".damaged", ".damaged.1" and so on to ".damaged.999". Unlike a rename it also
      // leaves the file under its own name until the new one replaces it.
      if (::link(path.c_str(), keep.c_str()) == 0) {
        std::fprintf(stderr, "registry: the damaged %s is kept as %s\n", path.c_str(), keep.c_str());
        return true;
      }
      if (errno == ENOENT) return true;  // gone meanwhile: nothing to keep
      if (errno != EEXIST) break;
    }
    return false;
  }

  // Writes the whole tree to a temporary file in the same folder and renames it over the old one,
  // so a reader without the lock sees either the old file or the new one, not half of each. Must
  // run under the file lock.
  bool WriteFile(const std::string& path) {
    const std::string text = Serialize(tree_);
    std::string temp;
    const int fd = host::CreateTemporaryBeside(path, &temp);
    if (fd < 0) return false;
    // The data is synced before the rename; otherwise a crash could leave the registry's name on a
    // file whose content never reached the disk.
    bool ok = host::WriteAll(fd, text.data(), text.size()) && ::fchmod(fd, 0600) == 0 &&
              ::fsync(fd) == 0;
    // A damaged file is never replaced by what little we could read of it.
    if (ok && damaged_) ok = KeepDamaged(path);
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    struct stat st;
    // Taken after the rename (which touches the file's change time), still
    // under the lock, so our own write is not read back as a stranger's.
    if (ok) ok = ::fstat(fd, &st) == 0;
    if (!ok) {
      // close and unlink can change errno, which WriteRefused prints afterwards.
      const int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      errno = error;
      return false;
    }
    host::SyncParentFolder(path);
    // The descriptor still refers to the same file after the rename, so it now pins the inode of
    // the registry file itself.
    Hold(fd);
    identity_ = FileIdentity::Of(st);
    path_ = path;
    damaged_ = false;
    return true;
  }

  Tree tree_;
  std::string path_;
  FileIdentity identity_;
  bool loaded_ = false;
  bool damaged_ = false;
  uint64_t generation_ = 0;
  int held_fd_ = -1;
  std::set<std::pair<std::string, FileIdentity>> reported_;
};

// Resolves an open handle to its key in `tree`, with the status of failure.
Key* Resolve(Tree& tree, const RegHandle& handle, int32_t* status) {
  // Walks the tree afresh at every call. An open handle whose key has been deleted, by this
  // program or another, therefore answers kRegKeyDeleted, and works again if the same path is
  // created anew.
  if (!handle.IsOpen()) {
    *status = kRegInvalidHandle;
    return nullptr;
  }
  std::vector<std::u16string> parts;
  SplitPath(handle.path(), &parts);
  Key* key = Walk(&tree.roots[static_cast<int>(handle.root())], parts);
  *status = key ? kRegOk : kRegKeyDeleted;
  return key;
}

// Splits `subkey` into `parts` and gives the whole path below the root in
// `full`. False for a path the device cannot hold: a name too long, or
// deeper than kMaxKeyDepth below the root.
bool SplitBelow(const RegHandle& parent, std::u16string_view subkey,
                std::vector<std::u16string>* parts, std::vector<std::u16string>* full) {
  if (!SplitPath(subkey, parts)) return false;
  SplitPath(parent.path(), full);
  // Counted from the root: a parent 2 levels deep and a subkey of 3 parts make 5. Exactly
  // kMaxKeyDepth is still allowed.
  if (full->size() + parts->size() > kMaxKeyDepth) return false;
  full->insert(full->end(), parts->begin(), parts->end());
  return true;
}

// The capacity includes a terminator: a name of 3 characters needs 4. The sum is made in 64 bits
// so it cannot wrap.
bool NameFits(const std::u16string& name, uint32_t capacity) {
  return static_cast<uint64_t>(name.size()) + 1 <= capacity;
}

// Serves three uses: without data it only tells the type and size; with too small a buffer it
// copies nothing and tells the size needed; else it copies. A 4-byte value and a *size of 2 give
// kRegMoreData with *size set to 4.
int32_t CopyData(const Value& v, uint32_t* type, void* data, uint32_t* size) {
  if (type) *type = v.type;
  const uint32_t needed = static_cast<uint32_t>(v.data.size());
  if (data) {
    if (!size) return kRegInvalidParameter;
    if (*size < needed) {
      *size = needed;
      return kRegMoreData;
    }
    // An empty vector's data() may be null, which memcpy must not be given.
    if (needed) std::memcpy(data, v.data.data(), needed);
  }
  if (size) *size = needed;
  return kRegOk;
}

}  // namespace

RegHandle RegHandle::LocalMachine() {
  return RegistryAccess::Make(RegRoot::kLocalMachine, u"", kKeyAllAccess);
}

RegHandle RegHandle::CurrentUser() {
  return RegistryAccess::Make(RegRoot::kCurrentUser, u"", kKeyAllAccess);
}

// Asked again at every refresh, so a changed setting takes effect at the next call. An empty
// answer means there is no place for the file: reads then see only the device's values and Modify
// answers kRegIoFailed.
std::string RegistryFilePath() {
  if (const char* env = ::getenv("QELPUZZLE_REGISTRY"); env && *env) return env;
  const std::string config = host::XdgFolder("XDG_CONFIG_HOME", ".config");
  if (config.empty()) return {};
  return config + "/QelPuzzle/registry";
}

int32_t RegOpenKey(const RegHandle& parent, std::u16string_view subkey, uint32_t access,
                   RegHandle* out) {
  if (!out) return kRegInvalidParameter;
  // Closed first so that a failed call leaves no old handle behind. For that reason out must not
  // be the same object as parent.
  out->Close();
  std::vector<std::u16string> parts, full;
  if (!SplitBelow(parent, subkey, &parts, &full)) return kRegInvalidParameter;
  Store& store = Store::Get();
  std::lock_guard<std::mutex> guard(store.mu);
  int32_t status;
  Key* base = Resolve(store.Current(), parent, &status);
  if (!base) return status;
  if (!Walk(base, parts)) return kRegNotFound;
  *out = RegistryAccess::Make(parent.root(), JoinPath(full), access);
  return kRegOk;
}

int32_t RegCreateKey(const RegHandle& parent, std::u16string_view subkey, uint32_t access,
                     RegHandle* out, uint32_t* disposition) {
  if (!out) return kRegInvalidParameter;
  out->Close();
  std::vector<std::u16string> parts, full;
  if (!SplitBelow(parent, subkey, &parts, &full)) return kRegInvalidParameter;
  Store& store = Store::Get();
  std::lock_guard<std::mutex> guard(store.mu);
  int32_t status;
  Key* base = Resolve(store.Current(), parent, &status);
  if (!base) return status;
  bool created = false;
  // An existing key is opened without the file lock and without needing the right to create
  // subkeys.
  if (!Walk(base, parts)) {
    // An empty path is a root handle; keys directly below a root can be created whatever rights
    // the handle carries.
    if (!parent.path().empty() && !(parent.access() & kKeyCreateSubKey)) return kRegAccessDenied;
    status = store.Modify([&](Tree& tree, bool* changed) {
      int32_t s;
      Key* b = Resolve(tree, parent, &s);
      if (!b) return s;
      // If another program made the key between the look above and the file lock, created stays
      // false: nothing is written and the caller learns that the key existed.
      WalkCreate(b, parts, &created);
      *changed = created;
      return kRegOk;
    });
    if (status != kRegOk) return status;
  }
  *out = RegistryAccess::Make(parent.root(), JoinPath(full), access);
  if (disposition) *disposition = created ? kRegCreatedNewKey : kRegOpenedExistingKey;
  return kRegOk;
}

int32_t RegCloseKey(RegHandle* key) {
  if (!key || !key->IsOpen()) return kRegInvalidHandle;
  key->Close();
  return kRegOk;
}

// Follows CopyData's rules for data and size, so a caller can ask for the size first. The handle
// is resolved before its rights are checked: a closed handle or deleted key is reported ahead of
// kRegAccessDenied.
int32_t RegQueryValue(const RegHandle& key, std::u16string_view name, uint32_t* type, void* data,
                      uint32_t* size) {
  Store& store = Store::Get();
  std::lock_guard<std::mutex> guard(store.mu);
  int32_t status;
  Key* k = Resolve(store.Current(), key, &status);
  if (!k) return status;
  if (!(key.access() & kKeyQueryValue)) return kRegAccessDenied;
  const Value* v = k->FindValue(name);
  if (!v) return kRegNotFound;
  return CopyData(*v, type, data, size);
}

int32_t RegSetValue(const RegHandle& key, std::u16string_view name, uint32_t type, const void* data,
                    uint32_t size) {
  if ((size > 0 && !data) || name.size() > kMaxValueNameLength) return kRegInvalidParameter;
  // The arguments and rights are checked before Modify, so a refused call makes no folder and no
  // lock file.
  if (!key.IsOpen()) return kRegInvalidHandle;
  if (!(key.access() & kKeySetValue)) return kRegAccessDenied;
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data),
                             static_cast<const uint8_t*>(data) + (data ? size : 0));
  Store& store = Store::Get();
  std::lock_guard<std::mutex> guard(store.mu);
  return store.Modify([&](Tree& tree, bool* changed) {
    int32_t s;
    Key* k = Resolve(tree, key, &s);
    if (!k) return s;
    // Moving the bytes out is fine because Modify runs the change at most once.
    PutValue(k, name, type, std::move(bytes));
    *changed = true;
    return kRegOk;
  });
}

int32_t RegSetString(const RegHandle& key, std::u16string_view name, std::u16string_view text) {
  const std::vector<uint8_t> bytes = StringBytes(text);
  // Without this bound the cast below would cut the length to its low 32 bits.
  if (bytes.size() > 0xFFFFFFFFu) return kRegInvalidParameter;
  return RegSetValue(key, name, kRegSz, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

int32_t RegSetDword(const RegHandle& key, std::u16string_view name, uint32_t value) {
  uint8_t bytes[4];
  // Stored low byte first whatever the host's order: 1 becomes 01 00 00 00.
  StoreLE32(bytes, value);
  return RegSetValue(key, name, kRegDword, bytes, 4);
}

int32_t RegDeleteValue(const RegHandle& key, std::u16string_view name) {
  if (!key.IsOpen()) return kRegInvalidHandle;
  if (!(key.access() & kKeySetValue)) return kRegAccessDenied;
  Store& store = Store::Get();
  std::lock_guard<std::mutex> guard(store.mu);
  {
    int32_t status;
    // A first look without the file lock, so deleting an absent value writes nothing. Modify may
    // reload the tree, which is why the key and the value are looked up again inside it.
    Key* k = Resolve(store.Current(), key, &status);
    if (!k) return status;
    if (!k->FindValue(name)) return kRegNotFound;
  }
  return store.Modify([&](Tree& tree, bool* changed) {
    int32_t s;
    Key* k = Resolve(tree, key, &s);
    if (!k) return s;
    for (auto it = k->values.begin(); it != k->values.end(); ++it) {
      if (EqualsAsciiNoCase(it->name, name)) {
        // The erase invalidates the iterator, so the loop must end here.
        k->values.erase(it);
        *changed = true;
        return kRegOk;
      }
    }
    return kRegNotFound;
  });
}

// The index is a position in the current list, and a deletion moves later values down by one; a
// caller that deletes while it enumerates should go from the last index to the first.
int32_t RegEnumValue(const RegHandle& key, uint32_t index, std::u16string* name,
                     uint32_t name_capacity, uint32_t* type, void* data, uint32_t* size) {
  Store& store = Store::Get();
  std::lock_guard<std::mutex> guard(store.mu);
  int32_t status;
  Key* k = Resolve(store.Current(), key, &status);
  if (!k) return status;
  if (!(key.access() & kKeyQueryValue)) return kRegAccessDenied;
  if (index >= k->values.size()) return kRegNoMoreItems;
  const Value& v = k->values[index];
  // The capacity counts even when name is null, so 0 always answers kRegMoreData here.
  if (!NameFits(v.name, name_capacity)) return kRegMoreData;
  // Set before the data is copied: with too small a data buffer the caller still gets the name.
  if (name) *name = v.name;
  return CopyData(v, type, data, size);
}

int32_t RegEnumKey(const RegHandle& key, uint32_t index, std::u16string* name,
                   uint32_t name_capacity) {
  Store& store = Store::Get();
  std::lock_guard<std::mutex> guard(store.mu);
  int32_t status;
  Key* k = Resolve(store.Current(), key, &status);
  if (!k) return status;
  if (!(key.access() & kKeyEnumerateSubKeys)) return kRegAccessDenied;
  if (index >= k->subkeys.size()) return kRegNoMoreItems;
  const std::u16string& n = k->subkeys[index]->name;
  if (!NameFits(n, name_capacity)) return kRegMoreData;
  if (name) *name = n;
  return kRegOk;
}

// Needs no particular access right, only an open handle to a key that still exists. Either count
// may be left out with null.
int32_t RegQueryInfoKey(const RegHandle& key, uint32_t* subkeys, uint32_t* values) {
  Store& store = Store::Get();
  std::lock_guard<std::mutex> guard(store.mu);
  int32_t status;
  Key* k = Resolve(store.Current(), key, &status);
  if (!k) return status;
  if (subkeys) *subkeys = static_cast<uint32_t>(k->subkeys.size());
  if (values) *values = static_cast<uint32_t>(k->values.size());
  return kRegOk;
}

int32_t RegDeleteKey(const RegHandle& parent, std::u16string_view subkey) {
  std::vector<std::u16string> parts, full;
  if (!SplitBelow(parent, subkey, &parts, &full)) return kRegInvalidParameter;
  if (!parent.IsOpen()) return kRegInvalidHandle;
  if (full.empty()) return kRegAccessDenied;  // a root key stays
  Store& store = Store::Get();
  std::lock_guard<std::mutex> guard(store.mu);
  // Finds the key's owner and its position there. It runs twice, first as a look without the file
  // lock and then under it, because a reload in Modify leaves the first owner pointer and index
  // stale.
  auto check = [&](Tree& tree, Key** owner, size_t* index) -> int32_t {
    int32_t s;
    if (!Resolve(tree, parent, &s)) return s;
    // The full path without its last part leads to the owner. With an empty subkey this is the
    // owner of the parent handle's own key, which is then the one deleted.
    std::vector<std::u16string> up(full.begin(), full.end() - 1);
    Key* o = Walk(&tree.roots[static_cast<int>(parent.root())], up);
    if (!o) return kRegNotFound;
    for (size_t i = 0; i < o->subkeys.size(); ++i) {
      if (EqualsAsciiNoCase(o->subkeys[i]->name, full.back())) {
        // Only a key without subkeys can go, so a branch has to be deleted from its leaves up. The
        // key's values go with it.
        if (!o->subkeys[i]->subkeys.empty()) return kRegAccessDenied;
        *owner = o;
        *index = i;
        return kRegOk;
      }
    }
    return kRegNotFound;
  };
  Key* owner = nullptr;
  size_t index = 0;
  if (const int32_t s = check(store.Current(), &owner, &index); s != kRegOk) return s;
  return store.Modify([&](Tree& tree, bool* changed) {
    const int32_t s = check(tree, &owner, &index);
    if (s != kRegOk) return s;
    owner->subkeys.erase(owner->subkeys.begin() + static_cast<ptrdiff_t>(index));
    *changed = true;
    return kRegOk;
  });
}

// There is nothing left to write: Modify has already synced each change to the file before it
// answers success. This only tells whether the handle is still good.
int32_t RegFlushKey(const RegHandle& key) {
  Store& store = Store::Get();
  std::lock_guard<std::mutex> guard(store.mu);
  int32_t status;
  Resolve(store.Current(), key, &status);
  return status;
}

}  // namespace qel::os
