// The pack carousel's saved state as the controller restores it from
// "state.dat": the item it names, read by the controller, then the screen's
// own part (its return state). Any record must give a carousel that draws,
// turns and saves without reading outside a buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "menu_fixture.h"
#include "screens/select_pack_screen.h"
#include "storage/field_codec.h"

using namespace qel;

// The first input builds one menu world and three packs, which later inputs share, while each
// input gets a new screen. A single position runs through the record: ReadString moves it past the
// item, and LoadState goes on from there. Exercise then drives the restored screen and makes it
// save again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MenuWorld world(
      "int\tsgm_big_size\t120\r\nint\tsgm_central_x\t120\r\nint\tsgm_central_y\t130\r\n"
      "int\tsgm_left_pos_x\t40\r\nint\tsgm_left_pos_y\t130\r\nint\tsgm_right_pos_x\t200\r\n"
      "int\tsgm_right_pos_y\t130\r\nint\tsgm_small_size\t60\r\nint\tsgm_shadow_height\t40\r\n"
      "point\tsgm_arrow_pos\t8 236\r\nrect\tsgm_zoom_chnr\t20 30 220 230\r\n"
      "string\tstd_resolution\t240x320\r\n");
  // Must come after `world`: the initialiser fills its resources, and needs no capture because
  // `world` is static.
  static std::vector<RefPtr<Pack>> packs = [] {
    world.resources->Add(u"Menu/menu_select_pack.jpg", fuzz::Jpeg(240, 320, 16));
    world.resources->Add(u"Menu/custom.jpg", fuzz::Jpeg(100, 100, 40));
    world.resources->Add(u"Menu/internet.jpg", fuzz::Jpeg(100, 100, 80));
    // Two names with three endings give six bitmaps, such as Menu/big_left_p.bmp.
    for (const char16_t* name : {u"Menu/big_left", u"Menu/big_right"}) {
      for (const char16_t* state : {u".bmp", u"_p.bmp", u"_a.bmp"}) {
        world.resources->Add(std::u16string(name) + state,
                             testing::EncodeBmp(32, 32, 24, [](int32_t, int32_t) {
                               return testing::Rgb{250, 250, 250};
                             }));
      }
    }
    std::vector<RefPtr<Pack>> list;
    for (const char16_t* id : {u"main", u"animals", u"cities"}) {
      // An archive for each pack, so all three can hold their own cover.jpg.
      auto archive = MakeRef<testing::MemoryFileSystem>();
      archive->Add(u"cover.jpg", fuzz::Jpeg(100, 100, 120));
      auto p = MakeRef<Pack>(archive);
      p->id = p->name = id;
      p->title = std::u16string(u"Title ") + id;
      p->image = u"cover.jpg";
      list.push_back(p);
    }
    return list;
  }();
  world.controller.pack_list = &packs;

  const std::vector<uint8_t> blob(data, data + size);
  uint32_t cursor = 0;
  std::u16string item;
  if (!ReadString(blob, cursor, item)) return 0;
  auto screen = MakeRef<SelectPackScreen>(&world.host, &world.controller, packs, item);
  if (!screen->Init(nullptr)) return 0;
  // LoadState advances a size_t by reference, so the 32-bit cursor is copied first.
  size_t at = cursor;
  screen->LoadState(blob, at);
  // Stopping exactly at the end is allowed; only a position beyond it traps.
  if (at > blob.size()) __builtin_trap();
  // The stroke runs 160 pixels leftwards, from the layout's right position (200, 130) to its left
  // one (40, 130).
  world.Exercise(screen, {39, 39, 37}, Point{200, 130}, Point{40, 130});
  return 0;
}
