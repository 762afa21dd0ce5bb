/*
 * Tests the parser on its own and then the whole way from a document to the installer, with a
 * small shell script in the installer's place. The script appends its arguments to a log, so a
 * test can see which packages reached it, in what order and under what exact names. Its exit code
 * is chosen by the test and decides whether the uninstall counts as done. The script is made known
 * through the environment variable or through the registry, which covers both branches of
 * FindInstaller.
 */
#include "platform/shell/config_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>


#include "base/utf.h"
#include "platform/os/registry.h"
#include "testing/temp_dir.h"

namespace qel::shell {
namespace {

// Two packages in one group. The second name needs escaping in XML and holds a space and quotes,
// so it would show any splitting or unescaping mistake on the way to the installer.
constexpr char16_t kUninstallTwo[] =
    u"<wap-provisioningdoc> <characteristic type=\"UnInstall\"> "
    u"<characteristic type=\"Nature Pack\"> <parm name=\"uninstall\" value=\"1\" /> "
    u"</characteristic> <characteristic type=\"A&amp;B &quot;x&quot;\"> "
    u"<parm name=\"uninstall\" value=\"1\" /> </characteristic> </characteristic> "
    u"</wap-provisioningdoc> ";

TEST(ParseConfigDocument, ReadsTheTreeAndItsReferences) {
  ConfigElement root;
  ASSERT_TRUE(ParseConfigDocument(kUninstallTwo, &root));
  EXPECT_EQ(root.name, u"wap-provisioningdoc");
  ASSERT_EQ(root.children.size(), 1u);
  const ConfigElement& group = root.children[0];
  EXPECT_EQ(*group.Attribute(u"type"), u"UnInstall");
  ASSERT_EQ(group.children.size(), 2u);
  // The references must be decoded by the parser, since ProcessUninstall passes these values on as
  // they are.
  EXPECT_EQ(*group.children[0].Attribute(u"type"), u"Nature Pack");
  EXPECT_EQ(*group.children[1].Attribute(u"type"), u"A&B \"x\"");
  const ConfigElement& parm = group.children[1].children.at(0);
  EXPECT_EQ(parm.name, u"parm");
  EXPECT_EQ(*parm.Attribute(u"name"), u"uninstall");
  EXPECT_EQ(*parm.Attribute(u"value"), u"1");
  EXPECT_EQ(parm.Attribute(u"missing"), nullptr);
}

// The samples cover a byte order mark with a declaration, both kinds of quote, spaces around the
// equals sign, and the shortest possible comment.
TEST(ParseConfigDocument, AcceptsTheUsualTrimmings) {
  const char16_t* good[] = {
      u"\uFEFF<?xml version=\"1.0\"?>\r\n<!-- a note --><a/>\n",
      u"<a b='single &apos;quoted&apos;' c = \"&#60;&#x3c;&#x1F600;\"></a>",
      u"<a><!-- inside --><b/><!----></a>",
  };
  for (const char16_t* text : good) {
    ConfigElement root;
    EXPECT_TRUE(ParseConfigDocument(text, &root)) << Utf16ToUtf8(text);
  }
  ConfigElement root;
  ASSERT_TRUE(ParseConfigDocument(good[1], &root));
  EXPECT_EQ(*root.Attribute(u"b"), u"single 'quoted'");
  // Decimal 60 and hexadecimal 3c both name "<", which may not stand in a value unescaped. The
  // third reference lies above 0xFFFF and must come out as a surrogate pair.
  EXPECT_EQ(*root.Attribute(u"c"), u"<<\U0001F600");
}

// Each sample breaks the grammar in one place, so a failure message that prints the text also
// points at the rule that was lost.
TEST(ParseConfigDocument, RefusesEverythingElse) {
  const char16_t* bad[] = {
      u"",
      u"<a>",
      u"<a></b>",
      u"<a>text</a>",
      u"<a b=\"1\" b=\"2\"/>",
      u"<a b=1/>",
      u"<a b=\"1\"c=\"2\"/>",
      u"<a b=\"&bogus;\"/>",
      u"<a b=\"&#0;\"/>",
      u"<a b=\"&#xD800;\"/>",
      u"<a b=\"&#99999999;\"/>",
      u"<a b=\"&amp\"/>",
      u"<a b=\"<\"/>",
      u"<a/><b/>",
      u"<a/>trailing",
      u"<!DOCTYPE a><a/>",
      u"<a><![CDATA[x]]></a>",
      u"<a><!-- unclosed </a>",
      u"<?xml version=\"1.0\"",
      u"< a/>",
  };
  for (const char16_t* text : bad) {
    ConfigElement root;
    EXPECT_FALSE(ParseConfigDocument(text, &root)) << Utf16ToUtf8(text);
  }
  std::u16string deep;
  // Seventeen nested elements, one more than kMaxDepth allows. The tags are balanced, so only the
  // depth can be the reason for the refusal.
  for (int i = 0; i < kMaxDepth + 1; ++i) deep += u"<a>";
  for (int i = 0; i < kMaxDepth + 1; ++i) deep += u"</a>";
  ConfigElement root;
  EXPECT_FALSE(ParseConfigDocument(deep, &root));
  // The value alone has kMaxDocumentUnits units, so the markup around it puts the document 9 units
  // over the limit.
  std::u16string huge = u"<a b=\"" + std::u16string(kMaxDocumentUnits, u'x') + u"\"/>";
  EXPECT_FALSE(ParseConfigDocument(huge, &root));
}

class ProcessConfigDocumentTest : public ::testing::Test {
 protected:
  // A stand-in installer that writes its arguments, one a line, and ends
  // with the given code.
  std::string FakeInstaller(int exit_code) {
    const std::string log = (user_.root().path() / "installer.log").string();
    // The script appends instead of overwriting, so one log gathers all its runs within a test.
    // One argument per line shows where each argument ends.
    const auto script = user_.root().Write(
        "installer.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log +
                            "'; done\nexit " + std::to_string(exit_code) + "\n");
    ::chmod(script.c_str(), 0755);
    return script.string();
  }
  std::string Log() const {
    return testing::ReadFile(user_.root().path() / "installer.log");
  }

