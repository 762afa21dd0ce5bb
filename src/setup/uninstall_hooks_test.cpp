#include "setup/uninstall_hooks.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "base/utf.h"
#include "platform/dialog/list_dialog.h"
#include "platform/os/registry.h"
#include "platform/shell/config_document.h"
#include "setup/install_hooks.h"
#include "setup/registry_key.h"
#include "setup/shared_keys.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

using os::RegHandle;

bool Exists(RegHandle root, std::u16string_view path) {
  RegHandle key;
  return os::RegOpenKey(root, path, os::kKeyRead, &key) == os::kRegOk;
}

// Also serves for a key that is already there: AddPack and Recorder both come here again for the
// Packs key.
RegHandle Create(std::u16string_view path) {
  RegHandle key;
  EXPECT_EQ(os::RegCreateKey(RegHandle::LocalMachine(), path, os::kKeyAllAccess, &key, nullptr),
            os::kRegOk);
  return key;
}

TEST(BuildUninstallDocument, IsTheServicesDocumentWithTheNameEscaped) {
  EXPECT_EQ(BuildUninstallDocument(u"Nature Pack"),
            u"<wap-provisioningdoc> <characteristic type=\"UnInstall\"> "
            u"<characteristic type=\"Nature Pack\"> <parm name=\"uninstall\" value=\"1\" /> "
            u"</characteristic> </characteristic> </wap-provisioningdoc> ");
  EXPECT_EQ(XmlEscape(u"a&b<c>\"d\"'e'\x01"), u"a&amp;b&lt;c&gt;&quot;d&quot;&apos;e&apos;&#1;");

  // Whatever a pack calls itself, the service reads back exactly that name
  // and nothing more.
  const char16_t* names[] = {u"Plain", u"A&B \"x\" <y>", u"\"/><characteristic type=\"Evil",
                             u"tab\tand\x01" u"control", u"it's"};
  // Unescaped, the third name would close its own element and open a second one; the check for a
  // single child below would then fail.
  for (const char16_t* name : names) {
    shell::ConfigElement root;
    ASSERT_TRUE(shell::ParseConfigDocument(BuildUninstallDocument(name), &root)) << Utf16ToUtf8(name);
    ASSERT_EQ(root.children.size(), 1u);
    ASSERT_EQ(root.children[0].children.size(), 1u);
    // children[0] is the UnInstall characteristic and its only child the pack, whose type comes
    // back unescaped.
    EXPECT_EQ(*root.children[0].children[0].Attribute(u"type"), name);
  }
}

class UninstallHooksTest : public ::testing::Test {
 protected:
  UninstallHooksTest() { dialog::TakeShownMessages(); }
  void AddPack(const char16_t* name) {
    RegHandle packs = Create(kPacksKey);
    os::RegSetString(packs, name, u"/games/" + std::u16string(name) + u".pak");
  }
  // A stand-in configuration service that records every document and, when
  // told to, removes the pack's value as an uninstallation does.
  ConfigService Recorder(bool removes) {
    return [this, removes](std::u16string_view doc, uint32_t flags, std::u16string* answer) {
      documents_.emplace_back(doc);
      EXPECT_EQ(flags, shell::kConfigProcess);
      shell::ConfigElement root;
      EXPECT_TRUE(shell::ParseConfigDocument(doc, &root));
      if (removes) {
        RegHandle packs = Create(kPacksKey);
        os::RegDeleteValue(packs, *root.children.at(0).children.at(0).Attribute(u"type"));
      }
      return shell::kConfigOk;
    };
  }

  testing::IsolatedUser user_;
  testing::ScopedEnv windowless_{dialog::kAnswerVariable, "ok"};
  std::vector<std::u16string> documents_;
};

TEST_F(UninstallHooksTest, EachListedPackIsUninstalledInKeyOrder) {
  AddPack(u"Nature Pack");
  AddPack(u"Cities");
  UninstallPicturePacksWith(Recorder(true));
  // With Nature Pack's value gone, Cities becomes value 0; the third read finds nothing and ends
  // the loop.
  ASSERT_EQ(documents_.size(), 2u);
  EXPECT_EQ(documents_[0], BuildUninstallDocument(u"Nature Pack"));
  EXPECT_EQ(documents_[1], BuildUninstallDocument(u"Cities"));
}

