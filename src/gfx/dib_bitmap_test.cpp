/*
 * Checks the bitmap wrapper against the GDI's own records: layout per format, refusal of bad
 * arguments, and who owns the section at each point. The ownership tests keep a copy of the handle
 * and ask the GDI about it after the wrapper has freed it, handed it on or gone out of scope.
 */
#include "gfx/dib_bitmap.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

// A handle counts as alive while the GDI still answers a record for it; the record itself is
// dropped.
bool Alive(gdi::BitmapHandle bitmap) {
  gdi::BitmapRecord record;
  return gdi::GetBitmapRecord(bitmap, &record);
}

TEST(DibBitmapTest, FormatsAndStrides) {
  // The widths are chosen so that padding shows: 9 pixels of 4 bits need 5 bytes and 33 of 1 bit
  // also need 5, and both strides become 8.
  struct Case {
    int32_t format, width, bits, stride;
  } cases[] = {
      {kDibBgr24, 3, 24, 12}, {kDibRgb565, 3, 16, 8}, {kDibMono, 33, 1, 8},
      {kDibMono, 1, 1, 4},    {kDibGrey16, 9, 4, 8},  {kDibGrey256, 5, 8, 8},
  };
  for (const Case& c : cases) {
    DibBitmap dib;
    ASSERT_TRUE(dib.Create(c.width, 2, c.format)) << c.format;
    EXPECT_TRUE(dib.IsValid());
    EXPECT_EQ(dib.Stride(), c.stride) << c.format << " " << c.width;
    EXPECT_EQ(dib.BitsPerPixel(), c.bits);
    ASSERT_NE(dib.Bits(), nullptr);
    gdi::BitmapRecord record;
    ASSERT_TRUE(gdi::GetBitmapRecord(dib.Handle(), &record));
    EXPECT_EQ(record.bits, dib.Bits());
    EXPECT_EQ(record.width_bytes, c.stride);
    EXPECT_EQ(record.bits_pixel, c.bits);
    EXPECT_EQ(record.height, 2);
  }
}

TEST(DibBitmapTest, RefusedSizesAndFormatsLeaveItEmpty) {
  DibBitmap dib;
  // Starting from a live section shows that Create frees before it checks its arguments; the first
  // refusal empties the object and the later ones meet it empty.
  ASSERT_TRUE(dib.Create(4, 4, kDibBgr24));
  const gdi::BitmapHandle first = dib.Handle();
  struct Case {
    int32_t width, height, format;
  } cases[] = {{4, 0, kDibBgr24}, {0, 4, kDibBgr24}, {4, -1, kDibBgr24}, {4, 4, 5}, {4, 4, -1}};
  for (const Case& c : cases) {
    EXPECT_FALSE(dib.Create(c.width, c.height, c.format));
    EXPECT_FALSE(dib.IsValid());
    EXPECT_EQ(dib.Handle(), nullptr);
    EXPECT_EQ(dib.Bits(), nullptr);
    EXPECT_EQ(dib.Width(), 0);
  }
  EXPECT_FALSE(Alive(first)) << "the first section was freed before the refusal";
}

TEST(DibBitmapTest, SecondCreateAndFreeDeleteTheSection) {
  DibBitmap dib;
  ASSERT_TRUE(dib.Create(8, 8, kDibRgb565));
  const gdi::BitmapHandle first = dib.Handle();
  ASSERT_TRUE(dib.Create(3, 5, kDibGrey256));
  // The new section may take the old one's place, which shows it was freed.
  EXPECT_TRUE(dib.Handle() == first || !Alive(first));
  const gdi::BitmapHandle second = dib.Handle();
  EXPECT_TRUE(Alive(second));
  dib.Free();
  EXPECT_FALSE(Alive(second));
  EXPECT_FALSE(dib.IsValid());
  EXPECT_FALSE(dib.ReleaseMemoryDC()) << "empty";
}

TEST(DibBitmapTest, DetachHandsTheSectionOn) {
  DibBitmap empty;
  EXPECT_EQ(empty.Detach(), nullptr);
  // Declared outside the block so that the handle outlives the wrapper.
  gdi::BitmapHandle handed = nullptr;
  {
    DibBitmap dib;
    ASSERT_TRUE(dib.Create(5, 5, kDibBgr24));
    handed = dib.Detach();
    EXPECT_FALSE(dib.IsValid());
    EXPECT_EQ(dib.Detach(), nullptr);
  }
  EXPECT_TRUE(Alive(handed)) << "the wrapper's end does not delete a detached section";
  DeleteGdiObject(handed);
  EXPECT_EQ(handed, nullptr);
  EXPECT_FALSE(Alive(handed));
  DeleteGdiObject(handed);  // a null field is left alone
  EXPECT_EQ(handed, nullptr);
}

TEST(DibBitmapTest, AMemoryContextIsRestoredAndDeletedFirst) {
  gdi::BitmapHandle section = nullptr;
  gdi::DcHandle dc = gdi::CreateMemoryDc(nullptr);
  ASSERT_NE(dc, nullptr);
  {
    DibBitmap dib;
    ASSERT_TRUE(dib.Create(4, 4, kDibRgb565));
    section = dib.Handle();
    // The state is saved before the section is selected, so restoring it brings back the earlier
    // bitmap and lets the section go.
    const int saved = gdi::SaveDc(dc);
    ASSERT_GT(saved, 0);
    ASSERT_NE(gdi::SelectBitmap(dc, section), nullptr);
    // Selected, the section cannot be deleted; DeleteGdiObject keeps the field.
    gdi::BitmapHandle field = section;
    DeleteGdiObject(field);
    EXPECT_EQ(field, section);
    // From here the wrapper owns the context, and its destructor at the end of the block restores
    // and deletes it.
    dib.AdoptMemoryDC(dc, saved);
    EXPECT_EQ(dib.MemoryDC(), dc);
  }
  EXPECT_FALSE(Alive(section)) << "freed once the context gave it back";
  // Deleting the context a second time must fail, which proves the wrapper already did it.
  EXPECT_FALSE(gdi::DeleteDc(dc)) << "the context is gone too";
}

}  // namespace
}  // namespace qel
