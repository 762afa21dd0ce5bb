#include "gfx/font_factory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"
#include "gfx/blit.h"
#include "testing/fake_text_renderer.h"

namespace qel {
namespace {

using testing::FakeTextRenderer;
using K = TextTokenKind;

// The fake's metrics: characters 6, spaces 3, lines 10, so the default line
// spacing is 5 and a line break advances 15.
constexpr int32_t kChar = 6, kSpace = 3, kLine = 10;

std::string Describe(const std::vector<TextToken>& tokens) {
  std::string s;
  for (const TextToken& t : tokens) {
    s += "WSBP"[static_cast<int>(t.kind)];
    s += std::to_string(t.value) + " ";
  }
  return s;
}

TEST(WrapText, TokenTable) {
  struct Case {
    const char16_t* text;
    int32_t width;
    const char* tokens;
    int32_t height;
  };
  const Case cases[] = {
      {u"", 50, "", 0},
      {u"a b", 100, "W6 S3 W6 ", kLine},
      // Closed by a wrap: the trailing gap goes but its width stays, so the
      // line is justified to end one space short of the width.
      {u"aa bb cc dd", 40, "W12 S13 W12 B15 W12 S3 W12 ", 25},
      {u"aa bb cc dd ee", 40, "W12 S13 W12 B15 W12 S13 W12 B15 W12 ", 40},
      // The leftmost gaps take the remainder.
      {u"a b c ddddddddd", 40, "W6 S10 W6 S9 W6 B15 W54 ", 25},
      // Of two spaces before a word that does not fit only the last goes.
      {u"aaaa  bbbbbb", 40, "W24 S13 B15 W36 ", 25},
      // Too wide after other words: moved alone to the next line, not split.
      {u"a bbbbbbbbbb", 30, "W6 B15 W60 ", 25},
      // Too wide at the start of a line: cut into pieces that fill a line each.
      {u"a\nbbbbbbbbbb", 30, "W6 B15 P4 B15 P4 B15 W12 ", 55},
      // The very first word too wide: the text begins with an empty line.
      {u"bbbbbbbbbb", 30, "B15 W60 ", 25},
      {u"  ab", 100, "S6 W12 ", kLine},
      {u"a\tb\r\nc", 100, "W6 W6 B15 W6 ", 25},
      {u"a\n", 100, "W6 B15 ", kLine},
      {u"a\n\nb", 100, "W6 B15 B15 W6 ", 40},
      // The last line of a paragraph keeps plain spaces.
      {u"a b\nc d", 100, "W6 S3 W6 B15 W6 S3 W6 ", 25},
  };
  for (const Case& c : cases) {
    FakeTextRenderer renderer;
    std::vector<TextToken> tokens;
    int32_t height = 0, spacing = 0;
    ASSERT_TRUE(WrapText(tokens, height, spacing, renderer, c.text, c.width, 0))
        << Utf16ToUtf8(c.text);
    EXPECT_EQ(Describe(tokens), c.tokens) << Utf16ToUtf8(c.text);
    EXPECT_EQ(height, c.height) << Utf16ToUtf8(c.text);
    EXPECT_EQ(spacing, kLine / 2);
  }
}

TEST(WrapText, NarrowerThanAGlyphStillEnds) {
  FakeTextRenderer renderer;
  std::vector<TextToken> tokens;
  int32_t height = 0, spacing = 0;
  ASSERT_TRUE(WrapText(tokens, height, spacing, renderer, u"x\nabc", 3, 0));
  EXPECT_EQ(Describe(tokens), "B15 W6 B15 P1 B15 P1 B15 P1 B15 ");
  // An indent that already fills the width: every piece still takes a character.
  tokens.clear();
  height = 0;
  ASSERT_TRUE(WrapText(tokens, height, spacing, renderer, u"x\n      abcdefgh", 20, 0));
  EXPECT_EQ(Describe(tokens), "W6 B15 P1 B15 P3 B15 P3 B15 W6 ");
}

TEST(WrapText, SpacingWidthsAndFailures) {
  FakeTextRenderer renderer;
  std::vector<TextToken> tokens;
  int32_t height = 0, spacing = 1;  // a text box's spacing
  ASSERT_TRUE(WrapText(tokens, height, spacing, renderer, u"a\nb", 100, 0));
  EXPECT_EQ(Describe(tokens), "W6 B11 W6 ");
  EXPECT_EQ(height, 2 * kLine + 1);

  // A word wider than 16 bits of pixels keeps its width.
  const std::u16string wide(12000, u'w');
  tokens.clear();
  height = 0;
  ASSERT_TRUE(WrapText(tokens, height, spacing, renderer, wide.c_str(), 100000, 0));
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].value, 72000);

