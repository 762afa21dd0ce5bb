/*
 * Checks how the arrow images travel from files to buttons, using small pictures in an in-memory
 * file system. Each test builds an ArrowPair, which reads the files in its constructor, and then
 * attaches two buttons and compares pointers. Equal pointers show that buttons share the loaded
 * bitmaps instead of holding copies. Files must therefore be added or deleted before the pair is
 * built.
 */
#include "screens/arrow_pair.h"

#include <gtest/gtest.h>

#include "screens/menus_test_support.h"
#include "ui/button.h"

namespace qel {
namespace {

using testing::MemoryFileSystem;
using testing::Rgb;

class ArrowPairTest : public ::testing::Test {
 protected:
  // Every picture has its own colour and the masks have different grey levels, 128 and 64, so a
  // swapped file name would show up in the checks.
  void SetUp() override {
    files->Add(u"Menu/big_left.bmp", testing::Bmp(32, 32, Rgb{200, 0, 0}));
    files->Add(u"Menu/big_left_p.bmp", testing::Bmp(32, 32, Rgb{100, 0, 0}));
    files->Add(u"Menu/big_left_a.bmp", testing::Bmp(32, 32, Rgb{128, 128, 128}));
    files->Add(u"Menu/big_right.bmp", testing::Bmp(32, 32, Rgb{0, 200, 0}));
    files->Add(u"Menu/big_right_p.bmp", testing::Bmp(32, 32, Rgb{0, 100, 0}));
    files->Add(u"Menu/big_right_a.bmp", testing::Bmp(32, 32, Rgb{64, 64, 64}));
  }
  RefPtr<MemoryFileSystem> files = MakeRef<MemoryFileSystem>();
};

TEST_F(ArrowPairTest, TheImagesGoIntoBothButtonsWithTheirMasks) {
  ArrowPair arrows(files.get());
  Button left, right;
  left.selected.image = MakeRef<Bitmap>(Size{2, 2}, PixelFormat::kRgb565);
  arrows.Attach(&left, &right);
  EXPECT_EQ(left.normal.image, arrows.leftNormal);
  EXPECT_EQ(left.pressed.image, arrows.leftPressed);
  EXPECT_EQ(left.normal.mask, arrows.leftAlpha);
  EXPECT_EQ(left.pressed.mask, arrows.leftAlpha);
  EXPECT_EQ(right.normal.image, arrows.rightNormal);
  EXPECT_EQ(right.pressed.image, arrows.rightPressed);
  EXPECT_EQ(right.pressed.mask, arrows.rightAlpha);
  EXPECT_EQ(right.selected.image, nullptr);
  // Different pointers show that the pressed picture came from its own file and not from the
  // fallback.
  EXPECT_NE(arrows.leftNormal, arrows.leftPressed);
  // Pictures in RGB565, masks in 8 bits (a grey BMP gives its level).
  EXPECT_EQ(arrows.leftNormal->Format(), PixelFormat::kRgb565);
  EXPECT_EQ(arrows.leftAlpha->Format(), PixelFormat::k8Bit);
  EXPECT_EQ(arrows.leftAlpha->Row(0)[0], 128);
  EXPECT_EQ(arrows.rightAlpha->Row(0)[0], 64);

  // ShowLeft puts the same images back after a screen changed them.
  left.normal = MaskedImage{};
  // Both states are emptied, so the checks below pass only if ShowLeft fills them again.
  left.pressed = MaskedImage{};
  arrows.ShowLeft();
  EXPECT_EQ(left.normal.image, arrows.leftNormal);
  EXPECT_EQ(left.pressed.mask, arrows.leftAlpha);
}

TEST_F(ArrowPairTest, AMissingPressedPictureLooksLikeTheNormalOne) {
  // One file is removed from each side: the left loses a picture that has a substitute, the right
  // a mask that has none.
  files->Delete(u"Menu/big_left_p.bmp");
  files->Delete(u"Menu/big_right_a.bmp");
  ArrowPair arrows(files.get());
  EXPECT_EQ(arrows.leftPressed, arrows.leftNormal);
  // The fallback works for each arrow separately, so the right one keeps its own pressed picture.
  EXPECT_NE(arrows.rightPressed, arrows.rightNormal);
  EXPECT_EQ(arrows.rightAlpha, nullptr);
  Button left, right;
  arrows.Attach(&left, &right);
  EXPECT_EQ(left.pressed.image, left.normal.image);
  EXPECT_EQ(right.normal.mask, nullptr);  // drawn without a mask
}

TEST_F(ArrowPairTest, NoFileSystemLeavesEveryImageEmpty) {
  ArrowPair arrows(nullptr);
  Button left, right;
  arrows.Attach(&left, &right);
  EXPECT_EQ(left.normal.image, nullptr);
  EXPECT_EQ(left.pressed.image, nullptr);
  // Without images the button has no area, so a pen cannot hit it.
  EXPECT_EQ(right.HitSize(), (Size{0, 0}));
}

}  // namespace
}  // namespace qel