  testing::IsolatedUser user_;
  // A variable left over from the developer's own environment would win over the registry and
  // break the tests that expect the registered installer or none.
  testing::ScopedEnv no_override_{kInstallerVariable, nullptr};
};

TEST_F(ProcessConfigDocumentTest, UninstallsEachPackageThroughTheInstaller) {
  testing::ScopedEnv installer(kInstallerVariable, FakeInstaller(0).c_str());
  std::u16string answer;
  EXPECT_EQ(ProcessConfigDocument(kUninstallTwo, kConfigProcess, &answer), kConfigOk);
  // The document comes back unit for unit, with its references still escaped.
  EXPECT_EQ(answer, kUninstallTwo);
  // Each name is one argument, exactly as it was before escaping.
  EXPECT_EQ(Log(), "uninstall\nNature Pack\nuninstall\nA&B \"x\"\n");
}

TEST_F(ProcessConfigDocumentTest, TheRegisteredInstallerIsUsed) {
  os::RegHandle apps;
  ASSERT_EQ(os::RegCreateKey(os::RegHandle::LocalMachine(), kAppsKey, os::kKeyAllAccess, &apps,
                             nullptr),
            os::kRegOk);
  // No variable is set in this test, so FindInstaller has to take the path from the registry. The
  // null answer also shows that a caller may do without one.
  ASSERT_EQ(os::RegSetString(apps, kInstallerValue, Utf8ToUtf16(FakeInstaller(0))), os::kRegOk);
  EXPECT_EQ(ProcessConfigDocument(kUninstallTwo, kConfigProcess, nullptr), kConfigOk);
  EXPECT_EQ(Log(), "uninstall\nNature Pack\nuninstall\nA&B \"x\"\n");
}

TEST_F(ProcessConfigDocumentTest, FailuresAreAnswered) {
  // No installer known.
  EXPECT_EQ(ProcessConfigDocument(kUninstallTwo, kConfigProcess, nullptr), kConfigFailed);
  {
    // The inner block limits how long the failing script is named, so the checks below run against
    // one that succeeds.
    testing::ScopedEnv installer(kInstallerVariable, FakeInstaller(1).c_str());
    EXPECT_EQ(ProcessConfigDocument(kUninstallTwo, kConfigProcess, nullptr), kConfigFailed);
    EXPECT_EQ(Log(), "uninstall\nNature Pack\nuninstall\nA&B \"x\"\n");  // both were tried
  }
  testing::ScopedEnv installer(kInstallerVariable, FakeInstaller(0).c_str());
  // Starts with old text, to show that a malformed document empties the answer and does not merely
  // leave it alone.
  std::u16string answer = u"stale";
  EXPECT_EQ(ProcessConfigDocument(u"<not-a-doc/>", kConfigProcess, &answer), kConfigMalformed);
  EXPECT_EQ(answer, u"");
  EXPECT_EQ(ProcessConfigDocument(u"<wap-provisioningdoc", kConfigProcess, nullptr), kConfigMalformed);
  EXPECT_EQ(ProcessConfigDocument(kUninstallTwo, 0, nullptr), kConfigUnsupported);
  EXPECT_EQ(ProcessConfigDocument(kUninstallTwo, kConfigProcess | kConfigMetadata, nullptr),
            kConfigUnsupported);
  // A known element with an unknown type: the document is well formed, but no provider takes it.
  EXPECT_EQ(ProcessConfigDocument(u"<wap-provisioningdoc><characteristic type=\"Registry\"/>"
                                  u"</wap-provisioningdoc>",
                                  kConfigProcess, nullptr),
            kConfigUnsupported);
  // A package that is not asked to go is left alone.
  EXPECT_EQ(ProcessConfigDocument(u"<wap-provisioningdoc><characteristic type=\"UnInstall\">"
                                  u"<characteristic type=\"P\"><parm name=\"uninstall\" value=\"0\"/>"
                                  u"</characteristic></characteristic></wap-provisioningdoc>",
                                  kConfigProcess, nullptr),
            kConfigUnsupported);
  // The log still holds the lines of the failing runs above, so the test looks for this package's
  // own line and does not expect an empty log.
  EXPECT_EQ(Log().find("\nP\n"), std::string::npos);
}

}  // namespace
}  // namespace qel::shell
