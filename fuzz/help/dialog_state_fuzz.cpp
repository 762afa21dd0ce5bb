// The saved states of the options, help, custom-picture and difficulty
// screens as a restore hands them over from "state.dat": any bytes must be
// read (or refused) without reading outside the record, and the cursor must
// stay inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/game_state.h"
#include "platform/shell/file_chooser.h"
#include "screens/custom_picture_screen.h"
#include "screens/difficulty_screen.h"
#include "screens/help_screen.h"
#include "screens/options_screen.h"
#include "testing/fake_controller.h"
#include "testing/fake_host.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A restored chooser must not wait for a player: it is closed at once.
  setenv(qel::shell::kChooserAnswerVariable, qel::shell::kChooserCancelAnswer, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qel::testing::FakeHost host;
  qel::testing::FakeController controller;
  qel::GameState state;
  controller.game_state = &state;
  const std::vector<uint8_t> record(data, data + size);
  auto check = [&](qel::Screen& screen) {
    size_t cursor = 0;
    screen.LoadState(record, cursor);
    if (cursor > record.size()) std::abort();
    std::vector<uint8_t> again;
    screen.SaveState(again);
  };
  auto options = qel::MakeRef<qel::OptionsScreen>(&host, &controller, state, nullptr);
  check(*options);
  auto help = qel::MakeRef<qel::HelpScreen>(&host, &controller, nullptr);
  check(*help);
  auto difficulty = qel::MakeRef<qel::DifficultyScreen>(&host, &controller, nullptr);
  check(*difficulty);
  auto custom = qel::MakeRef<qel::CustomImageScreen>(&host, &controller);
  check(*custom);
  return 0;
}
