/*
 * These tests pin the mapping from identifier to code, its use of the device profile, and the
 * mapping from code to display name. The profile is shared state that a test sets before it asks,
 * whereas the other two lookups depend on their argument alone.
 */
#include "langsel/language_codes.h"

#include <gtest/gtest.h>

#include "platform/os/device_profile.h"

namespace qel {
namespace {

TEST(LanguageCodeOf, SublanguagesFallToTheirPrimaryLanguageExceptChinese) {
  struct Case {
    uint16_t id;
    const char16_t* code;
  };
  // 0x0809 reaches "en" by a table row, since it reduces to 0x0409. 0x0422 and 0x0000 (which
  // becomes 0x0400) reach it by the fallback.
  const Case cases[] = {
      {0x0409, u"en"}, {0x0809, u"en"},  // English (UK) is English
      {0x0407, u"de"}, {0x0C07, u"de"},  // German (Austria)
      {0x0416, u"pt"}, {0x0816, u"pt"},  // Portuguese (Portugal)
      {0x0405, u"cz"}, {0x0408, u"gr"}, {0x0411, u"jp"}, {0x0414, u"nb"}, {0x041F, u"tr"},
      {0x0401, u"ar"}, {0x0C01, u"ar"},
      {0x0404, u"cn"}, {0x0804, u"sc"},
      {0x0C04, u"en"}, {0x1004, u"en"},  // Chinese (Hong Kong, Singapore): no file for them
      {0x0422, u"en"}, {0x0000, u"en"},  // Ukrainian: none either
  };
  // The identifier is printed in hexadecimal on failure, so the failing row can be found in the
  // table.
  for (const Case& c : cases) EXPECT_EQ(LanguageCodeOf(c.id), c.code) << std::hex << c.id;
}

TEST(GetUiLanguageCode, FollowsTheDevice) {
  os::DeviceProfile profile;
  profile.ui_language_id = 0x0419;
  os::SetDeviceProfile(profile);
  EXPECT_EQ(GetUiLanguageCode(), u"ru");
  // Changing the profile between two queries shows that the code is looked up anew each time.
  profile.ui_language_id = 0x0804;
  os::SetDeviceProfile(profile);
  EXPECT_EQ(GetUiLanguageCode(), u"sc");
}

TEST(LanguageDisplayName, NamesAndUnknownCodes) {
  EXPECT_EQ(LanguageDisplayName(u"de"), u"German");
  EXPECT_EQ(LanguageDisplayName(u"en"), u"English");
  EXPECT_EQ(LanguageDisplayName(u"cn"), u"Traditional Chinese");
  EXPECT_EQ(LanguageDisplayName(u"gb"), u"English UK");
  EXPECT_EQ(LanguageDisplayName(u"br"), u"Brazilian Portuguese");
  EXPECT_EQ(LanguageDisplayName(u"he"), u"Hebrew");
  // Case is ignored in the comparison, but an unmatched code comes back exactly as given, even
  // when it is empty.
  EXPECT_EQ(LanguageDisplayName(u"DE"), u"German");
  EXPECT_EQ(LanguageDisplayName(u"xx"), u"xx");
  EXPECT_EQ(LanguageDisplayName(u""), u"");
}

}  // namespace
}  // namespace qel
