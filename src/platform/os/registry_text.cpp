/*
 * Turns a registry tree into line-based text and back. Serialize walks each root depth first,
 * writing a key line with the full path, then that key's values, then its subkeys. Parse checks
 * the header and hands the later lines to ParseLine, which reads them with LineParser and stores
 * the result through WalkCreate and PutValue. The state carried from line to line is the current
 * key, so a value line gets its meaning from the key line above it. Damage costs single lines,
 * except in the header, where it ends the reading.
 */
#include "platform/os/registry_text.h"

#include "base/endian.h"
#include "base/utf.h"
#include "platform/os/registry.h"

namespace qel::os::regtext {
namespace {

constexpr char kHeader[] = "QelPuzzle registry 1";

}  // namespace

// Works from a list on the heap instead of the call stack. Each popped key hands its children to
// the list first, so when it is destroyed at the end of the round its own destructor finds nothing
// left to do.
Key::~Key() {
  std::vector<std::unique_ptr<Key>> pending = std::move(subkeys);
  while (!pending.empty()) {
    std::unique_ptr<Key> key = std::move(pending.back());
    pending.pop_back();
    for (auto& sub : key->subkeys) pending.push_back(std::move(sub));
    key->subkeys.clear();  // only empty slots: the key goes without recursing
  }
}

Key* Key::FindSubkey(std::u16string_view n) const {
  for (const auto& k : subkeys) {
    if (EqualsAsciiNoCase(k->name, n)) return k.get();
  }
  return nullptr;
}

// The result points into the `values` vector, so adding a value to this key can leave it dangling.
// Subkeys are held by unique_ptr, so a Key* stays good while `subkeys` grows.
Value* Key::FindValue(std::u16string_view n) {
  for (auto& v : values) {
    if (EqualsAsciiNoCase(v.name, n)) return &v;
  }
  return nullptr;
}

// The roots stay in place and pointers to them remain good; pointers to their values and to keys
// below them dangle afterwards.
void Tree::Clear() {
  for (Key& r : roots) {
    r.values.clear();
    r.subkeys.clear();
  }
}

// On failure `parts` still holds what was split off before the offending part, so the result has
// to be checked before `parts` is used.
bool SplitPath(std::u16string_view path, std::vector<std::u16string>* parts, size_t max_parts) {
  parts->clear();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) {
      if (end - start > kMaxKeyNameLength || parts->size() >= max_parts) return false;
      parts->emplace_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return true;
}

std::u16string JoinPath(const std::vector<std::u16string>& parts) {
  std::u16string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += u'\\';
    out += p;
  }
  return out;
}

// Empty `parts` give `from` itself. A miss on the last part leaves the loop with `from` null, and
// that is returned.
Key* Walk(Key* from, const std::vector<std::u16string>& parts) {
  for (const auto& p : parts) {
    if (!from) return nullptr;
    from = from->FindSubkey(p);
  }
  return from;
}

// `from` must not be null. Keys that exist keep their spelling: with Software present, the path
// SOFTWARE\Qel adds just Qel below it.
Key* WalkCreate(Key* from, const std::vector<std::u16string>& parts, bool* created) {
  *created = false;
  for (const auto& p : parts) {
    Key* next = from->FindSubkey(p);
    if (!next) {
      auto k = std::make_unique<Key>();
      k->name = p;
      // Taken before the move, which empties `k`; the key itself stays where it is on the heap.
      next = k.get();
      from->subkeys.push_back(std::move(k));
      *created = true;
    }
    from = next;
  }
  return from;
}

// Replacing also keeps the spelling of the stored name, as the lookup ignores ASCII case and
// `name` is used for new values alone.
void PutValue(Key* key, std::u16string_view name, uint32_t type, std::vector<uint8_t> data) {
  if (Value* v = key->FindValue(name)) {
    v->type = type;
    v->data = std::move(data);
    return;
  }
  Value v;
  v.name = std::u16string(name);
  v.type = type;
  v.data = std::move(data);
  key->values.push_back(std::move(v));
}

std::vector<uint8_t> StringBytes(std::u16string_view text) {
  // Zero-filled with one unit more than the text, so the loop leaves the terminating NUL in place:
  // "A" becomes 41 00 00 00, an empty text 00 00.
  std::vector<uint8_t> bytes((text.size() + 1) * 2, 0);
  for (size_t i = 0; i < text.size(); ++i) StoreLE16(&bytes[i * 2], text[i]);
  return bytes;
}

std::vector<uint8_t> DwordBytes(uint32_t value) {
  std::vector<uint8_t> bytes(4);
  StoreLE32(bytes.data(), value);
  return bytes;
}

