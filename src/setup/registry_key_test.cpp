/*
 * Checks the registry key wrapper and the recursive deletion against a registry of their own.
 * Every test starts with an IsolatedUser, declared first so that it outlives the keys opened after
 * it. Results are confirmed through the os functions where the wrapper's own answer would not be
 * proof enough.
 */
#include "setup/registry_key.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace qel {
namespace {

using os::RegHandle;

// Opens without creating, so the check itself cannot bring the key into being.
bool Exists(std::u16string_view path) {
  RegHandle key;
  return os::RegOpenKey(RegHandle::LocalMachine(), path, os::kKeyRead, &key) == os::kRegOk;
}

TEST(RegistryKey, CreatesOpensAndTellsWhatWasNew) {
  testing::IsolatedUser user;
  {
    RegistryKey key(RegHandle::LocalMachine(), u"Software\\A\\B", true, true, os::kKeyAllAccess);
    ASSERT_TRUE(key.IsOpen());
    EXPECT_TRUE(key.created());
  }
  // The first object closed at the end of its block, but the key remains, so this one opens it and
  // reports it as not new.
  RegistryKey again(RegHandle::LocalMachine(), u"Software\\A\\B", true, true, os::kKeyAllAccess);
  EXPECT_TRUE(again.IsOpen());
  EXPECT_FALSE(again.created());
  again.Close();
  EXPECT_FALSE(again.IsOpen());

  RegistryKey missing(RegHandle::LocalMachine(), u"Software\\Nothing", false, false, os::kKeyRead);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(Exists(u"Software\\Nothing"));  // opening never creates
  std::u16string name = u"stale";
  EXPECT_FALSE(missing.FirstSubKey(&name));
  EXPECT_EQ(name, u"");
}

TEST(RegistryKey, FirstSubKeyAndDwords) {
  testing::IsolatedUser user;
  RegistryKey parent(RegHandle::LocalMachine(), u"Software\\P", true, false, os::kKeyAllAccess);
  std::u16string name = u"stale";
  EXPECT_FALSE(parent.FirstSubKey(&name));
  EXPECT_EQ(name, u"");
  // These unnamed objects close at the end of their statements; the subkeys stay.
  RegistryKey(parent.handle(), u"First", true, false, os::kKeyAllAccess);
  RegistryKey(parent.handle(), u"Second", true, false, os::kKeyAllAccess);
  EXPECT_TRUE(parent.FirstSubKey(&name));
  EXPECT_EQ(name, u"First");

  EXPECT_EQ(parent.ReadDword(u"N", 7, false), 7u);
  uint32_t type = 0;
  // Proves that the read without write_fallback stored nothing.
  EXPECT_EQ(os::RegQueryValue(parent.handle(), u"N", &type, nullptr, nullptr), os::kRegNotFound);
  EXPECT_EQ(parent.ReadDword(u"N", 7, true), 7u);  // written back
  os::RegSetDword(parent.handle(), u"N", 3);
  EXPECT_EQ(parent.ReadDword(u"N", 7, true), 3u);
  os::RegSetString(parent.handle(), u"S", u"text");
  EXPECT_EQ(parent.ReadDword(u"S", 9, true), 9u);  // not a DWORD, and left as it is
  EXPECT_EQ(os::RegQueryValue(parent.handle(), u"S", &type, nullptr, nullptr), os::kRegOk);
  EXPECT_EQ(type, os::kRegSz);
}

TEST(DeleteKeyTree, RemovesEverythingBelowAndTheKey) {
  testing::IsolatedUser user;
  const RegHandle lm = RegHandle::LocalMachine();
  // A2\Deep makes the deletion go down more than one level, and Other is a sibling that must
  // survive.
  for (const char16_t* path : {u"Software\\T\\A\\A1", u"Software\\T\\A\\A2\\Deep", u"Software\\T\\B",
                               u"Software\\Other"}) {
    RegistryKey key(lm, path, true, false, os::kKeyAllAccess);
    os::RegSetString(key.handle(), u"v", u"x");
  }
  EXPECT_TRUE(DeleteKeyTree(lm, u"Software\\T"));
  EXPECT_FALSE(Exists(u"Software\\T"));
  EXPECT_TRUE(Exists(u"Software\\Other"));
  EXPECT_TRUE(Exists(u"Software"));
  // A key that is already gone gives false, not success.
  EXPECT_FALSE(DeleteKeyTree(lm, u"Software\\T"));  // nothing left to open
}

}  // namespace
}  // namespace qel
