#include "platform/os/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "base/utf.h"
#include "platform/os/files.h"
#include "platform/os/host.h"

extern char** environ;

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace qel::os {
namespace {

int PidFdOpen(pid_t pid) {
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd < 0) return -1;
  ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);  // pidfds are close-on-exec already
  return static_cast<int>(fd);
}

int PidFdSendSignal(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// Reaps an ended child without blocking. True when it was reaped, with its
// wait status.
bool Reap(int pidfd, pid_t pid, bool block, int* status) {
  siginfo_t info{};
  const int flags = WEXITED | (block ? 0 : WNOHANG);
  int r = host::Retry([&] { return ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, flags); });
  if (r != 0 && errno == EINVAL) {
    // An older kernel without waitid on pid descriptors: the child is ours and
    // not reaped yet, so its number cannot have been reused.
    r = host::Retry([&] { return ::waitid(P_PID, static_cast<id_t>(pid), &info, flags); });
  }
  if (r != 0 || info.si_pid == 0) return false;
  if (info.si_code == CLD_EXITED) {
    *status = info.si_status;
  } else {
    *status = 128 + info.si_status;
  }
  return true;
}

// The program to run: the path as given, or found along $PATH.
std::string ResolveProgram(std::u16string_view program, bool search_path) {
  std::string host = ToHostPath(program);
  if (!search_path || host.empty() || host.find('/') != std::string::npos) return host;
  const char* path = ::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') {
      const std::string candidate = dir + "/" + host;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

Process::~Process() { Close(); }

Process::Process(Process&& other) noexcept { *this = std::move(other); }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Close();
    pidfd_ = other.pidfd_;
    pid_ = other.pid_;
    child_ = other.child_;
    exited_ = other.exited_;
    exit_code_ = other.exit_code_;
    terminated_ = other.terminated_;
    terminate_code_ = other.terminate_code_;
    other.pidfd_ = -1;
    other.pid_ = 0;
    other.child_ = false;
    other.exited_ = false;
  }
  return *this;
}

Process Process::Start(std::u16string_view program, const std::vector<std::u16string>& args,
                       bool search_path) {
  Process process;
  const std::string path = ResolveProgram(program, search_path);
  if (path.empty()) return process;
  std::vector<std::string> strings;
  strings.reserve(args.size() + 1);
  strings.push_back(path);
  for (const auto& a : args) strings.push_back(Utf16ToUtf8(a));
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // The child starts with every signal at its default and none blocked,
  // whatever this program changed for itself.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (error != 0) return process;
  // Our unreaped child: its number is still its own, so this cannot catch a stranger.
  const int fd = PidFdOpen(pid);
  if (fd < 0) {
    ::kill(pid, SIGKILL);
    int status;
    ::waitpid(pid, &status, 0);
    return process;
  }
  process.pidfd_ = fd;
  process.pid_ = pid;
  process.child_ = true;
  return process;
}

Process Process::FromPidFd(int pidfd) {
  Process process;
  if (pidfd < 0) return process;
  process.pidfd_ = pidfd;
  // The number is read from the descriptor itself, for messages.
  std::string info;
  if (host::ReadSmallFile("/proc/self/fdinfo/" + std::to_string(pidfd), 4096, &info, nullptr)) {
    const size_t at = info.find("Pid:");
    if (at != std::string::npos) process.pid_ = std::atoi(info.c_str() + at + 4);
  }
  return process;
}

WaitResult Process::Wait(uint32_t timeout_ms) {
  if (pidfd_ < 0) return WaitResult::kFailed;
  if (exited_) return WaitResult::kExited;
  // Real time, not the tick count: a virtual clock must not stretch the wait
  // for a real process.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait_ms = -1;
    if (timeout_ms != kWaitInfinite) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      wait_ms = left.count() <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), INT_MAX));
    }
    struct pollfd p = {pidfd_, POLLIN, 0};
    const int r = ::poll(&p, 1, wait_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return WaitResult::kFailed;
    if (r > 0) break;
    if (std::chrono::steady_clock::now() >= deadline) return WaitResult::kTimeout;
  }
  if (child_) {
    int status = 0;
    if (!Reap(pidfd_, pid_, true, &status)) return WaitResult::kFailed;
    exit_code_ = (terminated_ && status == 128 + SIGKILL) ? terminate_code_ : status;
  }
  exited_ = true;
  return WaitResult::kExited;
}

bool Process::ExitCode(int32_t* code) {
  if (!exited_ || !child_ || !code) return false;
  *code = exit_code_;
  return true;
}

bool Process::Terminate(int32_t exit_code) {
  if (pidfd_ < 0 || exited_) return false;
  if (PidFdSendSignal(pidfd_, SIGKILL) != 0) return false;
  terminated_ = true;
  terminate_code_ = exit_code;
  return true;
}

void Process::Close() {
  if (pidfd_ >= 0) {
    if (child_ && !exited_) {
      // Nobody waits for this child any more: reap it in the background so it
      // leaves no zombie behind.
      const int fd = pidfd_;
      const pid_t pid = pid_;
      std::thread([fd, pid] {
        int status;
        Reap(fd, pid, true, &status);
        ::close(fd);
      }).detach();
    } else {
      ::close(pidfd_);
    }
  }
  pidfd_ = -1;
  pid_ = 0;
  child_ = false;
  exited_ = false;
  terminated_ = false;
}

bool StartDetached(std::u16string_view program, const std::vector<std::u16string>& args,
                   bool search_path) {
  Process process = Process::Start(program, args, search_path);
  return process.IsOpen();  // closing it hands the child to the background reaper
}

}  // namespace qel::os
