/*
 * Gives each window class at most one live holder per runtime folder and carries requests from
 * other processes to it. The listening side takes the class's lock, binds a socket beside it and
 * serves clients one at a time on its own thread; requests for the window go into a mutex-guarded
 * queue, and an eventfd wakes the loop that empties it. The asking side first pings to learn the
 * link's random instance number, then opens a new connection for each request and quotes that
 * number. Both sides derive the same paths from the class name.
 */
#include "platform/os/window_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "platform/os/host.h"

// One request a connection: the client connects to the class's socket, sends
// one packet (a header, then the copy-data bytes), and reads one answer packet
// (carrying the window's own pid descriptor when the process was asked for).
// Every request names the instance of the link it found, so a request never
// reaches a newer window of the same class by mistake.

namespace qel::os {
namespace {

constexpr uint32_t kMagic = 0x4B4E4C51;  // "QLNK"
constexpr size_t kMaxCopyData = 60000;   // fits one local packet
constexpr int kTimeoutMs = 2000;         // no peer may stall the other side longer

// These numbers travel between processes, so an existing kind must keep its value. A link that
// does not know a kind answers no.
enum Kind : uint32_t { kPing = 0, kFront = 1, kPost = 2, kCopy = 3, kProcess = 4 };

// Copied to and from the packet as raw memory, in the machine's own byte order. The fields fill 40
// bytes without padding; reserved puts wparam at offset 24, on an 8-byte boundary.
struct RequestHeader {
  uint32_t magic;
  uint32_t kind;
  uint64_t instance;
  uint32_t message;
  uint32_t reserved;
  uint64_t wparam;
  int64_t lparam;
};

// 40 + 60000 = 60040 bytes, so a packet of 60041 is already unreadable.
constexpr size_t kMaxRequestPacket = sizeof(RequestHeader) + kMaxCopyData;

struct Answer {
  uint32_t magic;
  uint32_t ok;
  uint64_t instance;
};

struct LinkPaths {
  std::string lock;
  std::string socket;
};

// The link files of a class; false when the runtime folder is unusable.
bool PathsFor(const std::u16string& window_class, LinkPaths* paths) {
  if (window_class.empty()) return false;
  const std::string folder = host::DeviceRuntimeFolder();
  if (folder.empty()) return false;
  std::string part = host::FileNamePart(window_class, true);
  sockaddr_un probe;
  // The 20 covers the 8 characters of "/window-", the 5 of ".lock" or ".sock" and the closing
  // zero, 14 in all, with 6 to spare. With Linux's 108-byte sun_path, a folder of 30 characters
  // leaves 58 for the part.
  if (folder.size() + part.size() + 20 > sizeof probe.sun_path) {
    // Too long for a socket address: a hash of the folded name instead.
    uint64_t h = 1469598103934665603ull;
    // Listener and finder each compute this hash, so a change to it separates programs that do not
    // share the change. Reading bytes as unsigned keeps those from 0x80 up from being
    // sign-extended.
    for (unsigned char c : part) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    part = std::string("h-") + hex;
    // "h-" and 16 digits make 18 characters, so with a 108-byte sun_path only a folder longer than
    // 70 still fails here.
    if (folder.size() + part.size() + 20 > sizeof probe.sun_path) return false;
  }
  paths->lock = folder + "/window-" + part + ".lock";
  paths->socket = folder + "/window-" + part + ".sock";
  return true;
}

bool MakeAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // A path that exactly fills sun_path is refused too, because the copy below includes the closing
  // zero.
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

void SetTimeouts(int fd) {
  // 2000 ms becomes 2 s and 0 µs; the remainder is split off because tv_usec has to stay below one
  // million.
  timeval tv{kTimeoutMs / 1000, (kTimeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// The peer of a local socket, when it is a process of this user.
bool PeerIsOurs(int fd, pid_t* pid) {
  // The kernel recorded these credentials when the peer connected or began to listen, so they do
  // not depend on anything the peer writes.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  if (pid) *pid = cred.pid;
  return cred.uid == ::getuid();
}

int PidOfPidFd(int pidfd) {
  std::string info;
  if (!host::ReadSmallFile("/proc/self/fdinfo/" + std::to_string(pidfd), 4096, &info, nullptr)) {
    return -1;
  }
  // The kernel lists a "Pid:" line for a pid descriptor; other kinds of descriptor have none and
  // give -1. The 4 skips the label, and atoi skips the tab after it.
  const size_t at = info.find("Pid:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 4);
}

}  // namespace

LinkPacket ReadRequestPacket(const uint8_t* packet, size_t size, uint64_t instance,
                             RemoteRequest* request) {
  // recv with MSG_TRUNC tells the whole size of a packet too long for the buffer.
  if (size < sizeof(RequestHeader) || size > kMaxRequestPacket) return LinkPacket::kUnreadable;
  // Copied out rather than cast, since the byte buffer promises no alignment for the 8-byte
  // fields.
  RequestHeader header;
  std::memcpy(&header, packet, sizeof header);
  if (header.magic != kMagic) return LinkPacket::kRefused;
  // Has to come before the instance check: a finder pings with instance 0 because it learns the
  // real number only from the answer.
  if (header.kind == kPing) return LinkPacket::kPing;
  if (header.instance != instance) return LinkPacket::kRefused;
  *request = RemoteRequest();
  switch (header.kind) {
    case kFront:
      request->kind = RemoteRequest::Kind::kBringToFront;
      return LinkPacket::kRequest;
    case kPost:
      request->kind = RemoteRequest::Kind::kPostMessage;
      request->message = header.message;
      request->wparam = header.wparam;
      request->lparam = header.lparam;
      return LinkPacket::kRequest;
    case kCopy:
      request->kind = RemoteRequest::Kind::kCopyData;
      request->wparam = header.wparam;
      // The length is whatever follows the 40-byte header: a 45-byte packet gives 5 bytes, a
      // 40-byte one an empty block.
      request->data.assign(packet + sizeof header, packet + size);
      return LinkPacket::kRequest;
    case kProcess:
      return LinkPacket::kProcess;
    default:
      return LinkPacket::kRefused;
  }
}

namespace {

class Link final : public WindowLink {
 public:
  // The order matters. The thread has to end before the descriptors it polls are closed, and the
  // lock goes last: released earlier, a new link could bind the same path and the unlink here
  // would remove its socket file.
  ~Link() override {
    const uint64_t one = 1;
    (void)!::write(stop_fd_, &one, sizeof one);
    // Not joinable when Create gave up before starting the thread. Otherwise this may wait for the
    // client being handled, whose socket calls are bounded by the timeouts.
    if (thread_.joinable()) thread_.join();
    // Still under our lock, so the socket file is ours to remove.
    ::unlink(socket_path_.c_str());
    ::close(listen_fd_);
    ::close(stop_fd_);
    ::close(event_fd_);
    ::close(lock_fd_);
  }

  int PollFd() const override { return event_fd_; }

  // The counter is reset before the queue is taken. A request arriving in between is returned now
  // and at worst causes one wake-up with an empty queue; in the reverse order its signal could be
  // wiped while it still waited.
  std::vector<RemoteRequest> TakeRequests() override {
    uint64_t count;
    (void)!::read(event_fd_, &count, sizeof count);  // non-blocking: resets readiness
    std::lock_guard<std::mutex> guard(mu_);
    std::vector<RemoteRequest> out;
    out.swap(queue_);
    return out;
  }

  static std::unique_ptr<WindowLink> Create(const std::u16string& window_class) {
    LinkPaths paths;
    if (!PathsFor(window_class, &paths)) return nullptr;
    const int lock = host::LockFile(paths.lock, true, false, nullptr);
    if (lock < 0) return nullptr;  // a live window has the class
    sockaddr_un address;
    if (!MakeAddress(paths.socket, &address)) {
      ::close(lock);
      return nullptr;
    }
    // A socket file left by a window that died is stale: we hold the lock now.
    ::unlink(paths.socket.c_str());
    // SOCK_SEQPACKET keeps message boundaries, so one send arrives as one recv and the packet
    // needs no length field.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
      if (fd >= 0) ::close(fd);
      ::close(lock);
      return nullptr;
    }
    // From here the link owns both descriptors, so the later failure return needs no closing of
    // its own; the destructor does it.
    std::unique_ptr<Link> link(new Link());
    link->lock_fd_ = lock;
    link->listen_fd_ = fd;
    link->socket_path_ = paths.socket;
    link->event_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    link->stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::random_device random;
    // Two 32-bit draws make one 64-bit number. Being random, it tells this link from an earlier
    // one of the same class without anything stored between them.
    link->instance_ = (static_cast<uint64_t>(random()) << 32) ^ random() ^ 1;
    if (link->event_fd_ < 0 || link->stop_fd_ < 0) return nullptr;
    // Started last, because Serve reads the descriptors and the instance without a lock; they are
    // not changed again until the thread has been joined. The raw pointer holds for the same
    // reason.
    link->thread_ = std::thread([raw = link.get()] { raw->Serve(); });
    return link;
  }

 private:
  Link() = default;

  void Serve() {
    for (;;) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Looked at before the listening socket, so waiting clients cannot delay a stop. The stop
      // counter is not read back and stays readable.
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      SetTimeouts(client);
      // Handled to the end before the next accept, so requests are queued in the order their
      // connections are accepted.
      Handle(client);
      ::close(client);
    }
  }

  void Handle(int client) {
    if (!PeerIsOurs(client, nullptr)) return;
    std::vector<uint8_t> packet(kMaxRequestPacket + 1);
    // MSG_TRUNC makes n the packet's real length even when it was cut, so n may exceed the buffer;
    // ReadRequestPacket checks the size before it touches the bytes. A client that closes without
    // sending gives 0, which is unreadable.
    const ssize_t n = host::Retry([&] { return ::recv(client, packet.data(), packet.size(), MSG_TRUNC); });
    if (n < 0) return;
    RemoteRequest request;
    const LinkPacket kind = ReadRequestPacket(packet.data(), static_cast<size_t>(n), instance_, &request);
    if (kind == LinkPacket::kUnreadable) return;
    // Starts as a "no", which is what a refused packet gets. The instance is filled in for each
    // answer: a ping learns it from there, and other requests compare it.
    Answer answer{kMagic, 0, instance_};
    int pass_fd = -1;
    switch (kind) {
      case LinkPacket::kPing:
        answer.ok = 1;
        break;
      case LinkPacket::kRequest:
        answer.ok = Queue(std::move(request));
        break;
      case LinkPacket::kProcess:
        // The descriptor stands for this very process, whereas a bare pid could be reused by
        // another one after exit.
        pass_fd = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
        answer.ok = pass_fd >= 0;
        break;
      default:
        break;
    }
    msghdr msg{};
    iovec iov{&answer, sizeof answer};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (pass_fd >= 0) {
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &pass_fd, sizeof(int));
    }
    // Without MSG_NOSIGNAL, a client that has already hung up would raise SIGPIPE, which by
    // default ends the process.
    host::Retry([&] { return ::sendmsg(client, &msg, MSG_NOSIGNAL); });
    // Sending put a reference of its own into the message, so this copy is closed whether or not
    // the send worked.
    if (pass_fd >= 0) ::close(pass_fd);
  }

  uint32_t Queue(RemoteRequest request) {
    {
      std::lock_guard<std::mutex> guard(mu_);
      queue_.push_back(std::move(request));
    }
    // Signalled only after the push: a loop woken earlier could find the queue empty, reset the
    // counter and miss the request.
    const uint64_t one = 1;
    (void)!::write(event_fd_, &one, sizeof one);
    return 1;
  }

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int event_fd_ = -1;
  int stop_fd_ = -1;
  std::string socket_path_;
  uint64_t instance_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<RemoteRequest> queue_;  // guarded by mu_
};

// Sends one request and reads the answer; `received_fd` (may be null) gets a
// descriptor that came with it, checked to be the answering process's own.
bool Exchange(const std::string& socket_path, const RequestHeader& header,
              const std::vector<uint8_t>& data, Answer* answer, int* received_fd) {
  // Set before any return, so a failed exchange leaves the caller with -1 and nothing to close.
  if (received_fd) *received_fd = -1;
  sockaddr_un address;
  if (!MakeAddress(socket_path, &address) || data.size() > kMaxCopyData) return false;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  SetTimeouts(fd);
  pid_t peer = 0;
  // Connecting fails both when there is no socket file and when one is left without a listener.
  // The peer's user is checked before a byte is sent.
  bool ok = host::Retry([&] {
              return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            }) == 0 &&
            PeerIsOurs(fd, &peer);
  if (ok) {
    std::vector<uint8_t> packet(sizeof header + data.size());
    std::memcpy(packet.data(), &header, sizeof header);
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!data.empty()) std::memcpy(packet.data() + sizeof header, data.data(), data.size());
    ok = host::Retry([&] { return ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL); }) ==
         static_cast<ssize_t>(packet.size());
  }
  if (ok) {
    msghdr msg{};
    iovec iov{answer, sizeof *answer};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = host::Retry([&] { return ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC); });
    ok = n == static_cast<ssize_t>(sizeof *answer) && answer->magic == kMagic;
    // Walked even after a bad answer, because recvmsg has already opened a passed descriptor in
    // this process.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      int passed;
      std::memcpy(&passed, CMSG_DATA(c), sizeof passed);
      // Only the answering process's own descriptor is accepted.
      if (ok && received_fd && *received_fd < 0 && PidOfPidFd(passed) == peer) {
        *received_fd = passed;
      } else {
        ::close(passed);
      }
    }
  }
  ::close(fd);
  // True means only that a well-formed answer came back; whether it said yes, and for which
  // instance, is left to the caller.
  return ok;
}

