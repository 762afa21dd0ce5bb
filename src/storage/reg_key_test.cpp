/*
 * Checks RegKey from both sides: through its own methods, and through plain os registry calls on a
 * second handle where a test must see what is really stored. Each test sets up an IsolatedUser
 * before it opens a key, so keys made by one test should not be there for the next. The cases
 * follow a key from missing, to newly created, to reopened, then cover string defaults, read-only
 * access and the listing of value names.
 */
#include "storage/reg_key.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace qel {
namespace {

constexpr char16_t kPacks[] = u"Software\\Qel Software\\Qel Puzzle\\Packs";

TEST(RegKeyTest, MissingKeyWithoutCreateStaysClosed) {
  testing::IsolatedUser user;
  RegKey key(os::RegHandle::LocalMachine(), kPacks, false, false, os::kKeyRead);
  EXPECT_FALSE(key.is_open());
  std::u16string name;
  // Calls on a key that did not open are allowed: they answer false, or the default, and a null
  // default gives an empty string.
  EXPECT_FALSE(key.FirstValueName(name));
  EXPECT_FALSE(key.SetString(u"a", u"b"));
  EXPECT_EQ(key.GetString(u"a", u"fallback"), u"fallback");
  EXPECT_EQ(key.GetString(u"a", nullptr), u"");
}

TEST(RegKeyTest, OnlyANewKeyCountsAsModified) {
  testing::IsolatedUser user;
  {
    // The inner block destroys this key before the next one opens, so the second open finds an
    // existing key. Creation alone sets modified; an existing key starts unmodified until
    // SetString succeeds.
    RegKey created(os::RegHandle::LocalMachine(), kPacks, true, true, os::kKeyAllAccess);
    ASSERT_TRUE(created.is_open());
    EXPECT_TRUE(created.modified());
  }
  RegKey existing(os::RegHandle::LocalMachine(), kPacks, true, true, os::kKeyAllAccess);
  ASSERT_TRUE(existing.is_open());
  EXPECT_FALSE(existing.modified());
  EXPECT_TRUE(existing.SetString(u"pack", u"\\Storage Card\\a.pak"));
  EXPECT_TRUE(existing.modified());
  EXPECT_TRUE(existing.Close());
  EXPECT_FALSE(existing.is_open());

  // Reads through a fresh read-only key after Close, which shows that the value reached the
  // registry and was not just remembered by the object.
  RegKey reopened(os::RegHandle::LocalMachine(), kPacks, false, true, os::kKeyRead);
  EXPECT_EQ(reopened.GetString(u"pack", nullptr), u"\\Storage Card\\a.pak");
}

TEST(RegKeyTest, GetStringDefaults) {
  testing::IsolatedUser user;
  RegKey key(os::RegHandle::CurrentUser(), u"Software\\Qel", true, true, os::kKeyAllAccess);
  ASSERT_TRUE(key.is_open());
  ASSERT_EQ(os::RegSetDword(os::RegHandle::CurrentUser(), u"", 1), os::kRegOk);
  // A second handle on the same key, used to plant values that SetString cannot make and to look
  // at results without GetString's default handling.
  os::RegHandle raw;
  ASSERT_EQ(os::RegOpenKey(os::RegHandle::CurrentUser(), u"Software\\Qel", os::kKeyAllAccess, &raw),
            os::kRegOk);
  ASSERT_EQ(os::RegSetDword(raw, u"number", 7), os::kRegOk);

  // Another type: the default, and nothing is written.
  EXPECT_EQ(key.GetString(u"number", u"text"), u"text");
  uint32_t type = 0;
  ASSERT_EQ(os::RegQueryValue(raw, u"number", &type, nullptr, nullptr), os::kRegOk);
  EXPECT_EQ(type, os::kRegDword);

  // Missing: the default is written and answered.
  EXPECT_EQ(key.GetString(u"colour", u"blue"), u"blue");
  // The first call stored "blue", so the stored value now wins over the new default.
  EXPECT_EQ(key.GetString(u"colour", u"red"), u"blue");
  // Missing with a null default: empty, nothing written.
  EXPECT_EQ(key.GetString(u"none", nullptr), u"");
  EXPECT_NE(os::RegQueryValue(raw, u"none", nullptr, nullptr, nullptr), os::kRegOk);
  EXPECT_EQ(key.GetString(nullptr, u"x"), u"");

  // A value with text behind an early NUL ends at the NUL.
  const char16_t early[] = u"ab\0cd";
  // The size is in bytes and covers all six units, both NULs included: 12 bytes.
  ASSERT_EQ(os::RegSetValue(raw, u"early", os::kRegSz, early, sizeof early), os::kRegOk);
  EXPECT_EQ(key.GetString(u"early", nullptr), u"ab");
  EXPECT_FALSE(key.SetString(nullptr, u"x"));
  EXPECT_FALSE(key.SetString(u"x", nullptr));
}

TEST(RegKeyTest, ReadOnlyKeyWritesNothingWithoutNotice) {
  testing::IsolatedUser user;
  { RegKey make(os::RegHandle::LocalMachine(), kPacks, true, true, os::kKeyAllAccess); }
  RegKey key(os::RegHandle::LocalMachine(), kPacks, false, true, os::kKeyRead);
  ASSERT_TRUE(key.is_open());
  EXPECT_EQ(key.GetString(u"missing", u"default"), u"default");
  // The default was answered above although it could not be stored; a second key that finds no
  // value name proves that nothing was written.
  RegKey check(os::RegHandle::LocalMachine(), kPacks, false, true, os::kKeyRead);
  std::u16string name;
  EXPECT_FALSE(check.FirstValueName(name));
}

TEST(RegKeyTest, ValueNamesInIndexOrderEndingAtOverlongNames) {
  testing::IsolatedUser user;
  RegKey key(os::RegHandle::LocalMachine(), kPacks, true, true, os::kKeyAllAccess);
  // 259 units is the longest name the listing returns. The 260-unit name can be stored, but it
  // ends the listing, so "after" is not reached although its own name is short.
  const std::u16string fits(259, u'f');
  const std::u16string too_long(260, u'l');
  ASSERT_TRUE(key.SetString(u"one", u"1"));
  ASSERT_TRUE(key.SetString(fits.c_str(), u"2"));
  ASSERT_TRUE(key.SetString(too_long.c_str(), u"3"));
  ASSERT_TRUE(key.SetString(u"after", u"4"));
  std::vector<std::u16string> names;
  std::u16string name;
  for (bool more = key.FirstValueName(name); more; more = key.NextValueName(name)) {
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"one", fits}));
  // FirstValueName starts again at index 0, even after a listing that has ended.
  ASSERT_TRUE(key.FirstValueName(name));
  EXPECT_EQ(name, u"one");
}

}  // namespace
}  // namespace qel
