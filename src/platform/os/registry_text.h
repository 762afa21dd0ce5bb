// The text form of the registry file (internal to the device services).
//
// UTF-8 text, one record a line:
//
//   QelPuzzle registry 1
//   key "HKEY_LOCAL_MACHINE\Software\Qel Software"
//   value "ReinstallQelPuzzle" dword 1
//   value "Name" sz "AD716"
//   value "Blob" hex 3 "0a0b0c"
//
// Keys come in tree order (a parent before its subkeys, siblings in creation
// order), each followed by its values in creation order. Texts are quoted;
// inside them '\\', '\"', '\n', '\r', '\t' and '\uXXXX' (other control units
// and unpaired surrogates) are escaped, everything else is plain UTF-8.

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qel::os::regtext {

// The device registry's own limits: a key's name is at most 255 characters,
// a value's name at most 16383, and keys nest at most 512 levels below a root.
inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxValueNameLength = 16383;
inline constexpr size_t kMaxKeyDepth = 512;
inline constexpr const char16_t* kRootNames[2] = {u"HKEY_LOCAL_MACHINE", u"HKEY_CURRENT_USER"};

struct Value {
  std::u16string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct Key {
  Key() = default;
  // Takes the subtree apart level by level: a deep tree must not recurse.
  ~Key();
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  std::u16string name;
  std::vector<Value> values;
  std::vector<std::unique_ptr<Key>> subkeys;

  // Lookups compare without regard to ASCII case.
  Key* FindSubkey(std::u16string_view n) const;
  Value* FindValue(std::u16string_view n);
};

// The two roots, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
struct Tree {
  Key roots[2];
  void Clear();
};

// Splits a key path at '\', dropping empty parts. False for a part longer than
// kMaxKeyNameLength or for more than `max_parts` parts.
bool SplitPath(std::u16string_view path, std::vector<std::u16string>* parts,
               size_t max_parts = kMaxKeyDepth);
std::u16string JoinPath(const std::vector<std::u16string>& parts);

// The key at `parts` below `from`, or null.
Key* Walk(Key* from, const std::vector<std::u16string>& parts);
// The same, creating what is missing; `created` tells whether anything was.
Key* WalkCreate(Key* from, const std::vector<std::u16string>& parts, bool* created);
// Creates or replaces a value (a replaced value keeps its place).
void PutValue(Key* key, std::u16string_view name, uint32_t type, std::vector<uint8_t> data);

std::vector<uint8_t> StringBytes(std::u16string_view text);  // with the NUL
std::vector<uint8_t> DwordBytes(uint32_t value);

// The file's text for a tree.
std::string Serialize(const Tree& tree);
// Reads the file's text into `tree`. A damaged line is skipped and its 1-based
// number added to `bad_lines`; the rest is kept. The values below a damaged
// key line have no key to go to and are skipped with it (each counted as a
// damaged line too). A key nested deeper than kMaxKeyDepth is damage. False,
// with an empty tree, when the text is no registry file at all (its first line
// is not the header); an empty text is an empty registry.
bool Parse(std::string_view text, Tree* tree, std::vector<size_t>* bad_lines);

}  // namespace qel::os::regtext