TEST_F(UninstallHooksTest, APackThatStaysIsPassedOverAndTheRestGo) {
  AddPack(u"Stubborn");
  AddPack(u"Nature Pack");
  AddPack(u"Stray");
  AddPack(u"Cities");
  // The service uninstalls every pack but those two.
  const ConfigService removes = Recorder(true);
  const ConfigService fails = Recorder(false);
  EXPECT_EQ(UninstallPicturePacksWith([&](std::u16string_view doc, uint32_t flags, std::u16string* answer) {
              const bool stays = doc == BuildUninstallDocument(u"Stubborn") ||
                                 doc == BuildUninstallDocument(u"Stray");
              (stays ? fails : removes)(doc, flags, answer);
              return stays ? shell::kConfigFailed : shell::kConfigOk;
            }),
            2);
  EXPECT_EQ(documents_, (std::vector<std::u16string>{
                            BuildUninstallDocument(u"Stubborn"), BuildUninstallDocument(u"Nature Pack"),
                            BuildUninstallDocument(u"Stray"), BuildUninstallDocument(u"Cities")}));
  RegHandle packs = Create(kPacksKey);
  std::u16string name;
  ASSERT_EQ(os::RegEnumValue(packs, 0, &name, kPackNameCapacity, nullptr, nullptr, nullptr), os::kRegOk);
  EXPECT_EQ(name, u"Stubborn");
  ASSERT_EQ(os::RegEnumValue(packs, 1, &name, kPackNameCapacity, nullptr, nullptr, nullptr), os::kRegOk);
  EXPECT_EQ(name, u"Stray");
  EXPECT_NE(os::RegEnumValue(packs, 2, &name, kPackNameCapacity, nullptr, nullptr, nullptr), os::kRegOk);
}

TEST_F(UninstallHooksTest, NoPacksKeyNoDocuments) {
  // First the Packs key cannot be opened, later it opens but has no value 0; both ways leave
  // before the service is called.
  UninstallPicturePacksWith(Recorder(true));
  EXPECT_TRUE(documents_.empty());
  Create(kPacksKey);  // a key without values
  UninstallPicturePacksWith(Recorder(true));
  EXPECT_TRUE(documents_.empty());
}

TEST_F(UninstallHooksTest, TheReinstallFlagServesOneUninstallation) {
  EXPECT_FALSE(TakeReinstallFlag());  // no company key at all
  RegHandle company = Create(kCompanyKey);
  EXPECT_FALSE(TakeReinstallFlag());  // missing: 0, and gone again
  uint32_t type = 0;
  EXPECT_EQ(os::RegQueryValue(company, kReinstallValue, &type, nullptr, nullptr), os::kRegNotFound);
  SetReinstallFlag();
  EXPECT_TRUE(TakeReinstallFlag());
  EXPECT_EQ(os::RegQueryValue(company, kReinstallValue, &type, nullptr, nullptr), os::kRegNotFound);
  EXPECT_FALSE(TakeReinstallFlag());
  // Not 0 but not 1 either: it does not count as set, yet it is deleted.
  os::RegSetDword(company, kReinstallValue, 2);
  EXPECT_FALSE(TakeReinstallFlag());
  EXPECT_EQ(os::RegQueryValue(company, kReinstallValue, &type, nullptr, nullptr), os::kRegNotFound);
}

TEST_F(UninstallHooksTest, AReinstallationKeepsThePacks) {
  // An installer that would log every uninstallation asked of it.
  const std::string log = (user_.root().path() / "installer.log").string();
  // UninstallInit has no parameter for a service, so the script stands in further down. The log
  // comes into being with the first call, which makes a missing file the proof that none came.
  const auto script = user_.root().Write("installer.sh", "#!/bin/sh\necho \"$2\" >> '" + log + "'\n");
  ::chmod(script.c_str(), 0755);
  testing::ScopedEnv installer(shell::kInstallerVariable, script.c_str());

  AddPack(u"Nature Pack");
  EXPECT_EQ(InstallInit(nullptr, true, true, u"/games/Qel Puzzle"), 0);
  EXPECT_EQ(UninstallInit(nullptr, u"/games/Qel Puzzle"), 0);
  std::ifstream in(log);
  EXPECT_FALSE(in.good());  // nobody was asked to uninstall anything
  RegHandle packs;
  ASSERT_EQ(os::RegOpenKey(RegHandle::LocalMachine(), kPacksKey, os::kKeyRead, &packs), os::kRegOk);
  uint32_t values = 0;
  ASSERT_EQ(os::RegQueryInfoKey(packs, nullptr, &values), os::kRegOk);
  EXPECT_EQ(values, 1u);
  EXPECT_FALSE(TakeReinstallFlag());  // the flag went with that uninstallation
}

