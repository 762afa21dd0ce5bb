// Starter, the launcher: starts the game from its own folder, with
// "-PagingOff" when that folder lies on a storage card, waits for it and
// tells in its own exit code whether the game ended well.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// The game's program beside the launcher (the device's "Puzzle.exe").
inline constexpr char16_t kGameProgram[] = u"Puzzle";
inline constexpr char16_t kPagingOff[] = u"-PagingOff";
// The creation flag the device gives programs started from a storage card.
// This system has no such distinction; it is passed on and has no effect.
inline constexpr uint32_t kStorageCardFlag = 0x80000000u;
inline constexpr int32_t kExitGameFailed = 2;

// Show commands of the window that waits for the started program.
inline constexpr int32_t kShowMinimized = 6;
inline constexpr int32_t kShowRestored = 13;

// What RunProgram asks of the system.
struct ProcessStart {
  std::optional<std::u16string> application;  // none: the first word of the command line
  std::u16string command_line;
  uint32_t flags = 0;
};

// The system's process services, as RunProgram uses them (tests give their own).
class ProcessSystem {
 public:
  virtual ~ProcessSystem() = default;
  // Starts the program; false when it cannot be started.
  virtual bool Create(const ProcessStart& start) = 0;
  // Waits without time-out for the started program to end; its exit code.
  virtual int32_t WaitForExit() = 0;
  // Lets go of the started program (it runs on).
  virtual void Close() = 0;
};

// The window of the program that waits, if it has one.
class ProgramWindow {
 public:
  virtual ~ProgramWindow() = default;
  virtual bool Exists() const = 0;
  virtual void Show(int32_t command) = 0;
};

// The processes of this device: the command line is split into words
// (blanks part them, double quotes group them) and started as an argument
// vector, never through a shell.
class DeviceProcessSystem final : public ProcessSystem {
 public:
  DeviceProcessSystem();
  ~DeviceProcessSystem() override;
  bool Create(const ProcessStart& start) override;
  int32_t WaitForExit() override;
  void Close() override;

 private:
  struct Started;
  std::unique_ptr<Started> started_;
};

// The words of a command line.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

// The general start routine: -1 when the start fails; 0 without waiting;
// else the program's exit code (the window, when there is one and
// `window_flag` says so, is minimised meanwhile and restored afterwards).
int32_t RunProgram(ProcessSystem& system, const std::u16string& program,
                   const std::optional<std::u16string>& parameters, bool quote, bool keep_name,
                   bool wait, bool window_flag, ProgramWindow* window, bool storage_card);

using AttributeQuery = std::function<uint32_t(std::u16string_view path)>;

// Whether the first folder of the path is a storage card: a folder with the
// directory and temporary attributes.
bool IsOnStorageCard(const std::u16string& path, const AttributeQuery& attributes);

// The launcher: starts the game beside `own_path`; answers 0 when it ran and
// ended with 0, else kExitGameFailed.
int32_t StarterMain(const std::u16string& own_path, ProcessSystem& system,
                    const AttributeQuery& attributes);

}  // namespace qel
