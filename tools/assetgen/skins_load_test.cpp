// Every shipped skin through the game's own image loader in the mode its
// screen uses, and the light map through the game's LightMap.
#include <gtest/gtest.h>

#include "assetgen/skin_checks.h"
#include "base/utf.h"
#include "gfx/image_decode.h"
#include "gfx/light_map.h"

namespace qel::assetgen {
namespace {

const std::string kPrograms = QEL_PROGRAM_DIR;

TEST(SkinsThroughLoadImageFile, EveryScreenLoadsEverySkinAtItsSize) {
  for (ScreenSize screen : kScreens) {
    SCOPED_TRACE(ScreenName(screen));
    auto files = MountProgramFolder(kPrograms, screen);
    ASSERT_TRUE(files);
    LayoutTable table;
    std::u16string message;
    ASSERT_TRUE(LoadShippedTable(*files, screen, &table, &message));
    for (const ExpectedSkin& skin : ExpectedSkins(table, MakeLayout(screen))) {
      SCOPED_TRACE(skin.name);
      RefPtr<Bitmap> bitmap = LoadImageFile(files.get(), Utf8ToUtf16(skin.name), static_cast<uint32_t>(skin.mode));
      ASSERT_TRUE(bitmap);
      EXPECT_EQ(bitmap->Width(), skin.width);
      EXPECT_EQ(bitmap->Height(), skin.height);
      EXPECT_EQ(bitmap->Format(), skin.mode == 1 ? PixelFormat::k8Bit : PixelFormat::kRgb565);
    }
  }
}

TEST(SkinsThroughLoadImageFile, MasksReadAsTheirGreyValues) {
  // A mask read in 8 bits must give its grey value (a colour JPEG would give
  // (R + G) / 2, a colour BMP its blue byte): opaque plates, clear corners.
  auto files = MountProgramFolder(kPrograms, {240, 320});
  for (const char* name : {"Menu/button_normal_mask.jpg", "Menu/ArrowMask.jpg", "Menu/big_left_a.bmp"}) {
    SCOPED_TRACE(name);
    RefPtr<Bitmap> mask = LoadImageFile(files.get(), Utf8ToUtf16(name), 1);
    ASSERT_TRUE(mask);
    const int cx = mask->Width() / 2, cy = mask->Height() / 2;
    EXPECT_GE(mask->Row(cy)[cx], 240);
  }
  RefPtr<Bitmap> plate = LoadImageFile(files.get(), u"Menu/button_normal_mask.jpg", 1);
  EXPECT_LE(plate->Row(0)[0], 8);
}

TEST(LightMapOfTheResources, LoadsThroughTheGamesLightMap) {
  for (ScreenSize screen : {ScreenSize{240, 320}, ScreenSize{480, 800}}) {
    auto files = MountProgramFolder(kPrograms, screen);
    RefPtr<Stream> stream;
    OpenForReading(*files, stream, u"light_map.tbl");
    ASSERT_TRUE(stream);
    auto light = MakeRef<LightMap>();
    ASSERT_TRUE(light->Load(stream));
    // Level 64 leaves a pixel as it is; the hint's levels differ visibly.
    EXPECT_EQ(light->Shade(0x8410, 64), 0x8410);
    EXPECT_NE(light->Shade(0x8410, 51), light->Shade(0x8410, 76));
  }
}

}  // namespace
}  // namespace qel::assetgen
