// The help texts: one UTF-16 file per language in the resource archives,
// "help_" + the language code + ".txt" ("help_en.txt" when the player's
// language has none), cut into topics. A topic is headed by its id in square
// brackets on a line of its own; its first line is the title, the rest its
// text, up to the next "[":
//
//   [10]<CR LF>How to play<CR LF>Drag the pieces...<CR LF><CR LF>[20]...
//
// The line ends between a text and the next header are dropped; the last
// topic keeps its own. No text or title can hold a "[", no id a "]".
//
// A topic keeps its strings for the life of the help screen and renders its
// title and text into images only when it is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"

namespace qel {

class FileSystem;
class GameControllerBase;
class Surface;

// The About topic: its text gets the program's version in its "%d"s.
inline constexpr char16_t kAboutTopicId[] = u"40";
inline constexpr char16_t kEnglishHelpName[] = u"help_en.txt";

class HelpTopic : public RefObject {
 public:
  // The title's colours and style: large, grey edges kept, one line.
  static constexpr ColorRef kTitleColour1 = 0xC2F0FF;
  static constexpr ColorRef kTitleColour2 = 0xBEEDFD;
  static constexpr uint32_t kTitleFlags = 0x60020;
  // The text is painted in this colour through its levels.
  static constexpr ColorRef kTextColour = 0xA6DCED;
  static constexpr uint32_t kTextFlags = 0x20000;  // TextGreyLevels

  // Empty strings, no images, the text's top `top_margin` below the area's top.
  HelpTopic(int32_t top_margin, int32_t bottom_margin);
  ~HelpTopic() override;

  // Renders what is missing: the text wrapped to `width`, then the title.
  // A rendering that fails leaves its image none (and nothing is drawn).
  void Layout(GameControllerBase* controller, int32_t width);
  // Drops the three images; the next Layout renders them again.
  void ReleaseImages();

  // The text's rows from `scroll` on into the area, moved by `offset`; while
  // the scroll position is negative the text is pushed down by that much.
  void DrawText(Surface& surface, Point offset, const Rect& area) const;
  // The title centred in the rectangle.
  void DrawTitle(Surface& surface, const Rect& rect) const;

  // The text's height and both margins.
  int32_t ContentHeight() const;
  // The scroll range for an area `view_height` high: from -topMargin to
  // max(0, content height - view height).
  int32_t MinScroll() const { return -topMargin; }
  int32_t MaxScroll(int32_t view_height) const;

  std::u16string id;
  std::u16string title;
  std::u16string text;
  RefPtr<Bitmap> titleImage;  // counted, RGB565; none until laid out
  RefPtr<Bitmap> titleMask;   // counted, 8-bit
  int32_t scroll;             // the text row shown at the area's top
  RefPtr<Bitmap> textMask;    // counted, 8-bit levels; none until laid out
  int32_t topMargin;
  int32_t bottomMargin;
};

using HelpTopicList = std::vector<RefPtr<HelpTopic>>;

// The units of a help file's bytes, little-endian, up to the first NUL unit
// after the byte-order mark (a file of 0 or 1 bytes is empty; an odd last
// byte is a unit of its own).
std::u16string HelpTextUnits(const uint8_t* bytes, size_t size);

// Cuts the units of a help file (the byte-order mark first, whatever its
// value) into topics appended in file order. False when the second unit is
// not "[", a header has no "]", or a header's "]" is followed by no line feed
// or by the next "[" before its line feed; the topics before such a header
// stay in the list.
bool ParseHelpText(std::u16string_view units, int32_t top_margin, int32_t bottom_margin,
                   HelpTopicList& topics);

// "help_" + the player's language code + ".txt".
std::u16string HelpFileName();

// Reads the help file of the player's language, else "help_en.txt", from the
// resource file system and appends its topics. False when neither opens or
// the file is malformed.
bool LoadHelpText(FileSystem* resources, int32_t top_margin, int32_t bottom_margin,
                  HelpTopicList& topics);

}  // namespace qel
