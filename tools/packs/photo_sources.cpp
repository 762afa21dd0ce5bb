#include "packs/photo_sources.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace qel::packs {

namespace fs = std::filesystem;

namespace {

// Text of nothing but white space comes back empty, because b then runs up to e. The casts are
// needed since std::isspace is undefined for negative char values, such as the bytes of UTF-8
// letters.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Binary mode keeps any "\r", so the parsers have to strip it themselves. *text is left alone when
// the file can't be opened.
bool ReadText(const fs::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  // An empty file puts nothing into s and sets its fail bit, which isn't looked at: the result is
  // empty text and success.
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// The keys of the [Desktop Entry] group of a .desktop file; translated
// variants (Name[de]) are left out.
std::vector<std::pair<std::string, std::string>> DesktopEntry(std::string_view text) {
  // Pairs stay in file order and repeated keys are kept; Value then returns the first.
  std::vector<std::pair<std::string, std::string>> keys;
  std::string group;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      group = line;
      continue;
    }
    // Only the first '=' separates, so a web address with '=' in it stays whole.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq));
    if (key.find('[') != std::string::npos) continue;
    // The key is moved away here, which is why the group check below looks at keys.back() and
    // takes the pair out again if it doesn't belong.
    keys.emplace_back(std::move(key), Trim(line.substr(eq + 1)));
    // The picture file is named in [Job]; everything else in [Desktop Entry].
    if (group != "[Desktop Entry]" && keys.back().first != "Image") keys.pop_back();
  }
  return keys;
}

// A missing key and an empty value both give an empty string, so callers test for empty only.
std::string Value(const std::vector<std::pair<std::string, std::string>>& keys, std::string_view key) {
  for (const auto& [k, v] : keys) {
    if (k == key) return v;
  }
  return {};
}

// A file name without folders, as the collection names its pictures.
bool IsPlainName(std::string_view name) {
  // With separators and the dot names refused, a name joined to a folder always stays directly
  // inside it.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\') return false;
  }
  return true;
}

bool IsPlainRelativePath(std::string_view path) {
  if (path.empty() || path[0] == '/') return false;
  size_t start = 0;
  // The <= is deliberate: for "a/" the second round starts at 2, the size, finds an empty last
  // part and refuses the path. For "a/b" start becomes 4 and the loop ends.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (!IsPlainName(path.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

bool FindJigsawPhoto(const PhotoPlaces& places, std::string_view name, Photo* out, std::string* why) {
  if (!IsPlainName(name)) {
    *why = "bad picture name \"" + std::string(name) + "\"";
    return false;
  }
  const fs::path desktop = places.JigsawCollection() / (std::string(name) + ".desktop");
  std::string text;
  if (!ReadText(desktop, &text)) {
    *why = desktop.string() + " is missing (package palapeli-data)";
    return false;
  }
  const auto keys = DesktopEntry(text);
  std::string image = Value(keys, "Image");
  // Without an Image key the picture is taken to have the same name as the .desktop file.
  if (image.empty()) image = std::string(name) + ".jpg";
  // Checked again because this name may come from the file and not from the reference.
  if (!IsPlainName(image)) {
    *why = desktop.string() + ": bad picture name " + image;
    return false;
  }
  Photo photo;
  photo.file = places.JigsawCollection() / image;
  photo.package = "palapeli-data";
  // Written without places.root, so it is the installed path even when the package lies unpacked
  // elsewhere.
  photo.path_in_package = "/usr/share/palapeli/collection/" + image;
  photo.title = Value(keys, "Name");
  const std::string author = Value(keys, "X-KDE-PluginInfo-Author");
  if (author.empty()) {
    *why = desktop.string() + " names no author";
    return false;
  }
  // The whole author field becomes one entry, even if it lists several people.
  photo.authors.push_back(author);
  photo.licence_text = Value(keys, "X-KDE-PluginInfo-License");
  if (!LicenceFromText(photo.licence_text, &photo.licence)) {
    *why = desktop.string() + ": licence \"" + photo.licence_text + "\" is not one we can name";
    return false;
  }
  photo.source_url = Value(keys, "X-KDE-PluginInfo-Website");
  if (!fs::is_regular_file(photo.file)) {
    *why = photo.file.string() + " is missing";
    return false;
  }
  *out = std::move(photo);
  return true;
}

bool FindWallpaper(const PhotoPlaces& places, std::string_view path, Photo* out, std::string* why) {
  if (!IsPlainRelativePath(path)) {
    *why = "bad wallpaper path \"" + std::string(path) + "\"";
    return false;
  }
  std::string text;
  if (!ReadText(places.WallpaperCopyright(), &text)) {
    *why = places.WallpaperCopyright().string() + " is missing (package mate-backgrounds)";
    return false;
  }
  const auto paragraphs = ParseCopyrightFile(text);
  // p points into paragraphs, which therefore has to live until the last use of p below.
  const CopyrightParagraph* p = CopyrightFor(paragraphs, path);
  if (p == nullptr || p->copyright.empty()) {
    *why = "the copyright file says nothing about " + std::string(path);
    return false;
  }
  Photo photo;
  photo.file = places.WallpaperFolder() / std::string(path);
  photo.package = "mate-backgrounds";
  photo.path_in_package = "/usr/share/backgrounds/mate/" + std::string(path);
  photo.copyright = p->copyright;
  for (const std::string& line : p->copyright) {
    // A line with only years, such as "2011-2012", leaves no name and is passed over; the photo is
    // refused only if no line names anybody.
    std::string name = NameFromCopyrightLine(line);
    if (!name.empty()) photo.authors.push_back(std::move(name));
  }
  if (photo.authors.empty()) {
    *why = "the copyright file names nobody for " + std::string(path);
    return false;
  }
  photo.licence_text = p->license;
  if (!LicenceFromText(p->license, &photo.licence)) {
    *why = std::string(path) + ": licence \"" + p->license + "\" is not one we can name";
    return false;
  }
  if (!fs::is_regular_file(photo.file)) {
    *why = photo.file.string() + " is missing";
    return false;
  }
  *out = std::move(photo);
  return true;
}

}  // namespace

