// "progress.dat" from any bytes: no more records and times are made than the
// file could hold, and what is read writes and reads back the same.
#include <cstddef>
#include <cstdint>

#include "fuzz_files.h"
#include "game/game_state.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RefPtr<testing::MemoryFileSystem> files = fuzz::OneFile(kProgressFileName, data, size);
  GameState state;
  if (!ReadProgressFile(state, *files, kProgressFileName)) return 0;
  if (state.progress.size() > size / 12) __builtin_trap();
  for (const ProgressRecord& record : state.progress) {
    if (record.times.size() > size / 4) __builtin_trap();
  }
  RefPtr<testing::MemoryStream> out = MakeRef<testing::MemoryStream>();
  uint8_t version[4] = {0x01, 0x00, 0x01, 0x00};
  out->Write(version, 4);
  if (!WriteProgressRecords(*out, state.progress)) __builtin_trap();
  files->Add(kProgressFileName, out->bytes());
  GameState again;
  if (!ReadProgressFile(again, *files, kProgressFileName) || again.progress != state.progress) {
    __builtin_trap();
  }
  return 0;
}
