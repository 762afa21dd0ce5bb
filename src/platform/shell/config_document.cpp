/*
 * Reads a configuration document into a tree of elements and carries out the uninstall requests in
 * it. ProcessConfigDocument parses the whole text first, so a malformed document starts no
 * installer; then it hands each "UnInstall" group to ProcessUninstall, which runs the installer
 * for one package at a time and waits for it to end. Reader holds a view of the text and one
 * position that only moves forward, and a step that returns false ends the parse. Work goes on
 * after a failed package or group, and the first code other than kConfigOk is the one returned.
 */
#include "platform/shell/config_document.h"

#include <cstdlib>

#include "base/utf.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"

namespace qel::shell {
namespace {

constexpr size_t kMaxAttributes = 32;
constexpr size_t kMaxChildren = 4096;

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool IsNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'-' || c == u'_' || c == u':' || c == u'.';
}

// A reader over the whole document; every step checks the end.
class Reader {
 public:
  // Keeps only a view, so the text must outlive the reader.
  explicit Reader(std::u16string_view text) : t_(text) {}

  bool Document(ConfigElement* root) {
    if (t_.size() > kMaxDocumentUnits) return false;
    // A byte order mark is skipped only at the very start. The XML declaration must follow
    // directly, as no white space is read before it.
    if (Peek() == 0xFEFF) ++p_;
    if (Starts(u"<?xml")) {
      const size_t end = t_.find(u"?>", p_);
      if (end == std::u16string_view::npos) return false;
      p_ = end + 2;
    }
    if (!Misc()) return false;
    if (!Element(root, 1)) return false;
    return Misc() && p_ == t_.size();
  }

 private:
  // Gives 0 at the end of the text, which matches none of the characters the callers look for, so
  // they need no end check of their own.
  char16_t Peek() const { return p_ < t_.size() ? t_[p_] : 0; }
  bool Starts(std::u16string_view s) const { return t_.substr(p_, s.size()) == s; }
  void Spaces() {
    while (p_ < t_.size() && IsSpace(t_[p_])) ++p_;
  }

  // White space and comments between elements.
  bool Misc() {
    for (;;) {
      Spaces();
      if (!Starts(u"<!--")) return true;
      // The search starts behind the opening mark, so its dashes cannot also serve as the closing
      // ones: "<!-->" is still open, and "<!---->" is the shortest comment.
      const size_t end = t_.find(u"-->", p_ + 4);
      if (end == std::u16string_view::npos) return false;
      p_ = end + 3;
    }
  }

  bool Name(std::u16string* out) {
    const size_t start = p_;
    while (p_ < t_.size() && IsNameChar(t_[p_])) ++p_;
    if (p_ == start || p_ - start > 256) return false;
    out->assign(t_.substr(start, p_ - start));
    return true;
  }

  // One character reference or named entity, the '&' already read.
  bool Reference(std::u16string* out) {
    const size_t end = t_.find(u';', p_);
    // The longest reference needed, "#x10FFFF", has 8 units; the limit of 10 leaves room for two
    // leading zeros.
    if (end == std::u16string_view::npos || end - p_ > 10) return false;
    const std::u16string_view body = t_.substr(p_, end - p_);
    p_ = end + 1;
    if (body == u"amp") *out += u'&';
    else if (body == u"lt") *out += u'<';
    else if (body == u"gt") *out += u'>';
    else if (body == u"quot") *out += u'"';
    else if (body == u"apos") *out += u'\'';
    else if (body.size() >= 2 && body[0] == u'#') {
      const bool hex = body[1] == u'x';
      const std::u16string_view digits = body.substr(hex ? 2 : 1);
      if (digits.empty()) return false;
      uint32_t value = 0;
      for (char16_t c : digits) {
        uint32_t d;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F') d = c - u'A' + 10;
        else return false;
        value = value * (hex ? 16 : 10) + d;
        // Checked after each digit, so the value before a step is at most 0x10FFFF, and 16 times
        // that plus 15 still fits in 32 bits however many digits follow.
        if (value > 0x10FFFF) return false;
      }
      if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return false;
      if (value >= 0x10000) {
        // Splits the value into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper bits
        // 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
        value -= 0x10000;
        *out += static_cast<char16_t>(0xD800 + (value >> 10));
        *out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
      } else {
        *out += static_cast<char16_t>(value);
      }
    } else {
      return false;
    }
    return true;
  }

  // Only the quote that opened the value closes it; the other kind is an ordinary character
  // inside.
  bool AttributeValue(std::u16string* out) {
    const char16_t quote = Peek();
    if (quote != u'"' && quote != u'\'') return false;
    ++p_;
    for (;;) {
      if (p_ >= t_.size()) return false;
      const char16_t c = t_[p_++];
      if (c == quote) return true;
      if (c == u'<') return false;
      if (c == u'&') {
        if (!Reference(out)) return false;
      } else {
        *out += c;
      }
    }
  }

