// The game's own texts, English, by string id (100 to 158). They are shown
// through the translator, and each is at the same time the key under which the
// language file gives its translation.
#pragma once

#include <cstdint>

namespace qel {

inline constexpr uint32_t kFirstStringId = 100;
inline constexpr uint32_t kLastStringId = 158;

// The text of a string id, or null for an id without a text.
const char16_t* EnglishText(uint32_t string_id);

}  // namespace qel
