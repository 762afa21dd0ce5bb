// What the picture grid and the pack carousel need around them in their fuzz
// targets: a fake host and controller, the menu resources and a layout of the
// 240 x 320 screen.
#pragma once

#include <cstdint>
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

  testing::FakeHost host{Size{240, 320}};
  testing::FakeController controller;
  RefPtr<FontFactory> fonts = MakeRef<FontFactory>(&host.text_renderer(), nullptr);
  RefPtr<testing::MemoryFileSystem> resources = MakeRef<testing::MemoryFileSystem>();
  GameState state;
  RefPtr<Bitmap> frame = MakeRef<Bitmap>(Size{240, 320}, PixelFormat::kRgb565);
  RefPtr<Surface> surface = frame->CreateSurface();
};

}  // namespace qel::fuzz
