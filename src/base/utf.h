// UTF-16 is the text and path type of the whole game (char16_t, never
// wchar_t, which is 4 bytes here). These are the only conversions to and from
// the host's UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace qel {

// Malformed input (bad lead or continuation bytes, overlong forms, surrogate
// code points, values above U+10FFFF, truncated sequences) becomes U+FFFD, one
// per maximal bad subsequence; code points above U+FFFF become surrogate pairs.
std::u16string Utf8ToUtf16(std::string_view utf8);

// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// ASCII-only case folding, the way the device compares names and keys.
char16_t AsciiLower(char16_t c);
bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b);

// Widens 8-bit text byte by byte (Latin-1); used for ASCII layout keys and literals.
std::u16string WidenLatin1(std::string_view text);

}  // namespace qel
