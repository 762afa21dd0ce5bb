// What the tests on the build's own resources share: one screen size's
// archives of the 240x320 ... 480x800 program folders mounted as the game
// mounts them, its layout table and built-in pack read, fonts on the real
// text renderer; and frames written out as PNG files when asked.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/utf.h"
#include "game/pack.h"
#include "gfx/bitmap.h"
#include "gfx/font_factory.h"
#include "gfx/image_decode.h"
#include "gfx/text_renderer.h"
#include "platform/kit/headless/png_io.h"
#include "storage/archive_set.h"
#include "storage/dir_file_system.h"
#include "storage/layout_table.h"

namespace qel::testing {

struct RealSkins {
  // Mounts the program folder `program_dir`/WxH; fails the test when a piece
  // is missing. `layout` gets that size's column.
  void Load(const std::string& program_dir, Size size, LayoutTable& layout) {
    name = std::to_string(size.width) + "x" + std::to_string(size.height);
    native = CreateNativeFileSystem();
    ASSERT_NE(native, nullptr);
    resources = MountLayoutArchives(*native, Utf8ToUtf16(program_dir + "/" + name + "/Puzzle"));
    ASSERT_NE(resources, nullptr);
    RefPtr<Stream> repository;
    resources->Open(repository, FileOpenRequest{u"repository.txt", 8, 1});
    ASSERT_NE(repository, nullptr) << "no resources for " << name;
    std::u16string error;
    ASSERT_TRUE(layout.Load(repository.get(), size, error));
    RefPtr<Pack> main = LoadMainPack(resources);
    ASSERT_NE(main, nullptr);
    packs.push_back(main);
    renderer = MakeRef<GdiTextRenderer>(nullptr);
    fonts = MakeRef<FontFactory>(renderer.get(),
                                 LoadImageFile(resources.get(), u"Menu/noise.bmp", kLoadDithered));
    if (const char* dir = std::getenv("QEL_SCREENSHOT_DIR")) shots = dir;
  }

  // With QEL_SCREENSHOT_DIR set, the frame goes there as WxH-step.png.
  void Keep(const Bitmap& frame, const std::string& step) const {
    if (shots.empty()) return;
    std::string error;
    EXPECT_TRUE(kit::WritePng565(shots + "/" + name + "-" + step + ".png",
                                 reinterpret_cast<const uint16_t*>(frame.Pixels()), frame.Width(),
                                 frame.Height(), error))
        << error;
  }

  std::string name;   // "240x320"
  std::string shots;  // where frames are kept, empty: nowhere
  RefPtr<FileSystem> native;
  RefPtr<FileSystem> resources;
  std::vector<RefPtr<Pack>> packs;
  RefPtr<GdiTextRenderer> renderer;
  RefPtr<FontFactory> fonts;
};

}  // namespace qel::testing
