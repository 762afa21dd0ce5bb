/*
 * Linear searches over two constant tables turn a language identifier into a two-letter code and a
 * code into an English display name. GetUiLanguageCode passes the device's identifier through
 * LanguageCodeOf, while LanguageDisplayName is an independent lookup that takes a code from
 * elsewhere, such as the ending of a file name. Nothing is cached, so each call works from its
 * argument or from the device's present setting.
 */
#include "langsel/language_codes.h"

#include "base/utf.h"
#include "platform/os/system.h"

namespace qel {
namespace {

struct IdCode {
  uint16_t id;
  const char16_t* code;
};

// Each identifier must have the form LanguageCodeOf builds, which is sublanguage bits 0x400 for
// all but the Chinese rows. A row such as 0x0816 would never match.
constexpr IdCode kDeviceCodes[] = {
    {0x0409, u"en"}, {0x0407, u"de"}, {0x0410, u"it"}, {0x040A, u"es"}, {0x0419, u"ru"},
    {0x040C, u"fr"}, {0x041E, u"th"}, {0x0406, u"da"}, {0x0416, u"pt"}, {0x0405, u"cz"},
    {0x0415, u"pl"}, {0x0404, u"cn"}, {0x0804, u"sc"}, {0x0411, u"jp"}, {0x0413, u"nl"},
    {0x0408, u"gr"}, {0x041B, u"sk"}, {0x041D, u"sv"}, {0x0414, u"nb"}, {0x040B, u"fi"},
    {0x0401, u"ar"}, {0x0412, u"ko"}, {0x041F, u"tr"},
};

struct CodeName {
  const char16_t* code;
  const char16_t* name;
};

// "gb", "br" and "he" have no row in kDeviceCodes, so the device never yields them; they can only
// be named for a caller that already has the code.
constexpr CodeName kDisplayNames[] = {
    {u"de", u"German"},   {u"it", u"Italian"},
    {u"es", u"Spanish"},  {u"ru", u"Russian"},
    {u"fr", u"French"},   {u"th", u"Thai"},
    {u"da", u"Danish"},   {u"en", u"English"},
    {u"pt", u"Portuguese"}, {u"cz", u"Czech"},
    {u"pl", u"Polish"},   {u"cn", u"Traditional Chinese"},
    {u"sc", u"Simplified Chinese"}, {u"jp", u"Japanese"},
    {u"nl", u"Dutch"},    {u"gr", u"Greek"},
    {u"sk", u"Slovak"},   {u"sv", u"Swedish"},
    {u"nb", u"Norwegian"}, {u"fi", u"Finnish"},
    {u"ar", u"Arabic"},   {u"ko", u"Korean"},
    {u"tr", u"Turkish"},  {u"gb", u"English UK"},
    {u"br", u"Brazilian Portuguese"}, {u"he", u"Hebrew"},
};

constexpr uint16_t kPrimaryChinese = 0x04;

}  // namespace

std::u16string LanguageCodeOf(uint16_t language_id) {
  // The low ten bits are the primary language: 0x0C07 gives 0x007, which becomes 0x0407 and finds
  // "de".
  const uint16_t primary = language_id & 0x3FF;
  // Traditional and simplified Chinese are told apart by the sublanguage.
  const uint16_t id = primary == kPrimaryChinese ? language_id : static_cast<uint16_t>(primary | 0x400);
  for (const IdCode& entry : kDeviceCodes) {
    if (entry.id == id) return entry.code;
  }
  // Chinese with another sublanguage ends here too: 0x0C04 is looked up unchanged and has no row.
  return u"en";
}

std::u16string GetUiLanguageCode() {
  // The device's query always exists here; the "library missing" answer of
  // older devices (an empty code) cannot happen.
  return LanguageCodeOf(os::GetUserDefaultUILanguage());
}

std::u16string LanguageDisplayName(std::u16string_view code) {
  for (const CodeName& entry : kDisplayNames) {
    if (EqualsAsciiNoCase(code, entry.code)) return entry.name;
  }
  return std::u16string(code);
}

}  // namespace qel
