/*
 * Parses printf-style conversions and fills a format text from typed arguments. FormatString
 * fetches the English text and its translation, and FormatChecked decides which of them may be
 * used. Conversions lists what a text asks for and Fits compares that list with the arguments.
 * Fill runs only on a text that has passed these checks, because it does not test for errors
 * itself.
 */
#include "gfx/text_format.h"

#include <vector>

#include "gfx/english_strings.h"
#include "gfx/translator.h"

namespace qel {
namespace {

struct Conversion {
  char16_t type = 0;  // d, u or s
  bool zero = false;
  bool left = false;
  int width = 0;
  // Flags and width count too, so a translation with %2d does not match an English %02d.
  friend bool operator==(const Conversion&, const Conversion&) = default;
};

// Reads the conversion that starts behind the '%' at i; false for one that is
// not understood. i ends on the conversion's last unit.
bool ReadConversion(std::u16string_view f, size_t& i, Conversion& c) {
  ++i;
  // Leading zeros are all taken as flags, so %02d gives zero = true and width = 2.
  for (; i < f.size() && (f[i] == u'0' || f[i] == u'-'); ++i) {
    if (f[i] == u'0')
      c.zero = true;
    else
      c.left = true;
  }
  for (int digits = 0; i < f.size() && f[i] >= u'0' && f[i] <= u'9'; ++i) {
    // Two digits at most keep the width to 99 or less.
    if (++digits > 2) return false;
    c.width = c.width * 10 + (f[i] - u'0');
  }
  if (i >= f.size()) return false;
  c.type = f[i];
  return c.type == u'd' || c.type == u'u' || c.type == u's';
}

bool Conversions(std::u16string_view f, std::vector<Conversion>& out) {
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != u'%') continue;
    if (i + 1 < f.size() && f[i + 1] == u'%') {
      ++i;
      continue;
    }
    Conversion c;
    // i is left on the type letter, and the loop's own increment steps past it.
    if (!ReadConversion(f, i, c)) return false;
    out.push_back(c);
  }
  return true;
}

// Only text against number is compared; a signed or unsigned number fits both %d and %u.
bool Fits(const std::vector<Conversion>& conversions, std::initializer_list<FormatArg> args) {
  if (conversions.size() != args.size()) return false;
  auto arg = args.begin();
  for (const Conversion& c : conversions) {
    if ((c.type == u's') != arg->is_text) return false;
    ++arg;
  }
  return true;
}

// The sign comes apart from the digits so that zeros can go between them: -5 under %03d becomes
// "-05". Left alignment overrides zero padding, and text is never padded with zeros.
void AppendPadded(std::u16string& out, std::u16string_view text, const Conversion& c,
                  bool negative) {
  const size_t shown = text.size() + (negative ? 1 : 0);
  const size_t pad = c.width > 0 && static_cast<size_t>(c.width) > shown ? c.width - shown : 0;
  if (c.left) {
    if (negative) out.push_back(u'-');
    out.append(text);
    out.append(pad, u' ');
  } else if (c.zero && c.type != u's') {
    if (negative) out.push_back(u'-');
    out.append(pad, u'0');
    out.append(text);
  } else {
    out.append(pad, u' ');
    if (negative) out.push_back(u'-');
    out.append(text);
  }
}

// Needs a format that Conversions accepts and Fits has matched to args; otherwise arg could run
// past the end.
std::u16string Fill(std::u16string_view f, std::initializer_list<FormatArg> args) {
  std::u16string out;
  auto arg = args.begin();
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != u'%') {
      out.push_back(f[i]);
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    Conversion c;
    ReadConversion(f, i, c);
    if (c.type == u's') {
      AppendPadded(out, arg->text, c, false);
    } else {
      const bool negative = c.type == u'd' && arg->number < 0;
      // %u keeps the low 32 bits, so -1 prints as 4294967295. Negation is done in 64 bits, where
      // the lowest int32_t has a positive counterpart.
      uint64_t magnitude = c.type == u'u' ? static_cast<uint32_t>(arg->number)
                           : negative     ? static_cast<uint64_t>(-arg->number)
                                          : static_cast<uint64_t>(arg->number);
      char16_t digits[24];
      size_t n = 0;
      // The body runs once even for zero, giving "0". Digits come out lowest first and are
      // reversed below.
      do {
        digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
      } while (magnitude);
      std::u16string text(std::u16string::size_type(n), u'0');
      for (size_t k = 0; k < n; ++k) text[k] = digits[n - 1 - k];
      AppendPadded(out, text, c, negative);
    }
    ++arg;
  }
  return out;
}

}  // namespace

std::u16string FormatChecked(std::u16string_view format, std::u16string_view english,
                             std::initializer_list<FormatArg> args) {
  std::vector<Conversion> expected;
  // The text is returned as it stands here, so a %% in it stays doubled.
  if (!Conversions(english, expected) || !Fits(expected, args)) return std::u16string(english);
  std::vector<Conversion> given;
  if (format != english && Conversions(format, given) && given == expected) {
    return Fill(format, args);
  }
  return Fill(english, args);
}

std::u16string FormatString(uint32_t string_id, std::initializer_list<FormatArg> args) {
  // An id without English text gives an empty string before the translator is asked.
  const char16_t* english = EnglishText(string_id);
  if (!english) return {};
  return FormatChecked(Translator::LoadString(string_id), english, args);
}

}  // namespace qel