  // The same long word in a narrow box is cut, and quickly.
  tokens.clear();
  height = 0;
  ASSERT_TRUE(WrapText(tokens, height, spacing, renderer, (u"a\n" + wide).c_str(), 61, 0));
  EXPECT_EQ(tokens.size(), 2u + 2u * 1200u - 1u);

  FakeTextRenderer failing;
  failing.FailMeasureFrom(1);  // the space is measured, the first word is not
  tokens.clear();
  EXPECT_FALSE(WrapText(tokens, height, spacing, failing, u"word", 100, 0));
  failing.FailMeasureFrom(0);
  EXPECT_FALSE(WrapText(tokens, height, spacing, failing, u"", 100, 0));
}

TEST(WrapText, MeasureTokenLine) {
  const std::vector<TextToken> tokens = {{K::kWord, 12},      {K::kSpace, 13}, {K::kWord, 12},
                                         {K::kLineBreak, 15}, {K::kPiece, 4},  {K::kLineBreak, 15}};
  EXPECT_EQ(MeasureTokenLine(tokens, 0, 40, kSpace), 27);
  EXPECT_EQ(MeasureTokenLine(tokens, 4, 40, kSpace), 40);
  EXPECT_EQ(MeasureTokenLine(tokens, 3, 40, kSpace), 0);
  EXPECT_EQ(MeasureTokenLine(tokens, 6, 40, kSpace), 0);
}

// A 1x1 noise texture of one pixel, or a tiled pattern.
RefPtr<Bitmap> Noise(std::initializer_list<std::initializer_list<uint16_t>> rows) {
  const int32_t h = static_cast<int32_t>(rows.size());
  const int32_t w = static_cast<int32_t>(rows.begin()->size());
  RefPtr<Bitmap> b = MakeRef<Bitmap>(w, h, PixelFormat::kRgb565);
  int32_t y = 0;
  for (const auto& row : rows) {
    int32_t x = 0;
    for (uint16_t p : row) b->Row565(y)[x++] = p;
    ++y;
  }
  return b;
}

TEST(NoiseMix, WeightTable) {
  struct Case {
    uint16_t noise;
    uint32_t colour1, colour2;
    uint16_t expected;
  };
  const Case cases[] = {
      {0xFFFF, 0xFFFFFF, 0x000000, 0xFFFF},  // a = 255: colour 1
      {0x0000, 0xFFFFFF, 0x000000, 0x0000},  // a = 0: colour 2
      {0x0000, 0x000000, 0xFFFFFF, 0xFFFF},
      {0x0400, 0xFFFFFF, 0x000000, 0x8410},  // a = 128: (129 x 255) >> 8 = 128 per channel
      {0x0400, 0x0000FF, 0xFF0000, 0x800F},  // red and blue mixed apart: 128 and 127
      {0x001F, 0xFFFFFF, 0x000000, 0x0000},  // blue bits below the weight's two count little
      {0xF800, 0xFFFFFF, 0x000000, 0x0000},  // red bits do not count at all
      {0x07E0, 0x99E6FF, 0x82C8F0, 0xFF33},  // a = 252 of a caption's cream
  };
  for (const Case& c : cases) {
    RefPtr<Bitmap> noise = Noise({{c.noise}});
    EXPECT_EQ(NoiseMix(noise.get(), 7, 3, c.colour1, c.colour2), c.expected) << std::hex << c.noise;
  }
  EXPECT_EQ(NoiseMix(nullptr, 0, 0, 0x0000FF, 0), 0xF800);
}

