// Any bytes as "state.dat", read at start and handed to
// GameController::RestoreState the way the intro hands over: whatever the
// record names, the controller shows a screen in the end and never reads
// outside the blob. The screens are fakes (their own records have targets of
// their own); the pack "main" of three pictures is in memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_files.h"
#include "game/controller_test_support.h"
#include "game/game_controller.h"
#include "game/game_state.h"
#include "storage/dir_file_system.h"
#include "storage/folders.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"

using namespace qel;

namespace {

RefPtr<Pack> MainPack() {
  static RefPtr<Pack> pack = testing::ThreePicturePack(MakeRef<testing::MemoryFileSystem>());
  return pack;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testing::IsolatedUser user;
  testing::FakeHost host;
  testing::Log log;
  testing::FakeScreens screens(log);
  GameController controller(&screens);
  controller.host = &host;
  controller.userDataFileSystem = CreateFolderFileSystem(GetUserDataFolder());
  controller.nativeFileSystem = CreateNativeFileSystem();
  controller.packs.push_back(MainPack());

  RefPtr<testing::MemoryFileSystem> files = fuzz::OneFile(kStateFileName, data, size);
  if (!ReadStateFile(controller.gameState, *files, kStateFileName)) return 0;
  RefPtr<testing::FakeScreen> intro = MakeRef<testing::FakeScreen>(log, "intro");
  controller.SwitchScreen(intro, kScreenKeep, true);
  controller.RestoreState(nullptr);
  if (!controller.currentScreen) __builtin_trap();
  return 0;
}
