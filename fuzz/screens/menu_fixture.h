// What the picture grid and the pack carousel need around them in their fuzz
// targets: a fake host and controller, the menu resources and a layout of the
// 240 x 320 screen.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/pack.h"
#include "gfx/bitmap.h"
#include "gfx/font_factory.h"
#include "gfx/surface.h"
#include "storage/layout_table.h"
#include "storage/test_streams.h"
#include "testing/fake_controller.h"
#include "testing/fake_host.h"
#include "testing/image_fixtures.h"
#include "ui/screen.h"

namespace qel::fuzz {

inline LayoutTable MenuLayout(const std::string& rows) {
  LayoutTable table;
  auto stream = MakeRef<testing::MemoryStream>("type\tkey\t240x320\r\n" + rows);
  std::u16string error;
  if (!table.Load(stream.get(), Size{240, 320}, error)) __builtin_trap();
  return table;
}

inline std::vector<uint8_t> Jpeg(int32_t w, int32_t h, uint8_t shade) {
  return testing::EncodeJpeg(w, h, testing::Rgb{shade, 100, uint8_t(255 - shade)});
}

struct MenuWorld {
  explicit MenuWorld(const std::string& layout_rows) {
    controller.layout = MenuLayout(layout_rows);
    controller.font_factory = fonts.get();
    controller.resource_file_system = resources;
    controller.game_state = &state;
    resources->Add(u"Menu/left.jpg", Jpeg(80, 26, 20));
    resources->Add(u"Menu/right.jpg", Jpeg(80, 26, 200));
  }

  // The screen made current and drawn; the keys pressed and a stroke of the
  // pen from `down` to `up`; drawn and saved again.
  void Exercise(const RefPtr<Screen>& screen, std::initializer_list<int> keys, Point down, Point up) {
    host.SetScreen(screen);
    screen->Draw(*surface);
    for (int key : keys) screen->OnKeyDown(key);
    screen->OnPenDown(down.x, down.y);
    screen->OnPenMove(up.x, up.y);
    screen->OnPenUp(up.x, up.y);
    screen->Draw(*surface);
    std::vector<uint8_t> again;
    screen->SaveState(again);
    host.SetScreen(nullptr);
  }

  testing::FakeHost host{Size{240, 320}};
  testing::FakeController controller;
  RefPtr<FontFactory> fonts = MakeRef<FontFactory>(&host.text_renderer(), nullptr);
  RefPtr<testing::MemoryFileSystem> resources = MakeRef<testing::MemoryFileSystem>();
  GameState state;
  RefPtr<Bitmap> frame = MakeRef<Bitmap>(Size{240, 320}, PixelFormat::kRgb565);
  RefPtr<Surface> surface = frame->CreateSurface();
};

}  // namespace qel::fuzz
