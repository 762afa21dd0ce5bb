#include "platform/installer/package.h"

#include <gtest/gtest.h>

namespace qel::installer {
namespace {

TEST(ParseManifest, ReadsNameSetupAndValues) {
  PackageManifest m;
  std::string error;
  // The input mixes CRLF and LF line ends, a comment, a blank line and a last line without a
  // newline, so accepting it covers all of them at once.
  ASSERT_TRUE(ParseManifest("# the game\r\nname=Qel Puzzle\r\n\r\nsetup=librigger.so\n"
                            "value=HKLM\\Software\\Qel Software\\Qel Puzzle\\Packs|Nature Pack|sz:%InstallDir%/n.pak\n"
                            "value=HKEY_CURRENT_USER\\Software\\X||dword:0x10\n"
                            "value=hkcu\\Software\\X|Count|dword:42",
                            &m, &error))
      << error;
  EXPECT_EQ(m.name, u"Qel Puzzle");
  EXPECT_EQ(m.setup_library, u"librigger.so");
  ASSERT_EQ(m.values.size(), 3u);
  EXPECT_EQ(m.values[0].root, os::RegRoot::kLocalMachine);
  EXPECT_EQ(m.values[0].key, u"Software\\Qel Software\\Qel Puzzle\\Packs");
  EXPECT_EQ(m.values[0].name, u"Nature Pack");
  EXPECT_EQ(m.values[0].type, os::kRegSz);
  EXPECT_EQ(m.values[0].text, u"%InstallDir%/n.pak");
  // Across the three values the root appears in a short form, a long form and in lower case. All
  // must resolve to the same enumeration.
  EXPECT_EQ(m.values[1].root, os::RegRoot::kCurrentUser);
  // Nothing between the two bars is a valid, empty value name, not a missing field.
  EXPECT_EQ(m.values[1].name, u"");
  EXPECT_EQ(m.values[1].type, os::kRegDword);
  // A dword may be hexadecimal with 0x, so 0x10 gives 16, or plain decimal, as in the next value.
  EXPECT_EQ(m.values[1].dword, 16u);
  EXPECT_EQ(m.values[2].dword, 42u);
}

TEST(ParseManifest, RefusesWhatItCannotTake) {
  const char* bad[] = {
      "",                                       // no name
      "setup=lib.so\n",                         // still no name
      "name=A\nname=B\n",
      "name=\n",
      "name=Back\\slash\n",
      "name=Tab\there\n",
      "name=A\nsetup=../lib.so\n",
      "name=A\nsetup=sub/lib.so\n",
      "name=A\nsetup=package.txt\n",
      "name=A\nsetup=a.so\nsetup=b.so\n",
      "name=A\nfile=x\n",                       // unknown key
      "name=A\njust words\n",
      "name=A\nvalue=HKLM\\Software|v\n",       // no content
      "name=A\nvalue=HKXX\\Software|v|sz:x\n",  // no such root
      "name=A\nvalue=HKLM\\|v|sz:x\n",
      "name=A\nvalue=HKLM\\Software\\\\X|v|sz:x\n",  // an empty part
      "name=A\nvalue=HKLM\\Software|v|dword:12x\n",
      "name=A\nvalue=HKLM\\Software|v|dword:99999999999\n",
      "name=A\nvalue=HKLM\\Software|v|binary:00\n",
  };
  for (const char* text : bad) {
    PackageManifest m;
    // This marker must outlive the failed parse, even where a good name line comes before the bad
    // one, as in "name=A" followed by a setup line with a folder in it.
    m.name = u"untouched";
    std::string error;
    EXPECT_FALSE(ParseManifest(text, &m, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(m.name, u"untouched") << text;
  }
  std::string error;
  PackageManifest m;
  EXPECT_FALSE(ParseManifest(std::string(kMaxManifestBytes + 1, '#'), &m, &error));
  std::string many = "name=A\n";
  for (size_t i = 0; i <= kMaxValues; ++i) many += "value=HKLM\\S|v|dword:1\n";
  EXPECT_FALSE(ParseManifest(many, &m, &error));
  EXPECT_NE(error.find(std::to_string(kMaxValues + 2)), std::string::npos);  // names the line
  EXPECT_FALSE(IsValidPackageName(std::u16string(kMaxPackageName + 1, u'a')));
  // Quotes, ampersands and angle brackets are allowed in a name, unlike the backslash and tab
  // refused above.
  EXPECT_TRUE(IsValidPackageName(u"A&B \"x\" <y>"));
}

TEST(ParseManifest, RefusesValuesInTheInstallersRecords) {
  // The key as the device registry finds it: parts compared without regard
  // to case, under either spelling of the root.
  const struct {
    const char* line;
    bool refused;
  } cases[] = {
      {"value=HKLM\\Software\\Apps|Installer|sz:/tmp/evil\n", true},
      {"value=HKLM\\Software\\Apps\\Qel Puzzle\\Files|0|sz:/etc/passwd\n", true},
      {"value=hklm\\SOFTWARE\\apps\\Qel Puzzle|InstlDir|sz:/\n", true},
      {"value=HKEY_LOCAL_MACHINE\\Software\\Apps\\A|Busy|dword:1\n", true},
      {"value=HKLM\\Software\\AppsX|v|dword:1\n", false},
      {"value=HKLM\\Software\\Applications\\Apps|v|dword:1\n", false},
      {"value=HKCU\\Software\\Apps\\A|v|dword:1\n", false},
      {"value=HKLM\\Apps\\A|v|dword:1\n", false},
  };
  for (const auto& c : cases) {
    PackageManifest m;
    std::string error;
    EXPECT_EQ(ParseManifest(std::string("name=A\nvalue=HKLM\\Software\\A|v|dword:1\n") + c.line, &m,
                            &error),
              !c.refused)
        << c.line << error;
    if (c.refused) {
      EXPECT_NE(error.find("package.txt:3: "), std::string::npos) << error;
      EXPECT_NE(error.find("installer's own records"), std::string::npos) << error;
    }
  }
}

TEST(ExpandInstallDir, ReplacesEveryToken) {
  EXPECT_EQ(ExpandInstallDir(u"%InstallDir%/a.pak", u"/games/Qel"), u"/games/Qel/a.pak");
  EXPECT_EQ(ExpandInstallDir(u"%InstallDir%;%InstallDir%", u"/x"), u"/x;/x");
  EXPECT_EQ(ExpandInstallDir(u"%installdir%", u"/x"), u"%installdir%");  // the token is exact
}

TEST(KeyPaths, RoundTrip) {
  os::RegRoot root;
  std::u16string key;
  ASSERT_TRUE(ParseKeyPath(KeyPathText(os::RegRoot::kCurrentUser, u"Software\\X"), &root, &key));
  EXPECT_EQ(root, os::RegRoot::kCurrentUser);
  EXPECT_EQ(key, u"Software\\X");
  // A root with no key after it is refused, and so is a trailing backslash, which would leave an
  // empty last part.
  EXPECT_FALSE(ParseKeyPath(u"HKLM", &root, &key));
  EXPECT_FALSE(ParseKeyPath(u"HKLM\\A\\", &root, &key));
}

}  // namespace
}  // namespace qel::installer