TEST_F(UninstallHooksTest, UnusedSharedKeysGoAndUsedOnesStay) {
  CreateSharedKeys();
  EXPECT_EQ(UninstallExit(nullptr), 0);
  // Goes through the created keys rather than the removed ones, so a key that is created but never
  // removed shows up here.
  for (const SharedKey& shared : kCreatedSharedKeys) {
    EXPECT_FALSE(Exists(RootOf(shared.root), shared.path)) << Utf16ToUtf8(shared.path);
  }

  // Another program of the maker keeps a key below Fonts, and its modules key
  // holds a value; the game's own Packs key lies below the company key.
  CreateSharedKeys();
  // This subkey keeps Fonts, Fonts keeps Shared, and Shared keeps the company key, since a key
  // with a subkey is skipped.
  Create(u"Software\\Qel Software\\Shared\\Fonts\\Other Game");
  RegHandle modules = Create(u"Software\\Qel Software\\Shared\\Qel Solitaire Modules");
  os::RegSetDword(modules, u"Loaded", 1);
  RegHandle skins = Create(u"Software\\Qel Software\\Shared\\Skins");
  os::RegSetDword(skins, u"Ignored", 1);  // values alone keep no ordinary key
  RemoveEmptySharedKeys();
  const RegHandle lm = RegHandle::LocalMachine();
  EXPECT_TRUE(Exists(lm, u"Software\\Qel Software\\Shared\\Fonts\\Other Game"));
  EXPECT_TRUE(Exists(lm, u"Software\\Qel Software\\Shared\\Qel Solitaire Modules"));
  EXPECT_TRUE(Exists(lm, u"Software\\Qel Software\\Shared"));
  EXPECT_TRUE(Exists(lm, u"Software\\Qel Software"));
  EXPECT_FALSE(Exists(lm, u"Software\\Qel Software\\Shared\\Skins"));
  EXPECT_FALSE(Exists(lm, u"Software\\Qel Software\\Shared\\Sounds"));
  EXPECT_FALSE(Exists(RegHandle::CurrentUser(), u"Software\\Qel Software"));
  EXPECT_FALSE(Exists(lm, u"Software\\Qel Games"));

  os::RegDeleteValue(modules, u"Loaded");
  DeleteKeyTree(lm, u"Software\\Qel Software\\Shared\\Fonts\\Other Game");
  Create(u"Software\\Qel Software\\Qel Puzzle\\Packs");
  // Fonts and the modules key go first now, which empties Shared for the same call; the company
  // key stays because of Packs.
  RemoveEmptySharedKeys();
  EXPECT_FALSE(Exists(lm, u"Software\\Qel Software\\Shared"));
  EXPECT_TRUE(Exists(lm, u"Software\\Qel Software\\Qel Puzzle\\Packs"));
}

TEST(RiggerLibrary, ExportsExactlyTheFourEntryPoints) {
  // dlsym on this handle searches the library and what it depends on, not the test program, whose
  // own copies of the hooks would otherwise be found.
  void* library = ::dlopen(QEL_RIGGER, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  for (const char* name : {"Install_Init", "Install_Exit", "Uninstall_Init", "Uninstall_Exit"}) {
    EXPECT_NE(::dlsym(library, name), nullptr) << name;
  }
  // The hooks behind them stay inside.
  EXPECT_EQ(::dlsym(library, "_ZN3qel16CloseRunningGameEv"), nullptr);
  // Mangled C++ names, with v for an empty parameter list; they have to follow a change of name or
  // signature for the check to mean anything.
  EXPECT_EQ(::dlsym(library, "_ZN3qel2os12GetTickCountEv"), nullptr);
  ::dlclose(library);
}

}  // namespace
}  // namespace qel