// These keys are also section names in credits.txt, so a new licence needs a section there too.
const char* LicenceKey(Licence licence) {
  switch (licence) {
    case Licence::kPublicDomain: return "public-domain";
    case Licence::kGfdl: return "gfdl";
    case Licence::kGpl2Plus: return "gpl-2+";
    case Licence::kCcBySa4: return "cc-by-sa-4.0";
  }
  return "";
}

// The whole text must match one of the known spellings, apart from case and outer spaces. Anything
// else returns false with *licence unchanged, and the finders then refuse the photo.
bool LicenceFromText(std::string_view text, Licence* licence) {
  const std::string t = Lower(Trim(text));
  if (t == "public domain" || t == "public-domain" || t == "pd") {
    *licence = Licence::kPublicDomain;
  } else if (t == "fdl" || t == "gfdl" || t == "gnu-fdl" || t == "gnu fdl" || t == "gfdl-1.2+" ||
             t == "gfdl-1.2") {
    *licence = Licence::kGfdl;
  } else if (t == "gpl-2+" || t == "gpl-2.0+" || t == "gpl-2.0-or-later") {
    *licence = Licence::kGpl2Plus;
  } else if (t == "cc-by-sa-4.0" || t == "cc-by-sa-4.0+") {
    *licence = Licence::kCcBySa4;
  } else {
    return false;
  }
  return true;
}

// The parts after root must not begin with a slash: joining an absolute path with operator/ would
// throw root away.
fs::path PhotoPlaces::JigsawCollection() const { return root / "usr/share/palapeli/collection"; }
fs::path PhotoPlaces::WallpaperFolder() const { return root / "usr/share/backgrounds/mate"; }
fs::path PhotoPlaces::WallpaperCopyright() const { return root / "usr/share/doc/mate-backgrounds/copyright"; }

