/*
 * Starts a program, waits for it if asked, and turns the outcome into an exit code. StarterMain
 * derives the game's path from the launcher's own, lets IsOnStorageCard decide on parameters and
 * flag, and hands them to RunProgram, which drives a ProcessSystem in the order Create,
 * WaitForExit, Close. DeviceProcessSystem is the real one: it splits the command line into words
 * and keeps the process in started_ between those calls.
 */
#include "starter/launcher.h"

#include "platform/os/files.h"
#include "platform/os/process.h"

namespace qel {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> words;
  std::u16string word;
  // have tells an empty quoted word from no word: "" gives one empty word, while a run of blanks
  // gives none.
  bool quoted = false, have = false;
  for (char16_t c : line) {
    if (c == u'"') {
      quoted = !quoted;
      have = true;
    } else if (!quoted && (c == u' ' || c == u'\t')) {
      if (have) words.push_back(word);
      word.clear();
      have = false;
    } else {
      word += c;
      have = true;
    }
  }
  if (have) words.push_back(word);
  return words;
}

struct DeviceProcessSystem::Started {
  os::Process process;
};

// Defined here, where Started is complete, because the unique_ptr must be able to delete it.
DeviceProcessSystem::DeviceProcessSystem() = default;
DeviceProcessSystem::~DeviceProcessSystem() = default;

bool DeviceProcessSystem::Create(const ProcessStart& start) {
  std::vector<std::u16string> words = SplitCommandLine(start.command_line);
  std::u16string program;
  if (start.application) {
    program = *start.application;  // the command line holds the parameters alone
  } else {
    if (words.empty()) return false;
    program = words.front();
    words.erase(words.begin());
  }
  // start.flags: the device's flag for programs on a card has no meaning here.
  os::Process process = os::Process::Start(program, words);
  if (!process.IsOpen()) return false;
  started_ = std::make_unique<Started>(Started{std::move(process)});
  return true;
}

int32_t DeviceProcessSystem::WaitForExit() {
  int32_t code = -1;
  if (!started_ || started_->process.Wait(os::kWaitInfinite) != os::WaitResult::kExited ||
      !started_->process.ExitCode(&code)) {
    return -1;
  }
  return code;
}

void DeviceProcessSystem::Close() { started_.reset(); }

int32_t RunProgram(ProcessSystem& system, const std::u16string& program,
                   const std::optional<std::u16string>& parameters, bool quote, bool keep_name,
                   bool wait, bool window_flag, ProgramWindow* window, bool storage_card) {
  ProcessStart start;
  if (!keep_name) start.application = program;
  if (quote) {
    // Quoting puts the program into the command line, so the application is dropped even when
    // keep_name is false; with both set, Create would pass the quoted path on as the first
    // parameter.
    start.application.reset();
    start.command_line = u"\"" + program + u"\"";
    if (parameters) start.command_line += u" " + *parameters;
  } else if (parameters) {
    start.command_line = *parameters;
  }
  start.flags = storage_card ? kStorageCardFlag : 0;
  if (!system.Create(start)) return -1;
  if (!wait) {
    system.Close();
    return 0;
  }
  const bool use_window = window_flag && window && window->Exists();
  if (use_window) window->Show(kShowMinimized);
  const int32_t code = system.WaitForExit();
  // Asked again, since the window may have gone during the wait.
  if (window_flag && window && window->Exists()) window->Show(kShowRestored);
  system.Close();
  return code;
}

bool IsOnStorageCard(const std::u16string& path, const AttributeQuery& attributes) {
  std::u16string first = path;
  size_t any = std::u16string::npos;
  for (size_t i = 0; i < first.size(); ++i) {
    if (IsSeparator(first[i])) {
      any = i;
      break;
    }
  }
  if (any == std::u16string::npos) return false;
  size_t cut = std::u16string::npos;
  // Starts at 1 so that a leading separator is not the cut: \Storage Card\Games\Puzzle is cut at
  // index 13, leaving \Storage Card.
  for (size_t i = 1; i < first.size(); ++i) {
    if (IsSeparator(first[i])) {
      cut = i;
      break;
    }
  }
  if (cut == std::u16string::npos) return false;
  first.resize(cut);
  const uint32_t a = attributes(first);
  return a != os::kInvalidAttributes && (a & os::kAttrDirectory) && (a & os::kAttrTemporary);
}

int32_t StarterMain(const std::u16string& own_path, ProcessSystem& system,
                    const AttributeQuery& attributes) {
  std::u16string game = own_path;
  // The test comes before the decrement, so the body can go down to index 0 and never sees a
  // wrapped one.
  for (size_t i = game.size(); i-- > 0;) {
    if (IsSeparator(game[i])) {
      game.resize(i + 1);
      break;
    }
  }
  game += kGameProgram;
  const bool card = IsOnStorageCard(game, attributes);
  const std::optional<std::u16string> parameters =
      card ? std::optional<std::u16string>(kPagingOff) : std::nullopt;
  const int32_t result =
      RunProgram(system, game, parameters, false, false, true, false, nullptr, card);
  // A failed start (-1) and a game that ended with 1 both come out as 2.
  return result == 0 ? 0 : kExitGameFailed;
}

}  // namespace qel
