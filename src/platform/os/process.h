// Processes of the device: starting a program with an argument vector (never
// through a shell, so no argument can change what runs), waiting with a
// time-out, the exit code, termination. A process is held through a pid file
// descriptor, so a handle can never reach an unrelated process that happens to
// get the same number later.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel::os {

inline constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

enum class WaitResult { kExited, kTimeout, kFailed };

// One process. Move-only; the destructor closes the handle and never kills.
// A started child that is never waited for is reaped by the process itself in
// the background, so it leaves no zombie behind.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts `program` (a path; no search of $PATH unless `search_path`) with the
  // arguments after the program name. Answers a closed Process when the program
  // cannot be started (missing, not executable); the failure is known at once.
  static Process Start(std::u16string_view program, const std::vector<std::u16string>& args,
                       bool search_path = false);

  bool IsOpen() const { return pidfd_ >= 0; }
  // The process id, for messages only (0 when closed).
  int32_t Id() const { return pid_; }

  // Waits at most `timeout_ms` (kWaitInfinite: no limit; 0: just look) for the
  // process to end.
  WaitResult Wait(uint32_t timeout_ms);

  // The exit code once the process ended and was waited for; false while it
  // runs, or when it is not our child (its code is not ours to learn). A
  // process ended by a signal reports 128 + the signal; one ended by Terminate
  // reports the code given there.
  bool ExitCode(int32_t* code);

  // Ends the process at once (it gets no chance to save) with `exit_code` as
  // the code that ExitCode reports. False when it had ended already or the
  // signal could not be sent.
  bool Terminate(int32_t exit_code);

  void Close();

  // Wraps a pid file descriptor of a process that is not our child (learnt
  // from a window link). Takes ownership of the descriptor.
  static Process FromPidFd(int pidfd);

 private:
  int pidfd_ = -1;
  int32_t pid_ = 0;
  bool child_ = false;
  bool exited_ = false;
  int32_t exit_code_ = 0;
  bool terminated_ = false;
  int32_t terminate_code_ = 0;
};

// Starts a program and forgets it (no handle, no zombie). False when it cannot
// be started.
bool StartDetached(std::u16string_view program, const std::vector<std::u16string>& args,
                   bool search_path = false);

}  // namespace qel::os
