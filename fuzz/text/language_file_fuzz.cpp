// The language file as the translator reads it: any bytes must load, and
// every text looked up afterwards (including the formats filled from it) must
// come out without reading or writing outside a buffer.
#include <cstddef>
#include <cstdint>

#include "gfx/english_strings.h"
#include "gfx/text_format.h"
#include "gfx/translator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qel::Translator;
  if (!Translator::LoadLanguageBytes(data, size)) return 0;
  for (uint32_t id = qel::kFirstStringId; id <= qel::kLastStringId; ++id) {
    Translator::LoadString(id);
  }
  qel::FormatString(145, {u"main"});
  qel::FormatString(148, {1, 2, 3});
  qel::FormatString(151, {48});
  // The file's own text, decoded, as literals with and without a prefix.
  const std::u16string text = qel::DecodeLanguageText(data, size);
  Translator::TranslateText(text.c_str());
  char16_t buffer[16];
  Translator::TranslateToBuffer(text.c_str(), buffer, sizeof buffer / sizeof buffer[0]);
  qel::FormatChecked(text, u"%d %s %02d", {1, u"x", 2});
  return 0;
}
