/*
 * Looks up the English texts in a constant table that holds one slot per string id, in id order. A
 * slot is found by its position alone, as the numbers beside the entries are only comments:
 * dropping a line in the middle would shift every later text by one id, so an id without text
 * keeps a nullptr slot.
 */
#include "gfx/english_strings.h"

namespace qel {
namespace {

// Ids 100, 119, 125, 131, 144, 152 and 153 have no text.
constexpr const char16_t* kTexts[kLastStringId - kFirstStringId + 1] = {
    /* 100 */ nullptr,
    /* 101 */ u"en",  // the language code; a language file translates it to its own
    /* 102 */ u"Select Image",
    /* 103 */ u"About",
    /* 104 */ u"Help",
    /* 105 */ u"Menu",
    /* 106 */ u"Congratulations!",
    /* 107 */ u"New Game",
    /* 108 */ u"Options",
    /* 109 */ u"Exit",
    /* 110 */ u"Resume",
    /* 111 */ u"Back",
    /* 112 */ u"Not enough memory",
    /* 113 */ u"Can not init file system",
    /* 114 */ u"Can not load game state",
    /* 115 */ u"Can not run intro",
    /* 116 */ u"Can not load font factory",
    /* 117 */ u"Can not load light map",
    /* 118 */ u"Can not create main menu",
    /* 119 */ nullptr,
    /* 120 */ u"The image not found",
    /* 121 */ u"The image too small",
    /* 122 */ u"The image has bad aspect",
    /* 123 */ u"The mask not found",
    /* 124 */ u"Invalid game pack",
    /* 125 */ nullptr,
    /* 126 */ u"OK",
    /* 127 */ u"Cancel",
    /* 128 */ u"Select",
    /* 129 */ u"Blinking",
    /* 130 */ u"Vibration",
    /* 131 */ nullptr,
    /* 132 */ u"Next",
    /* 133 */ u"Close",
    /* 134 */ u"Preview\nPress any key to continue",
    /* 135 */ u"Preview",
    /* 136 */ u"Unknown error!",
    /* 137 */ u"Random",
    /* 138 */ u"Easy",
    /* 139 */ u"Medium",
    /* 140 */ u"Hard",
    /* 141 */ u"Select Difficult",
    /* 142 */ u"Load new packs\nfrom Internet",
    /* 143 */ u"Select custom image",
    /* 144 */ nullptr,
    /* 145 */ u"Pack: %s",
    /* 146 */ u"Pictures: %d",
    /* 147 */ u"Total pieces: %d",
    /* 148 */ u"Total time: %d:%02d:%02d",
    /* 149 */ u"New record!",
    /* 150 */ u"Time: %d:%02d:%02d",
    /* 151 */ u"Pieces: %d",
    /* 152 */ nullptr,
    /* 153 */ nullptr,
    /* 154 */ u"Warning",
    /* 155 */ u"Yes",
    /* 156 */ u"No",
    /* 157 */ u"The repository can not be loaded",
    /* 158 */ u"The game can not be saved",
};

}  // namespace

// The pointer refers to a string literal, so it stays valid for the whole run and the caller must
// not free it.
const char16_t* EnglishText(uint32_t string_id) {
  // Must come before the subtraction: the id is unsigned, so 99 - 100 would wrap to 4294967295 and
  // index far outside the table.
  if (string_id < kFirstStringId || string_id > kLastStringId) return nullptr;
  // For example, id 126 reads slot 26, "OK".
  return kTexts[string_id - kFirstStringId];
}

}  // namespace qel
