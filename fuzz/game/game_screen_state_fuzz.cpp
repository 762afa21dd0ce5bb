// The game screen's saved state (the board, the scroll and the clock) as a
// restore hands it over from "state.dat", on a game of a generated 4 x 3 cut:
// any record is taken or refused, and the screen then draws, scrolls and
// plays without reading or writing outside a buffer.
// An input whose first byte is odd starts from the record of the game as
// set up, with the rest of the input laid over it as (offset, xor) pairs, so
// that the fuzzer reaches what lies behind a well-formed record too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../small_cut.h"
#include "game/game_screen.h"
#include "game/game_state.h"
#include "game/preview_screen.h"
#include "gfx/bitmap.h"
#include "gfx/light_map.h"
#include "gfx/surface.h"
#include "storage/test_streams.h"
#include "testing/fake_controller.h"
#include "testing/fake_host.h"
#include "testing/image_fixtures.h"

using namespace qel;

namespace {

constexpr int32_t kW = fuzz::kCutW, kH = fuzz::kCutH;

class Controller : public testing::FakeController {
 public:
  RefPtr<PreviewScreen> GetPreviewScreen() override { return nullptr; }
};

RefPtr<Bitmap> Picture(int32_t w, int32_t h) {
  RefPtr<Bitmap> picture = MakeRef<Bitmap>(w, h, PixelFormat::kRgb565);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) picture->Row565(y)[x] = static_cast<uint16_t>(x * 31 + y * 977);
  return picture;
}

LayoutTable Layout() {
  LayoutTable table;
  const std::string text =
      "type\tkey\t240x320\r\nint\tgp_auto_merge\t10\r\nint\tgp_border\t20\r\nint\twide_screen\t0\r\n";
  auto stream = MakeRef<testing::MemoryStream>(text);
  std::u16string error;
  table.Load(stream.get(), Size{240, 320}, error);
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static testing::FakeHost host(Size{240, 320});
  static Controller controller;
  static GameState state;
  static RefPtr<Bitmap> frame = MakeRef<Bitmap>(Size{240, 320}, PixelFormat::kRgb565);
  static RefPtr<Surface> surface = frame->CreateSurface();
  if (!controller.lightMap) {
    controller.lightMap = fuzz::ShippedLightMap();
    controller.layout = Layout();
    controller.game_state = &state;
    controller.resource_file_system = MakeRef<testing::MemoryFileSystem>();
  }
  auto start = [&] {
    RefPtr<GameScreen> screen = MakeRef<GameScreen>(&host, &controller, 0x102030);
    if (!screen->Init(Picture(kW, kH), Picture(kW / 2, kH / 2),
                      MakeRef<testing::MemoryStream>(fuzz::SmallCutFile()))) {
      __builtin_trap();
    }
    return screen;
  };

  std::vector<uint8_t> record;
  if (data[0] & 1) {
    RefPtr<GameScreen> played = start();
    played->SaveState(record);
    // The mode word the controller reads comes first; the screen reads after it.
    record.erase(record.begin(), record.begin() + 4);
    for (size_t at = 1; at + 2 < size; at += 3) {
      const size_t where = (size_t{data[at]} << 8 | data[at + 1]) % record.size();
      record[where] ^= data[at + 2];
    }
  } else {
    record.assign(data + 1, data + size);
  }
  RefPtr<GameScreen> screen = start();
  size_t cursor = 0;
  const bool loaded = screen->LoadState(record, cursor);
  if (cursor > record.size() || (!loaded && cursor != 0)) __builtin_trap();
  host.SetScreen(screen);
  screen->Activate(true);
  screen->Draw(*surface);
  for (int key : {37, 38, 39, 40}) screen->OnKeyDown(key);
  screen->OnPenDown(120, 160);
  screen->OnPenMove(60, 100);
  screen->OnPenUp(60, 100);
  screen->Draw(*surface);
  std::vector<uint8_t> again;
  screen->SaveState(again);
  screen->Activate(false);
  host.SetScreen(nullptr);
  return 0;
}
