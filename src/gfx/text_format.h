// Filling the game's format texts ("Time: %d:%02d:%02d", "Pack: %s") once they
// have come through the language file. A translation is outside input, so it
// is never handed to a printf: its conversions are read here, and it is used
// only when they are exactly the English text's, in the same order. Otherwise
// the English text is filled instead.
//
// Conversions understood: %d and %u (optionally with the flags '0', '-' and a
// width of at most two digits, as %02d), %s, and %% for a percent sign.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qel {

struct FormatArg {
  FormatArg(int32_t v) : is_text(false), number(v) {}
  FormatArg(uint32_t v) : is_text(false), number(v) {}
  FormatArg(std::u16string_view v) : is_text(true), text(v) {}
  FormatArg(const std::u16string& v) : is_text(true), text(v) {}
  FormatArg(const char16_t* v) : is_text(true), text(v ? v : u"") {}

  bool is_text;
  int64_t number = 0;
  std::u16string_view text;
};

// Fills `format` when its conversions are those of `english` and fit the
// arguments; else fills `english`; when even `english` does not fit the
// arguments, answers it unfilled.
std::u16string FormatChecked(std::u16string_view format, std::u16string_view english,
                             std::initializer_list<FormatArg> args);

// The string of that id through the translator, filled as above.
std::u16string FormatString(uint32_t string_id, std::initializer_list<FormatArg> args);

}  // namespace qel