// ---- Text form ----------------------------------------------------------

namespace {

// Characters that need no escape gather in `plain` and are converted in runs. Each escape must be
// preceded by a flush, or it would overtake the text in front of it.
void AppendQuoted(std::string& out, std::u16string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  std::u16string plain;
  auto flush = [&] {
    out += Utf16ToUtf8(plain);
    plain.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      plain += c;
      plain += text[++i];
      continue;
    }
    const char* escape = nullptr;
    switch (c) {
      case u'\\': escape = "\\\\"; break;
      case u'"': escape = "\\\""; break;
      case u'\n': escape = "\\n"; break;
      case u'\r': escape = "\\r"; break;
      case u'\t': escape = "\\t"; break;
      default: break;
    }
    if (escape) {
      flush();
      out += escape;
    } else if (c < 0x20 || c == 0x7F || high || low) {
      flush();
      out += "\\u";
      // Four digits, highest first: 0x1F comes out as 001f.
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
    } else {
      plain += c;
    }
  }
  flush();
  out += '"';
}

// Well-formed REG_SZ data: whole units, one terminating NUL and no other.
bool IsPlainString(const std::vector<uint8_t>& data, std::u16string* text) {
  // Strings refused here are written as hex, which keeps odd lengths, a missing NUL and embedded
  // NULs byte for byte. 41 00 00 00 passes as "A"; 41 00 fails because its last unit is not NUL.
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  const size_t units = data.size() / 2;
  if (LoadLE16(&data[(units - 1) * 2]) != 0) return false;
  text->clear();
  for (size_t i = 0; i + 1 < units; ++i) {
    const char16_t c = LoadLE16(&data[i * 2]);
    if (c == 0) return false;
    *text += c;
  }
  return true;
}

void WriteKey(std::string& out, const Key& key, const std::u16string& path, bool is_root) {
  // A root without values needs no line, because both roots exist before reading starts. Other
  // keys get one even when empty, or a key without values and subkeys would be lost.
  if (!is_root || !key.values.empty()) {
    out += "key ";
    AppendQuoted(out, path);
    out += '\n';
  }
  for (const Value& v : key.values) {
    out += "value ";
    AppendQuoted(out, v.name);
    std::u16string text;
    if (v.type == kRegSz && IsPlainString(v.data, &text)) {
      out += " sz ";
      AppendQuoted(out, text);
    } else if (v.type == kRegDword && v.data.size() == 4) {
      out += " dword " + std::to_string(LoadLE32(v.data.data()));
    } else {
      static const char kHex[] = "0123456789abcdef";
      // Takes the other types and also REG_SZ or REG_DWORD data of irregular shape, so the type
      // number has to be written along with the bytes.
      out += " hex " + std::to_string(v.type) + " \"";
      for (uint8_t b : v.data) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      out += '"';
    }
    out += '\n';
  }
  for (const auto& sub : key.subkeys) WriteKey(out, *sub, path + u'\\' + sub->name, false);
}

}  // namespace

std::string Serialize(const Tree& tree) {
  std::string out = std::string(kHeader) + "\n";
  for (int r = 0; r < 2; ++r) WriteKey(out, tree.roots[r], kRootNames[r], true);
  return out;
}

namespace {

// A cursor over one line of the file.
class LineParser {
 public:
  explicit LineParser(std::string_view line) : s_(line) {}

  bool Word(std::string* out) {
    SkipBlanks();
    const size_t start = i_;
    while (i_ < s_.size() && s_[i_] != ' ') ++i_;
    if (i_ == start) return false;
    *out = std::string(s_.substr(start, i_ - start));
    return true;
  }

  bool Number(uint32_t* out) {
    std::string word;
    // Ten digits are enough for 4294967295, and the limit keeps `v` far from overflowing its 64
    // bits before the range check.
    if (!Word(&word) || word.size() > 10) return false;
    uint64_t v = 0;
    for (char c : word) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    *out = static_cast<uint32_t>(v);
    return true;
  }