TEST(NoiseMix, TiledFromTheImageCorner) {
  RefPtr<Bitmap> noise = Noise({{0xFFFF, 0x0000}, {0x0000, 0xFFFF}});
  FakeTextRenderer renderer;
  FontFactory factory(&renderer, noise);
  const MaskedImage a = factory.RenderParagraph(u"ab cd", 40, 0xFFFFFF, 0x000000, 0);
  const MaskedImage b = factory.RenderParagraph(u"ab cd", 40, 0xFFFFFF, 0x000000, 0);
  ASSERT_TRUE(a.image && a.mask);
  for (int32_t y = 0; y < a.image->Height(); ++y) {
    for (int32_t x = 0; x < a.image->Width(); ++x) {
      ASSERT_EQ(a.image->Row565(y)[x], ((x + y) % 2) ? 0x0000 : 0xFFFF);
      ASSERT_EQ(a.image->Row565(y)[x], b.image->Row565(y)[x]);
    }
  }
}

class FontFactoryTest : public ::testing::Test {
 protected:
  // Ink columns of row y of an 8-bit or RGB565 bitmap, as a string of '#' and '.'.
  static std::string Row(const Bitmap& b, int32_t y) {
    std::string s;
    for (int32_t x = 0; x < b.Width(); ++x) {
      const bool ink = b.Format() == PixelFormat::k8Bit ? b.Row(y)[x] != 0 : b.Row565(y)[x] != 0;
      s += ink ? '#' : '.';
    }
    return s;
  }
  static int32_t FirstInk(const Bitmap& b, int32_t y) {
    const std::string s = Row(b, y);
    const size_t i = s.find('#');
    return i == std::string::npos ? -1 : static_cast<int32_t>(i);
  }

  FakeTextRenderer renderer_;
  RefPtr<Bitmap> noise_ = Noise({{0xFFFF}});
  FontFactory factory_{&renderer_, noise_};
};

TEST_F(FontFactoryTest, SpriteIsSizedToTheTextWithAMask) {
  const MaskedImage sprite = factory_.RenderTextSprite(u"Menu", 0x0000FF, 0x00FF00, TextBold);
  ASSERT_TRUE(sprite.image && sprite.mask);
  EXPECT_EQ(sprite.image->GetSize(), (Size{4 * (kChar + 1), kLine}));
  EXPECT_EQ(sprite.mask->GetSize(), sprite.image->GetSize());
  for (int32_t y = 0; y < kLine; ++y) {
    for (int32_t x = 0; x < sprite.image->Width(); ++x) {
      const bool ink = sprite.mask->Row(y)[x] != 0;
      ASSERT_EQ(sprite.image->Row565(y)[x], ink ? 0xF800 : 0);  // white noise: colour 1
      if (ink) {
        ASSERT_EQ(sprite.mask->Row(y)[x], 255);
      }
    }
  }
  EXPECT_EQ(Row(*sprite.mask, 1), "######.######.######.######.");
  EXPECT_EQ(Row(*sprite.mask, 0), std::string(28, '.'));

  const MaskedImage grey = factory_.RenderTextSprite(u"Menu", 0x0000FF, 0x00FF00, TextGreyLevels);
  ASSERT_TRUE(grey.mask);
  EXPECT_EQ(grey.mask->Row(1)[0], 255);  // full ink: six green bits 63

  EXPECT_FALSE(factory_.RenderTextSprite(u"", 1, 2, 0).image);
  renderer_.FailDrawFrom(0);
  const MaskedImage failed = factory_.RenderTextSprite(u"Menu", 1, 2, 0);
  EXPECT_FALSE(failed.image);
  EXPECT_FALSE(failed.mask);
}

TEST_F(FontFactoryTest, KeyedTextSitsOnTheKeyColour) {
  RefPtr<Bitmap> keyed = factory_.RenderTextKeyed(u"OK", 0xFFFFFF, 0, TextBold);
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->GetSize(), (Size{2 * (kChar + 1), kLine}));
  EXPECT_EQ(keyed->Row565(0)[0], 0xF81F);
  EXPECT_EQ(keyed->Row565(1)[0], 0xFFFF);
  EXPECT_EQ(keyed->Row565(1)[kChar], 0xF81F);
}

