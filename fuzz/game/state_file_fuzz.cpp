// "state.dat" from any bytes. Whatever is read must write again and read
// back to the same fields: the reader never leaves a state the writer
// cannot take.
#include <cstddef>
#include <cstdint>

#include "fuzz_files.h"
#include "game/game_state.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RefPtr<testing::MemoryFileSystem> files = fuzz::OneFile(kStateFileName, data, size);
  GameState state;
  if (!ReadStateFile(state, *files, kStateFileName)) return 0;

  std::vector<uint8_t> record;
  AppendU32(record, kStateVersion);
  AppendGameState(state, record, kStateVersion);
  files->Add(kStateFileName, record);
  GameState again;
  if (!ReadStateFile(again, *files, kStateFileName)) __builtin_trap();
  if (again.screenId != state.screenId || again.packId != state.packId ||
      again.pictureIndex != state.pictureIndex || again.screenBlob != state.screenBlob ||
      again.introCounter != state.introCounter ||
      again.customPicturePath != state.customPicturePath ||
      again.selectedItem != state.selectedItem || again.followUpHelpShown != state.followUpHelpShown ||
      again.vibration != state.vibration || again.blinking != state.blinking) {
    __builtin_trap();
  }
  // A screen's return state, read from the same bytes at every start.
  const std::vector<uint8_t> bytes(data, data + size);
  for (size_t cursor = 0; cursor < size && cursor < 64; ++cursor) {
    size_t at = cursor;
    ReadReturnState(bytes, at);
    if (at > size) __builtin_trap();
  }
  return 0;
}
