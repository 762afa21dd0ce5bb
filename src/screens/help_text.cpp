#include "screens/help_text.h"

#include <algorithm>

#include "app/game_controller_base.h"
#include "gfx/font_factory.h"
#include "gfx/surface.h"
#include "gfx/translator.h"
#include "storage/field_codec.h"
#include "storage/stream.h"

namespace qel {
namespace {

constexpr uint32_t kLanguageCodeId = 101;
constexpr size_t kNone = std::u16string_view::npos;

// The program's version, put into the About topic's placeholders in turn.
constexpr const char16_t* kVersionParts[] = {u"1", u"0", u"417"};

size_t FindFrom(std::u16string_view units, char16_t c, size_t from) {
  return from >= units.size() ? kNone : units.find(c, from);
}

bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

// The units from `first` through `last`, both included; empty when the range
// is turned round (a section with nothing after its header).
std::u16string Span(std::u16string_view units, size_t first, size_t last) {
  if (first > last || first >= units.size()) return {};
  return std::u16string(units.substr(first, last - first + 1));
}

std::u16string From(std::u16string_view units, size_t first) {
  if (first >= units.size()) return {};
  return std::u16string(units.substr(first));
}

void FillInVersion(std::u16string& text) {
  size_t at = 0;
  for (const char16_t* part : kVersionParts) {
    at = text.find(u"%d", at);
    if (at == std::u16string::npos) return;
    text.replace(at, 2, part);
  }
}

}  // namespace

// ---- HelpTopic ----

HelpTopic::HelpTopic(int32_t top_margin, int32_t bottom_margin)
    : scroll(-top_margin), topMargin(top_margin), bottomMargin(bottom_margin) {}

HelpTopic::~HelpTopic() = default;

void HelpTopic::Layout(GameControllerBase* controller, int32_t width) {
  FontFactory* fonts = controller ? controller->GetFontFactory() : nullptr;
  if (!fonts) return;
  if (!textMask) textMask = fonts->RenderParagraphMask(text, width, kTextFlags);
  if (!titleImage) {
    MaskedImage sprite = fonts->RenderTextSprite(title, kTitleColour1, kTitleColour2, kTitleFlags);
    // Only a whole pair is of use: the title is drawn through its mask.
    if (sprite.image && sprite.mask) {
      titleImage = std::move(sprite.image);
      titleMask = std::move(sprite.mask);
    }
  }
}

void HelpTopic::ReleaseImages() {
  titleImage = nullptr;
  titleMask = nullptr;
  textMask = nullptr;
}

int32_t HelpTopic::ContentHeight() const {
  const int64_t m = textMask ? textMask->Height() : 0;
  return static_cast<int32_t>(std::clamp<int64_t>(m + topMargin + bottomMargin, INT32_MIN,
                                                  INT32_MAX));
}

int32_t HelpTopic::MaxScroll(int32_t view_height) const {
  return static_cast<int32_t>(std::max<int64_t>(0, int64_t{ContentHeight()} - view_height));
}

void HelpTopic::DrawText(Surface& surface, Point offset, const Rect& area) const {
  if (!textMask) return;
  const int64_t v = int64_t{area.bottom} - area.top;
  const int64_t s = scroll;
  const int64_t bottom = std::min<int64_t>(s + v, ContentHeight());
  const int64_t top = std::min<int64_t>(std::max<int64_t>(s, 0), bottom);
  // Rows past the mask's end (the bottom margin) are cut off by the blit.
  const Rect source{0, static_cast<int32_t>(top), textMask->Width(), static_cast<int32_t>(bottom)};
  const Point at{area.left + offset.x, area.top + offset.y + (scroll < 0 ? -scroll : 0)};
  surface.FillMasked(kTextColour, *textMask, at, source);
}

void HelpTopic::DrawTitle(Surface& surface, const Rect& rect) const {
  if (!titleImage || !titleMask) return;
  const int32_t w = titleImage->Width();
  const int32_t h = titleImage->Height();
  const Point at{rect.left + ((rect.right - rect.left - w) >> 1),
                 rect.top + ((rect.bottom - rect.top - h) >> 1)};
  surface.BlitMasked(*titleImage, *titleMask, at, Rect{0, 0, w, h});
}

// ---- The file ----

std::u16string HelpTextUnits(const uint8_t* bytes, size_t size) {
  std::u16string units;
  if (!bytes || size < 2) return units;
  units.reserve(size / 2 + 1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  if (size % 2) units.push_back(bytes[size - 1]);
  // The text is a terminated one: a NUL inside the file ends it there. The
  // byte-order mark is skipped unread, so a 0 in its place ends nothing.
  const size_t nul = units.find(u'\0', 1);
  if (nul != std::u16string::npos) units.resize(nul);
  return units;
}

bool ParseHelpText(std::u16string_view units, int32_t top_margin, int32_t bottom_margin,
                   HelpTopicList& topics) {
  // Unit 0 is the byte-order mark, whatever it holds; a header must follow it.
  if (units.size() < 2 || units[1] != u'[') return false;
  size_t p = 1;
  for (;;) {
    const size_t close = FindFrom(units, u']', p + 1);
    if (close == kNone) return false;
    const size_t line_end = FindFrom(units, u'\n', close + 1);
    const size_t next = FindFrom(units, u'[', close + 1);
    // A header that ends nowhere has no place where its title could begin.
    if (line_end == kNone) return false;
    if (next != kNone && line_end > next) return false;

    RefPtr<HelpTopic> topic = MakeRef<HelpTopic>(top_margin, bottom_margin);
    topic->id = std::u16string(units.substr(p + 1, close - p - 1));
    const size_t cr = FindFrom(units, u'\r', line_end + 1);
    if (next != kNone) {
      // The section's last unit that is not a line end: the line ends before
      // the next header belong to nobody.
      size_t end = next - 1;
      while (end > line_end && IsLineEnd(units[end])) --end;
      size_t start = line_end + 1;
      if (cr != kNone && cr < end) {
        topic->title = std::u16string(units.substr(line_end + 1, cr - line_end - 1));
        start = cr + 1;
        if (units[start] == u'\n') ++start;
      }
      topic->text = end > line_end ? Span(units, start, end) : std::u16string();
    } else if (cr != kNone) {
      topic->title = std::u16string(units.substr(line_end + 1, cr - line_end - 1));
      size_t start = cr + 1;
      if (start < units.size() && units[start] == u'\n') ++start;
      topic->text = From(units, start);
    } else {
      topic->text = From(units, line_end + 1);
    }
    if (topic->id == kAboutTopicId) FillInVersion(topic->text);
    topics.push_back(std::move(topic));
    if (next == kNone) return true;
    p = next;
  }
}

std::u16string HelpFileName() {
  return u"help_" + Translator::LoadString(kLanguageCodeId) + u".txt";
}

bool LoadHelpText(FileSystem* resources, int32_t top_margin, int32_t bottom_margin,
                  HelpTopicList& topics) {
  if (!resources) return false;
  const std::u16string name = HelpFileName();
  RefPtr<Stream> stream;
  OpenForReading(*resources, stream, name);
  if (!stream && name != kEnglishHelpName) OpenForReading(*resources, stream, kEnglishHelpName);
  if (!stream) return false;
  // Larger is damage: no help text is that large. A short read leaves zeros
  // behind, which end the text where the data did.
  ByteReader whole;
  if (!ReadWholeStream(whole, std::move(stream), kMaxTextFileBytes)) return false;
  const std::u16string units = HelpTextUnits(whole.bytes.data(), whole.bytes.size());
  return ParseHelpText(units, top_margin, bottom_margin, topics);
}

}  // namespace qel