  // Reads one element and, by calling itself, everything inside it. The root has depth 1, and the
  // limit on depth also bounds the recursion on the stack.
  bool Element(ConfigElement* e, int32_t depth) {
    if (depth > kMaxDepth || Peek() != u'<') return false;
    ++p_;
    if (!Name(&e->name)) return false;
    for (;;) {
      // Remembers where the white space began: if nothing was skipped, an attribute may not start
      // here, though "/>" or ">" may.
      const size_t before = p_;
      Spaces();
      if (Starts(u"/>")) {
        p_ += 2;
        return true;
      }
      if (Peek() == u'>') {
        ++p_;
        break;
      }
      if (p_ == before) return false;  // attributes are set apart by white space
      std::u16string name, value;
      if (!Name(&name)) return false;
      Spaces();
      if (Peek() != u'=') return false;
      ++p_;
      Spaces();
      if (!AttributeValue(&value)) return false;
      if (e->Attribute(name) || e->attributes.size() >= kMaxAttributes) return false;
      e->attributes.emplace_back(std::move(name), std::move(value));
    }
    // Content: child elements and comments, no text.
    for (;;) {
      if (!Misc()) return false;
      if (Starts(u"</")) {
        p_ += 2;
        std::u16string name;
        if (!Name(&name) || name != e->name) return false;
        Spaces();
        if (Peek() != u'>') return false;
        ++p_;
        return true;
      }
      // Misc has already taken any comment, so "<!" here can only open something unsupported, such
      // as a CDATA section. The end of the text fails here too, because Peek gives 0.
      if (Peek() != u'<' || Starts(u"<!") || Starts(u"<?")) return false;
      if (e->children.size() >= kMaxChildren) return false;
      e->children.emplace_back();
      // The pointer to the new child stays valid during the call, since the recursion adds only to
      // the child's own list and not to this one.
      if (!Element(&e->children.back(), depth + 1)) return false;
    }
  }

  std::u16string_view t_;
  size_t p_ = 0;
};

// Blocks until the installer ends, with no time limit. Only exit code 0 counts as success.
bool Uninstall(const std::u16string& package) {
  const std::u16string installer = FindInstaller();
  if (installer.empty()) return false;
  os::Process process = os::Process::Start(installer, {u"uninstall", package});
  if (!process.IsOpen() || process.Wait(os::kWaitInfinite) != os::WaitResult::kExited) return false;
  int32_t code = -1;
  return process.ExitCode(&code) && code == 0;
}

// The uninstall provider: one characteristic per package.
int32_t ProcessUninstall(const ConfigElement& group) {
  int32_t result = kConfigOk;
  for (const ConfigElement& package : group.children) {
    const std::u16string* name = package.Attribute(u"type");
    // The package's name is the "type" value of the inner characteristic. An entry without one is
    // passed over, and the entries after it are still handled.
    if (package.name != u"characteristic" || !name || name->empty()) {
      if (result == kConfigOk) result = kConfigUnsupported;
      continue;
    }
    bool asked = false;
    for (const ConfigElement& parm : package.children) {
      const std::u16string* parm_name = parm.Attribute(u"name");
      const std::u16string* value = parm.Attribute(u"value");
      if (parm.name == u"parm" && parm_name && *parm_name == u"uninstall" && value &&
          *value == u"1") {
        // A parm other than uninstall="1" marks the result as unsupported but does not cancel a
        // request made beside it. A package without any parm is left alone and counts as
        // kConfigOk.
        asked = true;
      } else if (result == kConfigOk) {
        result = kConfigUnsupported;
      }
    }
    // Uninstall stands before the test of the result, so that a package is still tried after an
    // earlier one has failed.
    if (asked && !Uninstall(*name) && result == kConfigOk) result = kConfigFailed;
  }
  return result;
}

}  // namespace

// The pointer leads into this element's own list and is good only until that list changes or the
// element goes away.
const std::u16string* ConfigElement::Attribute(std::u16string_view attribute) const {
  for (const auto& [name, value] : attributes) {
    if (name == attribute) return &value;
  }
  return nullptr;
}

bool ParseConfigDocument(std::u16string_view text, ConfigElement* root) {
  ConfigElement parsed;
  Reader reader(text);
  // The tree is built in a local element, so a failed parse leaves the caller's root as it was.
  if (!reader.Document(&parsed)) return false;
  *root = std::move(parsed);
  return true;
}

std::u16string FindInstaller() {
  if (const char* named = std::getenv(kInstallerVariable); named && *named) {
    return Utf8ToUtf16(named);
  }
  os::RegHandle apps;
  if (os::RegOpenKey(os::RegHandle::LocalMachine(), kAppsKey, os::kKeyRead, &apps) != os::kRegOk) {
    return {};
  }
  char16_t path[1024];
  uint32_t type = 0, size = sizeof path;
  // The size goes in and comes back in bytes, hence the halving below. Closing zeros are then
  // stripped, as a stored string may include its terminator.
  if (os::RegQueryValue(apps, kInstallerValue, &type, path, &size) != os::kRegOk ||
      type != os::kRegSz || size < 2) {
    return {};
  }
  std::u16string installer(path, size / 2);
  while (!installer.empty() && installer.back() == 0) installer.pop_back();
  return installer;
}

int32_t ProcessConfigDocument(std::u16string_view document, uint32_t flags, std::u16string* answer) {
  if (answer) answer->clear();
  ConfigElement root;
  if (!ParseConfigDocument(document, &root) || root.name != u"wap-provisioningdoc") {
    return kConfigMalformed;
  }
  // Filled in before the flags are looked at, so a well-formed document comes back even when the
  // answer is kConfigUnsupported. Only a malformed one leaves the answer empty.
  if (answer) answer->assign(document);
  if (!(flags & kConfigProcess) || (flags & kConfigMetadata)) return kConfigUnsupported;
  int32_t result = kConfigOk;
  for (const ConfigElement& group : root.children) {
    const std::u16string* type = group.Attribute(u"type");
    // A group counts as unsupported unless the provider takes it. The comparison minds case, and a
    // document with no groups gives kConfigOk.
    int32_t r = kConfigUnsupported;
    if (group.name == u"characteristic" && type && *type == u"UnInstall") r = ProcessUninstall(group);
    if (result == kConfigOk) result = r;
  }
  return result;
}

}  // namespace qel::shell