TEST_F(FontFactoryTest, OneLineParagraphIsAlwaysCentred) {
  RefPtr<Bitmap> mask = factory_.RenderParagraphMask(u"ab", 40, 0);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->GetSize(), (Size{40, kLine}));
  EXPECT_EQ(FirstInk(*mask, 1), (40 - 2 * kChar) / 2);
}

TEST_F(FontFactoryTest, PlainParagraphShowsTheJustification) {
  // "aa bb" / "cc dd": the first line's gap was justified to 13.
  RefPtr<Bitmap> plain = factory_.RenderParagraphMask(u"aa bb cc dd", 40, 0);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetSize(), (Size{40, 25}));
  EXPECT_EQ(Row(*plain, 1), "#####.#####..............#####.#####....");
  EXPECT_EQ(Row(*plain, 16), "#####.#####....#####.#####..............");
  // Centred: plain gaps, each line centred for itself.
  RefPtr<Bitmap> centred = factory_.RenderParagraphMask(u"aa bb cc dd", 40, DT_CENTER);
  ASSERT_TRUE(centred);
  EXPECT_EQ(Row(*centred, 1), "......#####.#####....#####.#####........");
  EXPECT_EQ(Row(*centred, 16), Row(*centred, 1));
}

TEST_F(FontFactoryTest, PiecesFillTheirLines) {
  RefPtr<Bitmap> mask = factory_.RenderParagraphMask(u"a\nbbbbbbbbbb", 30, 0);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->Height(), 55);
  EXPECT_EQ(Row(*mask, 16), "#####.#####.#####.#####.......");
  EXPECT_EQ(Row(*mask, 31), Row(*mask, 16));
  EXPECT_EQ(Row(*mask, 46), "#####.#####...................");
}

TEST_F(FontFactoryTest, EmptyTextAndFailures) {
  RefPtr<Bitmap> mask = factory_.RenderParagraphMask(u"", 30, 0);
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->GetSize(), (Size{30, 0}));
  const MaskedImage paragraph = factory_.RenderParagraph(u"x y", 30, 0xFFFFFF, 0, 0);
  ASSERT_TRUE(paragraph.image && paragraph.mask);
  for (int32_t x = 0; x < 30; ++x)
    EXPECT_EQ(paragraph.image->Row565(0)[x], 0xFFFF);  // every pixel tinted

  renderer_.FailDrawFrom(1);
  EXPECT_FALSE(factory_.RenderParagraphMask(u"a b c", 30, 0));
  EXPECT_FALSE(factory_.RenderParagraph(u"a b c", 30, 1, 2, 0).mask);
  renderer_.FailDrawFrom(-1);
  renderer_.FailMeasureFrom(0);
  EXPECT_FALSE(factory_.RenderParagraphMask(u"a b c", 30, 0));
  EXPECT_FALSE(factory_.CreateTextBox(u"a b c", -1, 30, 0));
}

TEST_F(FontFactoryTest, TextBoxRendersSevenTokensAStep) {
  // 8 words: 15 tokens (word, space, ...), on one line of 200.
  const std::u16string text = u"a b c d e f g h";
  RefPtr<TextBox> box = factory_.CreateTextBox(text, -1, 200, 0);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->tokens.size(), 15u);
  EXPECT_EQ(box->line_spacing, 1);
  bool done = true;
  std::vector<bool> finished;
  RefPtr<Bitmap> result;
  for (int step = 0; step < 5 && !result; ++step) {
    result = factory_.RenderTextBoxStep(box.get(), &done);
    EXPECT_FALSE(done);
    finished.push_back(result != nullptr);
  }
  EXPECT_EQ(finished, (std::vector<bool>{false, false, false, true}));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetSize(), (Size{200, kLine}));
  EXPECT_EQ(Row(*result, 1).substr(0, 18), "#####....#####....");
  EXPECT_EQ(factory_.RenderTextBoxStep(box.get(), &done), result);  // finished: the same bitmap

  // Only the first `length` units are drawn, though the whole text was wrapped.
  RefPtr<TextBox> cut = factory_.CreateTextBox(text, 3, 200, 0);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->tokens.size(), 15u);
  RefPtr<Bitmap> partial;
  for (int step = 0; step < 5 && !partial; ++step)
    partial = factory_.RenderTextBoxStep(cut.get(), &done);
  ASSERT_TRUE(partial);
  EXPECT_EQ(Row(*partial, 1).substr(0, 27), "#####....#####.............");

  RefPtr<TextBox> empty = factory_.CreateTextBox(u"", -1, 50, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(factory_.RenderTextBoxStep(empty.get(), &done), nullptr);
  RefPtr<Bitmap> none = factory_.RenderTextBoxStep(empty.get(), &done);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetSize(), (Size{50, 0}));

  EXPECT_EQ(factory_.RenderTextBoxStep(nullptr, &done), nullptr);
  EXPECT_TRUE(done);
  RefPtr<TextBox> failing = factory_.CreateTextBox(text, -1, 200, 0);
  renderer_.FailDrawFrom(0);
  EXPECT_EQ(factory_.RenderTextBoxStep(failing.get(), &done), nullptr);
  EXPECT_FALSE(done);
  EXPECT_EQ(factory_.RenderTextBoxStep(failing.get(), &done), nullptr);
  EXPECT_TRUE(done);
}