bool FindPhoto(const PhotoPlaces& places, std::string_view reference, Photo* out, std::string* why) {
  const size_t colon = reference.find(':');
  if (colon == std::string_view::npos) {
    *why = "a photo is palapeli:<name> or mate:<path>, not \"" + std::string(reference) + "\"";
    return false;
  }
  // The split is at the first colon; later ones belong to the name.
  const std::string_view kind = reference.substr(0, colon);
  const std::string_view name = reference.substr(colon + 1);
  if (kind == "palapeli") return FindJigsawPhoto(places, name, out, why);
  if (kind == "mate") return FindWallpaper(places, name, out, why);
  *why = "unknown photo source \"" + std::string(kind) + "\"";
  return false;
}

std::vector<CopyrightParagraph> ParseCopyrightFile(std::string_view text) {
  std::vector<CopyrightParagraph> paragraphs;
  CopyrightParagraph current;
  bool in_paragraph = false;
  std::string field;  // the field that continuation lines belong to
  auto finish = [&] {
    // A paragraph without Files, such as the header or a licence text on its own, is dropped here.
    if (in_paragraph && !current.files.empty()) paragraphs.push_back(current);
    current = CopyrightParagraph{};
    in_paragraph = false;
    field.clear();
  };
  std::istringstream in{std::string(text)};
  std::string raw;
  while (std::getline(in, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (Trim(raw).empty()) {
      finish();
      continue;
    }
    in_paragraph = true;
    const bool continuation = raw[0] == ' ' || raw[0] == '\t';
    std::string value;
    if (continuation) {
      value = Trim(raw);
      // A lone "." stands for an empty line in this format and carries no value.
      if (value == ".") value.clear();
    } else {
      const size_t colon = raw.find(':');
      if (colon == std::string::npos) continue;
      field = Lower(Trim(raw.substr(0, colon)));
      value = Trim(raw.substr(colon + 1));
      // Only the short name on the License line is kept. The licence text in the continuation
      // lines matches neither branch below and is skipped.
      if (field == "license") current.license = value;
    }
    if (value.empty()) continue;
    if (field == "files") {
      // Patterns are separated by white space and may run on over continuation lines.
      std::istringstream words(value);
      std::string w;
      while (words >> w) current.files.push_back(w);
    } else if (field == "copyright") {
      current.copyright.push_back(value);
    }
  }
  // The last paragraph may end with the file, without an empty line after it.
  finish();
  return paragraphs;
}

bool MatchesPattern(std::string_view pattern, std::string_view path) {
  // Iterative glob with '*' (and '?' for one character).
  size_t p = 0, s = 0, star = std::string_view::npos, mark = 0;
  // With "*.jpg" and "a.b.jpg", the '.' first matches at 1, then 'j' fails against 'b'. The star
  // takes in more characters until '.' is tried at 3, and the rest fits. A '*' also matches '/',
  // so it reaches into subfolders.
  while (s < path.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == path[s])) {
      ++p;
      ++s;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first matches nothing; star and mark record where to come back to.
      star = p++;
      mark = s;
    } else if (star != std::string_view::npos) {
      // Let the latest star take one more character and try again from there. Earlier stars never
      // need another try.
      p = star + 1;
      s = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Once the path is used up, only stars may be left in the pattern.
  return p == pattern.size();
}

const CopyrightParagraph* CopyrightFor(const std::vector<CopyrightParagraph>& paragraphs, std::string_view path) {
  const CopyrightParagraph* found = nullptr;
  for (const CopyrightParagraph& p : paragraphs) {
    for (const std::string& pattern : p.files) {
      if (MatchesPattern(pattern, path)) {
        found = &p;
        break;
      }
    }
  }
  return found;
}

std::string NameFromCopyrightLine(std::string_view line) {
  std::string s = Trim(line);
  // Cut the address and anything after it.
  const size_t lt = s.find('<');
  if (lt != std::string::npos) s = Trim(s.substr(0, lt));
  // Drop a leading "Copyright", "(C)" or "©" and the years with their comma.
  for (const char* word : {"Copyright", "copyright", "(C)", "(c)", "\xC2\xA9"}) {
    const std::string w(word);
    if (s.rfind(w, 0) == 0) s = Trim(s.substr(w.size()));
  }
  size_t i = 0;
  while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == ',' ||
                          s[i] == ' ')) {
    ++i;
  }
  s = Trim(s.substr(i));
  // Quotation marks around a nickname.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

}  // namespace qel::packs