// Holds just a path and an instance number, no open connection, so it does not notice the window
// closing until the next request fails.
class Window final : public RemoteWindow {
 public:
  Window(std::string socket_path, uint64_t instance)
      : socket_path_(std::move(socket_path)), instance_(instance) {}

  bool BringToFront() override { return Ask(kFront, 0, 0, 0, {}); }

  bool PostMessage(uint32_t message, uint64_t wparam, int64_t lparam) override {
    return Ask(kPost, message, wparam, lparam, {});
  }

  bool SendCopyData(uint64_t tag, const std::vector<uint8_t>& data) override {
    return Ask(kCopy, 0, tag, 0, data);
  }

  Process OpenProcess() override {
    Answer answer{};
    int fd = -1;
    // Calls Exchange directly because Ask has no way to return a descriptor. A yes whose
    // descriptor failed the pid check arrives here with fd at -1 and counts as a failure.
    if (!Exchange(socket_path_, Header(kProcess, 0, 0, 0), {}, &answer, &fd) || !answer.ok ||
        answer.instance != instance_ || fd < 0) {
      if (fd >= 0) ::close(fd);
      return Process();
    }
    return Process::FromPidFd(fd);
  }

  static std::unique_ptr<RemoteWindow> Find(const std::u16string& window_class) {
    LinkPaths paths;
    if (!PathsFor(window_class, &paths)) return nullptr;
    // Instance 0 is a placeholder for building the ping; the window returned below carries the
    // number from the answer.
    Window probe(paths.socket, 0);
    Answer answer{};
    if (!Exchange(paths.socket, probe.Header(kPing, 0, 0, 0), {}, &answer, nullptr) || !answer.ok) {
      return nullptr;
    }
    return std::make_unique<Window>(paths.socket, answer.instance);
  }

 private:
  RequestHeader Header(uint32_t kind, uint32_t message, uint64_t wparam, int64_t lparam) const {
    return RequestHeader{kMagic, kind, instance_, message, 0, wparam, lparam};
  }

  bool Ask(uint32_t kind, uint32_t message, uint64_t wparam, int64_t lparam,
           const std::vector<uint8_t>& data) {
    Answer answer{};
    // A successor on the same path answers with ok 0 and its own instance, so either test turns it
    // away.
    return Exchange(socket_path_, Header(kind, message, wparam, lparam), data, &answer, nullptr) &&
           answer.ok && answer.instance == instance_;
  }

  std::string socket_path_;
  uint64_t instance_;
};

}  // namespace

std::unique_ptr<WindowLink> WindowLink::Listen(const std::u16string& window_class) {
  return Link::Create(window_class);
}

std::unique_ptr<RemoteWindow> RemoteWindow::Find(const std::u16string& window_class) {
  return Window::Find(window_class);
}

}  // namespace qel::os