  bool Quoted(std::u16string* out) {
    SkipBlanks();
    if (i_ >= s_.size() || s_[i_] != '"') return false;
    ++i_;
    out->clear();
    std::string plain;
    auto flush = [&]() -> bool {
      const std::u16string wide = Utf8ToUtf16(plain);
      if (Utf16ToUtf8(wide) != plain) return false;  // not clean UTF-8
      *out += wide;
      plain.clear();
      return true;
    };
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '"') return flush();
      if (c != '\\') {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and
        // non-ASCII text would be refused.
        if (static_cast<unsigned char>(c) < 0x20) return false;
        plain += c;
        continue;
      }
      // The text before the escape has to reach `out` first. The second test refuses a backslash
      // that ends the line.
      if (!flush() || i_ >= s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '\\': *out += u'\\'; break;
        case '"': *out += u'"'; break;
        case 'n': *out += u'\n'; break;
        case 'r': *out += u'\r'; break;
        case 't': *out += u'\t'; break;
        case 'u': {
          if (i_ + 4 > s_.size()) return false;
          uint32_t v = 0;
          for (int k = 0; k < 4; ++k) {
            const int d = HexDigit(s_[i_++]);
            if (d < 0) return false;
            v = v * 16 + static_cast<uint32_t>(d);
          }
          *out += static_cast<char16_t>(v);
          break;
        }
        default: return false;
      }
    }
    return false;  // no closing quote
  }

  bool AtEnd() {
    SkipBlanks();
    return i_ == s_.size();
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

 private:
  void SkipBlanks() {
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
  }
  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

namespace {

// One line after the header. False when it is damaged; `current` is the key
// the values that follow go to (null after a damaged key line).
bool ParseLine(std::string_view line, Tree* tree, Key** current) {
  LineParser p(line);
  std::string word;
  if (!p.Word(&word)) return false;
  if (word == "key") {
    *current = nullptr;
    std::u16string path;
    if (!p.Quoted(&path) || !p.AtEnd()) return false;
    std::vector<std::u16string> parts;
    // The root's name comes first, then at most kMaxKeyDepth levels.
    if (!SplitPath(path, &parts, kMaxKeyDepth + 1) || parts.empty()) return false;
    int root = -1;
    for (int r = 0; r < 2; ++r) {
      // Root names must match exactly, unlike the keys below them, which WalkCreate finds without
      // regard to ASCII case.
      if (parts[0] == kRootNames[r]) root = r;
    }
    if (root < 0) return false;
    // A line that names just the root leaves `parts` empty, and WalkCreate then returns the root
    // itself.
    parts.erase(parts.begin());
    bool created = false;
    *current = WalkCreate(&tree->roots[root], parts, &created);
    return true;
  }
  // Refuses values before the first key line too. `*current` is left alone, so one damaged value
  // line does not cost the values after it.
  if (word != "value" || !*current) return false;
  std::u16string name;
  std::string kind;
  if (!p.Quoted(&name) || name.size() > kMaxValueNameLength || !p.Word(&kind)) return false;
  if (kind == "sz") {
    std::u16string content;
    if (!p.Quoted(&content) || !p.AtEnd()) return false;
    PutValue(*current, name, kRegSz, StringBytes(content));
    return true;
  }
  if (kind == "dword") {
    uint32_t v = 0;
    if (!p.Number(&v) || !p.AtEnd()) return false;
    PutValue(*current, name, kRegDword, DwordBytes(v));
    return true;
  }
  if (kind != "hex") return false;
  uint32_t type = 0;
  std::u16string digits;
  // The whole line is checked before PutValue runs, so a damaged one leaves the tree as it was.
  if (!p.Number(&type) || !p.Quoted(&digits) || !p.AtEnd() || digits.size() % 2 != 0) return false;
  std::vector<uint8_t> bytes(digits.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The range test must precede the cast to char: U+0130 could otherwise shrink to 0x30 and pass
    // as '0'.
    const int hi = digits[2 * i] < 128 ? LineParser::HexDigit(static_cast<char>(digits[2 * i])) : -1;
    const int lo = digits[2 * i + 1] < 128 ? LineParser::HexDigit(static_cast<char>(digits[2 * i + 1])) : -1;
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  PutValue(*current, name, type, std::move(bytes));
  return true;
}

}  // namespace

bool Parse(std::string_view text, Tree* tree, std::vector<size_t>* bad_lines) {
  tree->Clear();
  bad_lines->clear();
  size_t line_no = 0;
  size_t pos = 0;
  Key* current = nullptr;
  bool header_seen = false;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    // Without a final newline `end` is text.size(), so `pos` lands one past it and the loop stops
    // after this line.
    pos = end + 1;
    ++line_no;
    if (!header_seen) {
      // Compared whole, so even a trailing space fails. The tree was cleared above and nothing has
      // been added yet.
      if (line != kHeader) {
        bad_lines->push_back(line_no);
        return false;
      }
      header_seen = true;
      continue;
    }
    // Blank lines are no damage, but they have been counted, which keeps the numbers in
    // `bad_lines` true to the text.
    if (line.empty()) continue;
    if (!ParseLine(line, tree, &current)) bad_lines->push_back(line_no);
  }
  return true;
}

}  // namespace qel::os::regtext
