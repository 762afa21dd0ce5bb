// The picture grid's saved state as the controller restores it from
// "state.dat": the scroll and the selected index it reads itself, then the
// screen's own part (its return state). Any record must give a grid that
// draws, scrolls and saves without reading outside a buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/utf.h"
#include "menu_fixture.h"
#include "screens/select_image_screen.h"
#include "storage/field_codec.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MenuWorld world(
      "int\tsim_cols\t3\r\nint\tsim_rows\t3\r\nint\tsim_width\t64\r\nint\tsim_height\t64\r\n"
      "int\tsim_h_gap\t12\r\nint\tsim_v_gap\t12\r\nint\tsim_h_border\t12\r\n"
      "int\tsim_v_border\t44\r\nint\tsim_op_up\t36\r\nint\tsim_op_down\t10\r\n"
      "int\tsim_bot_edge\t294\r\nint\tsim_fr_weight\t5\r\npoint\tsim_fr_size\t80 80\r\n"
      "int\tstd_btn_height\t26\r\nint\tprv_std_btn\t0\r\n");
  static RefPtr<Pack> pack = [] {
    world.resources->Add(u"Menu/menu_select_image.jpg", fuzz::Jpeg(240, 320, 60));
    world.resources->Add(u"Menu/frame.jpg", fuzz::Jpeg(160, 160, 200));
    world.resources->Add(u"Menu/frame_empty.jpg", fuzz::Jpeg(160, 160, 20));
    auto archive = MakeRef<testing::MemoryFileSystem>();
    auto p = MakeRef<Pack>(archive);
    p->id = p->name = u"animals";
    p->title = u"Animals";
    for (int32_t i = 0; i < 10; ++i) {
      const std::u16string n = Utf8ToUtf16(std::to_string(i));
      PictureRecord record;
      record.name = u"picture " + n;
      record.picturePath = u"p" + n + u".jpg";
      record.thumbnailPath = u"t" + n + u".jpg";
      record.maskPath = u"m" + n + u".msk";
      archive->Add(record.thumbnailPath, fuzz::Jpeg(70, 52, uint8_t(20 * i)));
      p->pictures.push_back(record);
    }
    ProgressRecord progress;
    progress.packId = u"animals";
    progress.times.assign(5, 1000);
    world.state.progress.push_back(progress);
    return p;
  }();

  const std::vector<uint8_t> blob(data, data + size);
  uint32_t cursor = 0, scroll = 0, index = 0;
  ReadU32(blob, cursor, scroll);
  ReadU32(blob, cursor, index);
  auto screen = MakeRef<SelectImageScreen>(&world.host, &world.controller, &world.state, pack,
                                           scroll, index);
  screen->Init(nullptr);
  size_t at = cursor;
  screen->LoadState(blob, at);
  if (at > blob.size()) __builtin_trap();
  world.Exercise(screen, {40, 40, 39, 38, 37}, Point{120, 200}, Point{120, 120});
  return 0;
}
