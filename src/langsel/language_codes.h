// The language codes of the language selector: the device's user-interface
// language as a two-letter code, and the name each code is listed under.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

// The code of a language identifier: the primary language with its default
// sublanguage (identifier AND 0x3FF, OR 0x400), except for Chinese, which
// keeps its sublanguage (0x0404 "cn", 0x0804 "sc"); "en" for a language the
// game has no code for.
std::u16string LanguageCodeOf(uint16_t language_id);

// The code of the device's user-interface language.
std::u16string GetUiLanguageCode();

// The name a code is listed under, untranslated ("de" German, "gb" English
// UK, ...); a code without a name is listed as the code itself. Codes compare
// without regard to ASCII case, as the device compares file names.
std::u16string LanguageDisplayName(std::u16string_view code);

}  // namespace qel
