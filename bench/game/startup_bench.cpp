// The Puzzle program started as a process from the 240x320 and the 480x800
// program folders on the headless kit, each run with a user-data folder of
// its own (so every run is a first start), timed on the wall clock:
//   BM_FirstIntroFrame: from the fork to the end of a run that shows the
//     first frame of the intro and ends at once with the End key (the intro
//     writes no state): the time to that frame, and the exit behind it.
//   BM_MainMenu: from the fork to the end of a run that shows the intro,
//     lets it hand over to the main menu and ends with the End key. The
//     intro's own 2.6 s pass on the kit's virtual clock, so what is measured
//     is the work, not the waiting.
// The counter peak_rss_mb is the child's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct RunResult {
  double totalSeconds = 0;
  double peakRssMb = 0;
  bool ok = false;
};

// One start of the program in `screen`'s folder with the script.
RunResult RunOnce(const std::string& screen, const std::string& script_text) {
  RunResult result;
  qel::testing::IsolatedUser user;
  const fs::path folder = fs::path(QEL_PROGRAM_DIR) / screen;
  const fs::path script = user.root().Write("script.txt", script_text);
  std::vector<std::string> args = {(folder / "Puzzle").string(), "--headless",
                                   "--script=" + script.string(), "--screen=" + screen};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return result;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.totalSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.peakRssMb = usage.ru_maxrss / 1024.0;
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// The first frame step comes before the script's first millisecond is over.
constexpr char kFirstFrameScript[] = "wait 1\nkeydown End\n";
// The intro hands over at 2.57 s; the menu has come out of black by 2.8 s.
constexpr char kMainMenuScript[] = "wait 3000\nkeydown End\n";

void BM_Run(benchmark::State& state, const std::string& screen, const char* script) {
  double peak = 0;
  for (auto _ : state) {
    const RunResult run = RunOnce(screen, script);
    if (!run.ok) {
      state.SkipWithError("the program did not start or end cleanly");
      return;
    }
    state.SetIterationTime(run.totalSeconds);
    peak = std::max(peak, run.peakRssMb);
  }
  state.counters["peak_rss_mb"] = peak;
}

void Register() {
  for (const char* screen : {"240x320", "480x800"}) {
    for (const auto& [name, script] : {std::pair{"BM_FirstIntroFrame/", kFirstFrameScript},
                                       std::pair{"BM_MainMenu/", kMainMenuScript}}) {
      benchmark::RegisterBenchmark((std::string(name) + screen).c_str(), BM_Run,
                                   std::string(screen), script)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->Repetitions(9)
          ->ReportAggregatesOnly(true);
    }
  }
}

const bool registered = (Register(), true);

}  // namespace