// Records the level it is asked for in the pixel.
class LevelShader : public PixelShader {
 public:
  uint16_t ShadePixel(uint16_t pixel, int32_t level) const override {
    return static_cast<uint16_t>(0x8000 | level);
  }
};

TEST(DrawKeyedOutlined, StampsAndShadesTheRing) {
  RefPtr<Bitmap> source = MakeRef<Bitmap>(3, 3, PixelFormat::kRgb565);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 3; ++x) source->Row565(y)[x] = 0xF81F;
  }
  source->Row565(1)[1] = 0x1234;
  const LevelShader shader;
  for (bool soft : {false, true}) {
    RefPtr<Bitmap> target = MakeRef<Bitmap>(10, 10, PixelFormat::kRgb565);
    ASSERT_TRUE(DrawKeyedOutlined(*target, Point{2, 2}, *source, shader, soft));
    const uint16_t ring = static_cast<uint16_t>(0x8000 | (soft ? 10 : 117));
    EXPECT_EQ(target->Row565(3)[3], 0x1234);
    EXPECT_EQ(target->Row565(3)[2], ring);
    EXPECT_EQ(target->Row565(3)[4], ring);
    EXPECT_EQ(target->Row565(2)[3], ring);
    EXPECT_EQ(target->Row565(4)[3], ring);
    EXPECT_EQ(target->Row565(2)[2], 0);  // corners are not part of the ring
    EXPECT_EQ(target->Row565(4)[4], 0);
  }
  RefPtr<Bitmap> target = MakeRef<Bitmap>(10, 10, PixelFormat::kRgb565);
  EXPECT_FALSE(DrawKeyedOutlined(*target, Point{1, 5}, *source, shader, false));
  EXPECT_FALSE(DrawKeyedOutlined(*target, Point{5, 1}, *source, shader, false));
  RefPtr<Bitmap> small = MakeRef<Bitmap>(6, 7, PixelFormat::kRgb565);
  EXPECT_FALSE(DrawKeyedOutlined(*small, Point{2, 2}, *source, shader, false));
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(target->Row565(y)[x], 0);
  }
}

TEST(DrawKeyedOutlined, ClipsOnEverySide) {
  // Lit everywhere, placed so that the source and its ring reach past the
  // target's right and bottom edges.
  RefPtr<Bitmap> source = MakeRef<Bitmap>(4, 4, PixelFormat::kRgb565);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) source->Row565(y)[x] = 0x0101;
  }
  RefPtr<Bitmap> target = MakeRef<Bitmap>(8, 8, PixelFormat::kRgb565);
  const LevelShader shader;
  ASSERT_TRUE(DrawKeyedOutlined(*target, Point{6, 6}, *source, shader, false));
  EXPECT_EQ(target->Row565(7)[7], 0x0101);
  EXPECT_EQ(target->Row565(6)[5], 0x8000 | 117);
  EXPECT_EQ(target->Row565(5)[6], 0x8000 | 117);
  EXPECT_EQ(target->Row565(5)[5], 0);
}

}  // namespace
}  // namespace qel
