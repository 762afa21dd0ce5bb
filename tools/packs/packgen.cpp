/*
 * Builds the files of every picture pack, the help and language files and the credits from the
 * assets folder, and hands them to the caller's sinks. BuildPackFiles loads and checks the texts
 * and definitions, cuts the masks and prepares the pictures in parallel, then encodes and delivers
 * the files pack by pack on the calling thread. Prepared and MaskJob point into the loaded packs,
 * so that vector must stay unchanged once they exist. The help and CREDITS come last, because
 * their wording depends on which photographs were really used. Most files are checked or read back
 * before they reach a sink.
 */
#include "packs/packgen.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "assetgen/image_files.h"
#include "base/utf.h"
#include "packs/imaging.h"
#include "packs/pack_definition.h"
#include "packs/procedural.h"
#include "packs/text_files.h"
#include "packs/validators.h"
#include "pieces/cutter.h"
#include "pieces/file_output.h"
#include "pieces/mask_checks.h"
#include "pieces/mask_file.h"
#include "storage/pack_archive.h"
#include "zip/zip_writer.h"

namespace qel::packs {

namespace fs = std::filesystem;
using assetgen::RgbImage;
using assetgen::ScreenSize;

namespace {

constexpr int kPictureQuality = 88;    // photographs and computed pictures, half chroma
constexpr int kThumbnailQuality = 90;  // small: full chroma keeps them crisp
constexpr int kCoverSize = 400;        // the carousel zooms its item up to 400 px at most
constexpr double kSharpen = 0.35;      // after a reduction of more than 1.5

// The order of the help topics; every language gives them all. The first
// opens from the main menu's Help, "20" after the first finished picture,
// "40" (About) must be last.
const std::vector<std::u16string> kHelpTopics = {u"10", u"20", u"30", u"31", u"32", u"40"};

bool ReadFile(const fs::path& path, std::string* text, std::string* error) {
  // Binary mode keeps line ends as they are on disk; LanguageFileBytes deals with CR LF itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path.string() + " cannot be read";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

bool ReadSections(const fs::path& path, std::vector<SourceSection>* sections, std::string* error) {
  std::string text;
  if (!ReadFile(path, &text, error)) return false;
  if (!ParseSections(text, sections, error)) {
    *error = path.string() + ": " + *error;
    return false;
  }
  return true;
}

// Runs fn(0) .. fn(n - 1) on up to `threads` threads; the first failure's
// message wins.
bool ParallelFor(size_t n, int threads, const std::function<bool(size_t, std::string*)>& fn, std::string* error) {
  std::atomic<size_t> next{0};
  std::mutex lock;
  bool ok = true;
  auto worker = [&] {
    for (;;) {
      const size_t i = next++;
      if (i >= n) return;
      std::string why;
      if (!fn(i, &why)) {
        std::lock_guard<std::mutex> guard(lock);
        if (ok) *error = why;
        ok = false;
      }
    }
  };
  // At least one worker and no more than there are items: 5 items on 8 threads give 5 workers, and
  // a thread count of 0 or less counts as 1. With no items the single worker returns at once and
  // the result is true.
  const int count = static_cast<int>(std::clamp<size_t>(n, 1, static_cast<size_t>(std::max(1, threads))));
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread is a worker too; 5 workers need only 4 new threads.
  for (int t = 1; t < count; ++t) pool.emplace_back(worker);
  worker();
  // After the joins no other thread touches ok or *error, so ok can be read without the lock.
  for (auto& t : pool) t.join();
  return ok;
}

// ---------------------------------------------------------------- languages

struct Language {
  std::string code;
  std::vector<SourceSection> credits;
  std::vector<SourceSection> help;
  std::string language_file;
};

// Every folder under texts must be a language and must hold all three files, so a half-finished
// translation stops the build. The result has English first and the others in alphabetical order.
bool LoadLanguages(const fs::path& texts, std::vector<Language>* out, std::string* error) {
  std::vector<std::string> codes;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(texts, ec)) {
    if (!entry.is_directory()) continue;
    const std::string code = entry.path().filename().string();
    if (code.size() != 2 || !std::islower(static_cast<unsigned char>(code[0])) ||
        !std::islower(static_cast<unsigned char>(code[1]))) {
      *error = entry.path().string() + ": a language folder is named by its two-letter code";
      return false;
    }
    codes.push_back(code);
  }
  // A folder that cannot be opened gives an end iterator and sets ec, so the loop above does not
  // run and the cause is reported here.
  if (ec) {
    *error = texts.string() + ": " + ec.message();
    return false;
  }
  // Directory order is unspecified; sorting makes the order of languages the same on every run.
  std::sort(codes.begin(), codes.end());
  const auto en = std::find(codes.begin(), codes.end(), "en");
  if (en == codes.end()) {
    *error = texts.string() + ": no English texts (en/)";
    return false;
  }
  // Moves "en" to the front and keeps the order of the rest: de, en, fr becomes en, de, fr.
  std::rotate(codes.begin(), en, en + 1);
  for (const std::string& code : codes) {
    Language l;
    l.code = code;
    const fs::path folder = texts / code;
    if (!ReadSections(folder / "credits.txt", &l.credits, error) || !ReadSections(folder / "help.txt", &l.help, error) ||
        !ReadFile(folder / "QelPuzzle.txt", &l.language_file, error)) {
      return false;
    }
    out->push_back(std::move(l));
  }
  return true;
}

// A one-paragraph string of a language's credits.txt.
bool CreditText(const Language& l, const std::string& key, std::string* text, std::string* error) {
  const SourceSection* s = FindSection(l.credits, key);
  if (s == nullptr) {
    *error = "texts/" + l.code + "/credits.txt has no [" + key + "]";
    return false;
  }
  *text = JoinProse(s->lines);
  if (text->empty()) {
    *error = "texts/" + l.code + "/credits.txt: [" + key + "] is empty";
    return false;
  }
  return true;
}

// The game's format: one key|value a line, CR LF; comments and empty lines dropped.
std::vector<uint8_t> LanguageFileBytes(const std::string& source) {
  std::string out;
  std::istringstream in(source);
  std::string line;
  while (std::getline(in, line)) {
    // std::getline removes only the line feed. Without this step a source with CR LF ends would
    // come out with two carriage returns a line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    out += line;
    out += "\r\n";
  }
  return std::vector<uint8_t>(out.begin(), out.end());
}

// ---------------------------------------------------------------- packs

struct PackSource {
  PackDefinition def;
  std::map<std::string, std::vector<SourceSection>> texts;  // by language code
};

// Reads every .pack file together with its description file in each language, found at
// <id>/<code>.txt beside it. Ids must be unique, because they name those folders and stand in the
// index; two packs may not write the same .pak file.
bool LoadPacks(const fs::path& folder, const std::vector<Language>& languages, std::vector<PackSource>* out,
               std::string* error) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".pack") files.push_back(entry.path());
  }
  if (ec) {
    *error = folder.string() + ": " + ec.message();
    return false;
  }
  std::sort(files.begin(), files.end());
  int builtin = 0;
  std::set<std::string> ids, paks;
  for (const fs::path& file : files) {
    std::string text;
    if (!ReadFile(file, &text, error)) return false;
    PackSource pack;
    if (!ParsePackDefinition(text, &pack.def, error)) {
      *error = file.string() + ": " + *error;
      return false;
    }
    if (!ids.insert(pack.def.id).second) {
      *error = file.string() + ": the id " + pack.def.id + " is taken";
      return false;
    }
    if (pack.def.builtin) ++builtin;
    if (!pack.def.builtin && !paks.insert(pack.def.pak_file).second) {
      *error = file.string() + ": " + pack.def.pak_file + " is written by another pack";
      return false;
    }
    for (const Language& l : languages) {
      if (!ReadSections(folder / pack.def.id / (l.code + ".txt"), &pack.texts[l.code], error)) return false;
    }
    out->push_back(std::move(pack));
  }
  if (builtin != 1) {
    *error = folder.string() + ": exactly one pack must be built in, not " + std::to_string(builtin);
    return false;
  }
  // The built-in pack first: it is the one the game loads first.
  std::stable_partition(out->begin(), out->end(), [](const PackSource& p) { return p.def.builtin; });
  // The partition is stable, so the packs after the built-in one stay sorted by file name.
  return true;
}

// The thumbnail box of the picture grid: the frame's inner size.
int ThumbnailBox(ScreenSize screen) {
  // The frame's line is taken off on both sides of the shorter edge: a frame of 80 by 76 with a
  // line of 3 leaves a box of 70.
  const assetgen::Layout l = assetgen::MakeLayout(screen);
  return std::min(l.sim_fr_size.x, l.sim_fr_size.y) - 2 * l.sim_fr_weight;
}

// The boxes of the three kinds of thumbnails, checked against every screen:
// the class archives' thumbnails must fit every screen of their class that
// has none of its own.
struct Boxes {
  int normal = 0, wide = 0, square = 0;
};

// Takes one screen as the model for each kind of archive and then compares every screen in
// kScreens with the box its archive provides. A layout change that gives one screen a different
// frame therefore fails here, before any picture is made.
bool ThumbnailBoxes(Boxes* boxes, std::string* error) {
  boxes->normal = ThumbnailBox({240, 320});
  boxes->wide = ThumbnailBox({480, 640});
  boxes->square = ThumbnailBox({320, 320});
  for (ScreenSize s : assetgen::kScreens) {
    const int box = ThumbnailBox(s);
    const int expected = s == ScreenSize{320, 320} ? boxes->square
                         : assetgen::ClassOf(s) == assetgen::SizeClass::kWide ? boxes->wide
                                                                              : boxes->normal;
    if (box != expected || box <= 0) {
      *error = "the picture grid of " + assetgen::ScreenName(s) + " wants " + std::to_string(box) +
               "-pixel thumbnails, its archive has " + std::to_string(expected);
      return false;
    }
  }
  return true;
}

// One picture, made ready in every size it ships in.
struct Prepared {
  const PackDefinition* pack = nullptr;
  const PictureDefinition* def = nullptr;
  bool photo_used = false;
  Photo photo;
  RgbImage normal;             // the mask size
  RgbImage wide;               // twice the mask size; built-in pack only
  std::map<int, RgbImage> thumbnails;  // by box
  CaptionColours colours;
  std::string missing;         // why a wanted photo was not used
};

RgbImage Scaled(const RgbImage& source, int width, int height) {
  RgbImage image = ResizeArea(source, width, height);
  // Only the widths are compared, since callers keep the proportions. 640 to 320 is sharpened
  // because 640 exceeds 480; 480 to 320 is exactly 1.5 and is not.
  if (source.width > width * 1.5) Sharpen(image, kSharpen);
  return image;
}

// Chooses the source of one picture, photograph or computed, and derives every shipped size from
// it. A photograph that is not found, does not decode, is not in colour or is too small is no
// error: the reason goes to p->missing and the computed picture takes its place. It runs on
// several threads at once and writes only to its own Prepared and messages.
bool PreparePicture(const PhotoPlaces& places, const Boxes& boxes, Prepared* p, std::string* error) {
  const PictureDefinition& s = *p->def;
  const int w = s.mask.width, h = s.mask.height;
  const bool builtin = p->pack->builtin;
  // These must be the boxes that BuildPackFiles asks for later with thumbnails.at(), which throws
  // for a box that was not made.
  std::vector<int> wanted = builtin ? std::vector<int>{boxes.normal, boxes.wide, boxes.square} : std::vector<int>{boxes.wide};
  RgbImage source;  // what the smaller sizes are taken from
  if (!s.photo.empty()) {
    std::string why;
    if (FindPhoto(places, s.photo, &p->photo, &why)) {
      std::ifstream in(p->photo.file, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      RgbImage decoded;
      int components = 0;
      if (!assetgen::DecodeJpeg(bytes, &decoded, &components) || components != 3) {
        why = p->photo.file.string() + " does not decode as a colour JPEG";
      } else if (decoded.width < w || decoded.height < h) {
        why = p->photo.file.string() + " is smaller than its mask";
      } else {
        // The crop already has the mask's proportions, so the later resizing does not distort it.
        // At 1024x681 with a 360x240 mask and a centred focus, columns 2 to 1023 remain at full
        // height.
        source = decoded.Crop(CropForAspect(decoded.width, decoded.height, w, h, s.focus_x, s.focus_y));
        p->photo_used = true;
      }
    }
    if (!p->photo_used) p->missing = why;
  }
  if (!p->photo_used) {
    // The built-in pack's are drawn at twice the mask size, four samples a
    // pixel, and averaged down to the mask size; a pack of its own ships the
    // mask size only, drawn at nine samples a pixel.
    source = builtin ? RenderPicture(s.computed, 2 * w, 2 * h, 2, 1) : RenderPicture(s.computed, w, h, 3, 1);
  }
  // A computed picture is already at twice the mask size and is copied unchanged; a photograph is
  // resized unless its crop happens to match.
  if (builtin) p->wide = source.width == 2 * w && source.height == 2 * h ? source : Scaled(source, 2 * w, 2 * h);
  p->normal = Scaled(source, w, h);
  for (int box : wanted) {
    // Two kinds of screen may want the same box, and one thumbnail then serves both.
    if (p->thumbnails.count(box)) continue;
    const Size t = ThumbnailSize(w, h, box);
    // Taken from the source and not from p->normal, so each thumbnail is resampled only once from
    // the best pixels at hand.
    p->thumbnails[box] = Scaled(source, t.width, t.height);
  }
  p->colours = ChooseCaptionColours(p->normal);
  if (p->normal.width != w || p->normal.height != h) {
    *error = "picture " + s.number + " came out " + std::to_string(p->normal.width) + "x" + std::to_string(p->normal.height);
    return false;
  }
  return true;
}

// Masking to 24 bits keeps the text at six digits, which with the terminator fits the buffer.
// Leading zeros are kept: 0x00C8FF gives 00C8FF.
std::string Hex6(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", rgb & 0xFFFFFF);
  return text;
}

std::string JoinNames(const std::vector<std::string>& names, const std::string& and_word) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // Only the last name is joined with the language's word: A, B, C with "and" gives "A, B and
    // C", two names give "A and B", and one name stands alone.
    if (i > 0) out += i + 1 == names.size() ? " " + and_word + " " : ", ";
    out += names[i];
  }
  return out;
}

// The credit line of a picture in one language.
bool CreditLine(const Language& l, const Prepared& p, std::string* line, std::string* error) {
  // A computed picture has one fixed text per language; only a photograph needs authors and a
  // licence filled in.
  if (!p.photo_used) return CreditText(l, "computed", line, error);
  std::string templ, and_word, licence;
  if (!CreditText(l, "photo", &templ, error) || !CreditText(l, "and", &and_word, error) ||
      !CreditText(l, LicenceKey(p.photo.licence), &licence, error)) {
    return false;
  }
  if (!FillPlaceholders(&templ, {{"authors", JoinNames(p.photo.authors, and_word)}, {"licence", licence}}, error)) {
    *error = "texts/" + l.code + "/credits.txt [photo]: " + *error;
    return false;
  }
  *line = templ;
  return true;
}

bool Description(const Language& l, const PackSource& pack, const Prepared& p, std::string* text, std::string* error) {
  // The pack's own description fits if the photo was used or if none was ever wanted. In the
  // remaining case the text would describe a photograph the player does not see.
  if (p.photo_used || p.def->photo.empty()) {
    const auto& sections = pack.texts.at(l.code);
    const SourceSection* s = FindSection(sections, p.def->text_key);
    if (s == nullptr) {
      *error = "packs/" + pack.def.id + "/" + l.code + ".txt has no [" + p.def->text_key + "]";
      return false;
    }
    *text = JoinProse(s->lines);
  } else {
    // A stand-in for a missing photo: the description of what it shows.
    if (!CreditText(l, std::string("kind ") + PictureKindName(p.def->computed.kind), text, error)) return false;
  }
  if (text->empty()) {
    *error = "packs/" + pack.def.id + "/" + l.code + ".txt: [" + p.def->text_key + "] is empty";
    return false;
  }
  return true;
}

bool HasBracket(const std::string& s) { return s.find_first_of("[]") != std::string::npos; }

// "overview_<code>.txt": a section per picture, then for languages other
// than English the pack's name, twice. The index gives the pack's name and
// title the same English name: the reader gives the first section to the
// name and the second to the title, which then matches first (or to the
// name again where the name reads the same, and the title with it).
bool OverviewFile(const Language& l, const PackSource& pack, const std::vector<const Prepared*>& pictures,
                  std::vector<uint8_t>* bytes, std::string* error) {
  std::vector<std::pair<std::string, std::string>> sections;
  for (const Prepared* p : pictures) {
    std::string description, credit;
    if (!Description(l, pack, *p, &description, error) || !CreditLine(l, *p, &credit, error)) return false;
    sections.emplace_back(p->def->text_key, description + "\n\n" + credit);
  }
  // English needs no name sections, because the index already carries the English name.
  if (l.code != "en") {
    const SourceSection* s = FindSection(pack.texts.at(l.code), "name");
    if (s == nullptr || JoinProse(s->lines).empty()) {
      *error = "packs/" + pack.def.id + "/" + l.code + ".txt has no [name]";
      return false;
    }
    // The section key is the name from the index. ParsePackDefinition refuses a text key equal to
    // it, so these two cannot be mistaken for a picture's description.
    sections.emplace_back(pack.def.name, JoinProse(s->lines));
    sections.emplace_back(pack.def.name, JoinProse(s->lines));
  }
  std::string text;
  for (size_t i = 0; i < sections.size(); ++i) {
    // Brackets mark the section headings in this file, so one inside a text could be read as a
    // heading. The credit is part of the checked text, so a bracket in an author's name is caught
    // too.
    if (HasBracket(sections[i].second)) {
      *error = "packs/" + pack.def.id + "/" + l.code + ".txt: a bracket in [" + sections[i].first + "]";
      return false;
    }
    text += "[" + sections[i].first + "]\n" + sections[i].second;
    // The line feed goes between sections only, so the last text does not end in an extra empty
    // line.
    if (i + 1 < sections.size()) text += "\n";
  }
  *bytes = EncodeUtf16File(std::string_view(text));
  return true;
}

// Writes one *name* row and then a *level* row per picture in play order, with cells separated by
// TABs. CellText and FilePart have kept TABs and line ends out of the names and file parts, so no
// escaping is needed. The two TABs in a row after the text key leave one cell empty on purpose of
// position: the colours must stay in the cells behind it.
std::string IndexFile(const PackDefinition& def, const std::vector<const Prepared*>& pictures) {
  std::string text = "*name*\t" + def.name + "\t" + def.PathOf("cover.jpg") + "\t" + def.name + "\t" + def.id + "\n";
  for (const Prepared* p : pictures) {
    const PictureDefinition& s = *p->def;
    text += "*level*\t" + s.name + "\t" + def.PathOf(s.number + ".jpg") + "\t" + def.PathOf(s.mask.FileName()) + "\t" +
            def.PathOf(s.number + "_t.jpg") + "\t" + s.text_key + "\t\t" + Hex6(p->colours.first) + "\t" +
            Hex6(p->colours.second) + "\n";
  }
  return text;
}

// The credits block of About in one language.
bool AboutCredits(const Language& l, const std::vector<Prepared>& all, const std::vector<PackSource>& packs,
                  std::string* text, std::string* error) {
  std::string heading, and_word;
  if (!CreditText(l, "about photos", &heading, error) || !CreditText(l, "and", &and_word, error)) return false;
  std::vector<std::string> lines;
  std::set<std::string> seen;
  bool stand_ins = false;
  std::vector<std::string> computed_packs;
  for (const PackSource& pack : packs) {
    bool computed = false;
    for (const Prepared& p : all) {
      if (p.pack != &pack.def) continue;
      if (p.photo_used) {
        std::string licence;
        if (!CreditText(l, LicenceKey(p.photo.licence), &licence, error)) return false;
        const std::string line = "\xE2\x80\xA2 " + JoinNames(p.photo.authors, and_word) + ", " + licence;
        // Photographs with the same authors and licence share one line, also across packs; the
        // first one decides its place.
        if (seen.insert(line).second) lines.push_back(line);
      } else {
        computed = true;
        if (!p.def->photo.empty()) stand_ins = true;
      }
    }
    // A pack is listed once however many of its pictures are computed, and also if the rest are
    // photographs.
    if (computed) computed_packs.push_back(pack.def.name);
  }
  text->clear();
  if (!lines.empty()) {
    *text = heading;
    for (const std::string& line : lines) *text += "\n" + line;
  }
  if (!computed_packs.empty()) {
    std::string computed;
    if (!CreditText(l, "about computed", &computed, error)) return false;
    // The pack names as the overview of this language shows them, quoted.
    std::string quote;
    if (!CreditText(l, "quote", &quote, error)) return false;
    std::vector<std::string> names;
    for (const std::string& english : computed_packs) {
      std::string shown = english;
      for (const PackSource& pack : packs) {
        // English keeps the name from the definition; other languages look up their [name] text,
        // so About and the carousel show the same name.
        if (pack.def.name != english || l.code == "en") continue;
        const SourceSection* s = FindSection(pack.texts.at(l.code), "name");
        if (s) shown = JoinProse(s->lines);
      }
      std::string quoted = quote;
      if (!FillPlaceholders(&quoted, {{"name", shown}}, error)) return false;
      names.push_back(quoted);
    }
    if (!FillPlaceholders(&computed, {{"packs", JoinNames(names, and_word)}}, error)) return false;
    // The blank line separates this block from the photographs, so it is left out when there are
    // none.
    if (!text->empty()) *text += "\n\n";
    *text += computed;
  }
  // stand_ins is set only along with computed, so the paragraph about computed pictures is already
  // in the text and the blank line has something to follow.
  if (stand_ins) {
    std::string fallback;
    if (!CreditText(l, "fallback", &fallback, error)) return false;
    *text += "\n\n" + fallback;
  }
  return true;
}

// Builds one language's help from its sections, which must be exactly the topics of kHelpTopics in
// that order. The finished credits replace {credits} in topic 40, and the encoded result is
// checked once more by CheckHelpFile.
bool HelpFile(const Language& l, const std::string& credits, std::vector<uint8_t>* bytes, std::string* error) {
  const std::string where = "texts/" + l.code + "/help.txt";
  // This comes before the loop so that kHelpTopics[i] below stays in range.
  if (l.help.size() != kHelpTopics.size()) {
    *error = where + " has " + std::to_string(l.help.size()) + " topics, not " + std::to_string(kHelpTopics.size());
    return false;
  }
  std::string text;
  for (size_t i = 0; i < l.help.size(); ++i) {
    const SourceSection& s = l.help[i];
    if (Utf8ToUtf16(s.key) != kHelpTopics[i]) {
      *error = where + ": topic " + std::to_string(i + 1) + " is [" + s.key + "], not [" + Utf16ToUtf8(kHelpTopics[i]) + "]";
      return false;
    }
    std::string body;
    const std::string title = FirstLine(s, &body);
    if (s.key == "40") {
      if (!FillPlaceholders(&body, {{"credits", credits}}, error)) {
        *error = where + " [40]: " + *error;
        return false;
      }
    } else if (body.find('{') != std::string::npos || body.find("%d") != std::string::npos) {
      *error = where + " [" + s.key + "]: placeholders belong in About only";
      return false;
    }
    // Tested after the placeholders are filled, so brackets that arrive with the credits are found
    // as well.
    if (HasBracket(title) || HasBracket(body)) {
      *error = where + " [" + s.key + "]: a bracket would start a new topic";
      return false;
    }
    text += "[" + s.key + "]\n" + title + "\n" + body;
    if (i + 1 < l.help.size()) text += "\n";
  }
  *bytes = EncodeUtf16File(std::string_view(text));
  if (!CheckHelpFile(*bytes, kHelpTopics, error)) {
    *error = where + ": " + *error;
    return false;
  }
  return true;
}

std::string CreditsFile(const std::vector<Prepared>& all, const std::vector<PackSource>& packs) {
  std::string text =
      "Qel Puzzle: where the pictures come from\n"
      "=========================================\n\n"
      "The photographs were taken from Debian packages, cropped and resized for\n"
      "the puzzle; the authors and licences below are the ones those packages\n"
      "state. The full licence texts are in /usr/share/common-licenses (GPL-2,\n"
      "GFDL-1.3) on any Debian system, and in the packages' copyright files.\n";
  bool stand_ins = false;
  for (const PackSource& pack : packs) {
    text += "\nPack \"" + pack.def.name + "\" (" + (pack.def.builtin ? std::string("built into the game") : pack.def.pak_file) +
            ")\n";
    for (const Prepared& p : all) {
      if (p.pack != &pack.def) continue;
      text += "  " + p.def->number + "  " + p.def->name + "\n";
      if (p.photo_used) {
        text += "      By:        " + JoinNames(p.photo.authors, "and") + "\n";
        for (const std::string& line : p.photo.copyright) text += "      Copyright: " + line + "\n";
        text += "      Licence:   " + p.photo.licence_text + "\n";
        text += "      From:      " + p.photo.package + ", " + p.photo.path_in_package + "\n";
        if (!p.photo.source_url.empty()) text += "      Source:    " + p.photo.source_url + "\n";
      } else {
        text += std::string("      Computed by the game's own picture generator (") +
                PictureKindName(p.def->computed.kind) + "); no rights reserved.\n";
        if (!p.def->photo.empty()) {
          stand_ins = true;
          text += "      (stands in for " + p.def->photo + ": " + p.missing + ")\n";
        }
      }
    }
  }
  if (stand_ins) {
    text +=
        "\nSome photographs were not available when this game was built (install\n"
        "palapeli-data and mate-backgrounds and build again); computed pictures\n"
        "stand in for them.\n";
  }
  return text;
}

// The reader skips an entry whose CRC-32 is 0: give such a file one
// harmless byte more.
void AvoidZeroCrc(const std::string& name, std::vector<uint8_t>& data) {
  // An empty file has the CRC-32 0 as well, so it gets padding too; with any other checksum the
  // data stays as it is.
  if (zip::Crc32(data) != 0) return;
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) {
    data.push_back('\r');
    data.push_back('\n');
  } else {
    data.push_back(0);
  }
}

}  // namespace

// Returns false at the first problem with the cause in *error. Files are delivered as they become
// ready, so sinks may already have received some when a later step fails. The sinks and the note
// function are called on the calling thread only, never from the parallel steps, so they need no
// locking of their own.
bool BuildPackFiles(const PackOptions& options, const PackSinks& sinks, PackSummary* summary, std::string* error) {
  const auto note = [&](const std::string& line) {
    if (options.note) options.note(line);
  };
  *summary = PackSummary{};
  std::vector<Language> languages;
  if (!LoadLanguages(options.assets / "texts", &languages, error)) return false;
  std::vector<PackSource> packs;
  if (!LoadPacks(options.assets / "packs", languages, &packs, error)) return false;
  Boxes boxes;
  if (!ThumbnailBoxes(&boxes, error)) return false;

  // Language files first: they need nothing else.
  for (const Language& l : languages) {
    std::vector<uint8_t> bytes = LanguageFileBytes(l.language_file);
    if (!CheckLanguageFile(bytes, Utf8ToUtf16(l.code), error)) {
      *error = "texts/" + l.code + "/QelPuzzle.txt: " + *error;
      return false;
    }
    // English takes the plain name and the others add their code: QelPuzzle.txt and
    // QelPuzzle.txt.de.
    const std::string name = l.code == "en" ? "QelPuzzle.txt" : "QelPuzzle.txt." + l.code;
    if (!sinks.program(name, std::move(bytes), error)) return false;
    summary->languages.push_back(l.code);
  }

  // Every distinct mask, cut once and checked.
  struct MaskJob {
    const PackDefinition* pack;
    MaskDefinition mask;
    std::vector<uint8_t> bytes;
  };
  std::vector<MaskJob> masks;
  std::vector<Prepared> prepared;
  for (const PackSource& pack : packs) {
    // The set is per pack, because each pack carries its own masks: two packs with 320x240 4x3 cut
    // it twice, possibly with different seeds. Within a pack the first picture can speak for all,
    // since the parser has refused one file name with two seeds.
    std::set<std::string> names;
    for (const PictureDefinition& s : pack.def.pictures) {
      if (names.insert(s.mask.FileName()).second) masks.push_back({&pack.def, s.mask, {}});
      Prepared p;
      p.pack = &pack.def;
      p.def = &s;
      prepared.push_back(std::move(p));
    }
  }
  // Each job writes only to its own element. Both vectors are complete before the threads start,
  // so the references taken here stay valid.
  const auto cut = [&](size_t i, std::string* why) {
    MaskJob& job = masks[i];
    pieces::CutOptions o;
    o.width = job.mask.width;
    o.height = job.mask.height;
    o.columns = job.mask.columns;
    o.rows = job.mask.rows;
    o.seed = job.mask.seed;
    o.flags = job.mask.flags;
    job.bytes = pieces::CutMaskFile(o, why);
    pieces::MaskFileContents contents;
    // The new file is parsed again and its cut examined, so a mask that does not read back never
    // ships. The order matters: an empty result must not reach the parser, and CheckCut needs the
    // parsed contents.
    if (job.bytes.empty() || !pieces::ParseMaskFile(job.bytes.data(), job.bytes.size(), &contents, why) ||
        !pieces::CheckCut(contents, why)) {
      *why = job.pack->id + "/" + job.mask.FileName() + ": " + *why;
      return false;
    }
    return true;
  };
  note("cutting " + std::to_string(masks.size()) + " masks");
  if (!ParallelFor(masks.size(), options.threads, cut, error)) return false;
  summary->masks = static_cast<int>(masks.size());

  note("preparing " + std::to_string(prepared.size()) + " pictures");
  const auto prepare = [&](size_t i, std::string* why) { return PreparePicture(options.photos, boxes, &prepared[i], why); };
  if (!ParallelFor(prepared.size(), options.threads, prepare, error)) return false;
  for (const Prepared& p : prepared) {
    if (p.photo_used) {
      ++summary->photos;
    } else {
      ++summary->computed;
      if (!p.def->photo.empty()) {
        ++summary->stand_ins;
        note("no photo for " + p.pack->id + "/" + p.def->number + " (" + p.missing + "): a computed picture stands in");
      }
    }
  }
  if (summary->stand_ins > 0) {
    note(std::to_string(summary->stand_ins) +
         " photographs are missing; install palapeli-data and mate-backgrounds for the real pictures");
  }

  for (const PackSource& pack : packs) {
    const PackDefinition& def = pack.def;
    std::vector<const Prepared*> pictures;
    // prepared was filled in definition order, so the pictures stay in play order, which the index
    // rows and the cover rely on.
    for (const Prepared& p : prepared) {
      if (p.pack == &def) pictures.push_back(&p);
    }
    // The files of the pack and where they go.
    struct Out {
      int where;  // 0 root of the pack, 1 normal, 2 wide, 3 the 320x320 screen
      std::string name;
      std::vector<uint8_t> data;
    };
    std::vector<Out> files;
    const std::string index_text = IndexFile(def, pictures);
    files.push_back({0, "index.txt", EncodeUtf16File(std::string_view(index_text))});
    IndexContents index;
    // The index is read back before anything else is made, because CheckOverview matches each
    // language's sections against these contents.
    if (!ReadPackIndex(files.back().data, Utf8ToUtf16(def.id), &index) || index.pictures.size() != pictures.size() ||
        index.id != Utf8ToUtf16(def.id)) {
      *error = def.id + ": the index does not read back as written";
      return false;
    }
    for (const Language& l : languages) {
      std::vector<uint8_t> bytes;
      if (!OverviewFile(l, pack, pictures, &bytes, error)) return false;
      if (!CheckOverview(index, bytes, error)) {
        *error = def.id + " overview_" + l.code + ".txt: " + *error;
        return false;
      }
      files.push_back({0, "overview_" + l.code + ".txt", std::move(bytes)});
    }
    for (const MaskJob& m : masks) {
      if (m.pack == &def) files.push_back({0, def.PathOf(m.mask.FileName()), m.bytes});
    }
    std::vector<const RgbImage*> cover_pictures;
    const size_t n = pictures.size();
    // Spreads the four cover pictures over the pack: 12 pictures give 0, 4, 8 and 11. Small packs
    // repeat some: 2 pictures give 0, 0, 1, 1. The parser refuses a pack without pictures, so n -
    // 1 does not wrap.
    for (size_t k : {size_t{0}, n / 3, (2 * n) / 3, n - 1}) cover_pictures.push_back(&pictures[std::min(k, n - 1)]->normal);
    files.push_back({0, def.PathOf("cover.jpg"), assetgen::EncodeJpeg(MakeCover(cover_pictures, kCoverSize), 90, false)});
    for (const Prepared* p : pictures) {
      const std::string picture = def.PathOf(p->def->number + ".jpg");
      const std::string thumbnail = def.PathOf(p->def->number + "_t.jpg");
      // The built-in pack is split over the archives: pictures in two sizes and a thumbnail for
      // each of the three boxes. The 320x320 screen gets only a thumbnail of its own.
      if (def.builtin) {
        files.push_back({1, picture, assetgen::EncodeJpeg(p->normal, kPictureQuality, false)});
        files.push_back({2, picture, assetgen::EncodeJpeg(p->wide, kPictureQuality, false)});
        files.push_back({1, thumbnail, assetgen::EncodeJpeg(p->thumbnails.at(boxes.normal), kThumbnailQuality)});
        files.push_back({2, thumbnail, assetgen::EncodeJpeg(p->thumbnails.at(boxes.wide), kThumbnailQuality)});
        files.push_back({3, thumbnail, assetgen::EncodeJpeg(p->thumbnails.at(boxes.square), kThumbnailQuality)});
      } else {
        // A separate pack is one file for all screens, so it holds a single size of each picture
        // and the larger class's thumbnail.
        files.push_back({0, picture, assetgen::EncodeJpeg(p->normal, kPictureQuality, false)});
        files.push_back({0, thumbnail, assetgen::EncodeJpeg(p->thumbnails.at(boxes.wide), kThumbnailQuality)});
      }
    }
    if (def.builtin) {
      for (Out& f : files) {
        bool ok = false;
        switch (f.where) {
          case 0: ok = sinks.root(f.name, std::move(f.data), error); break;
          case 1: ok = sinks.normal(f.name, std::move(f.data), error); break;
          case 2: ok = sinks.wide(f.name, std::move(f.data), error); break;
          case 3: ok = sinks.screen(ScreenSize{320, 320}, f.name, std::move(f.data), error); break;
        }
        // The data has been moved into the sink by now, so the entry cannot be delivered again.
        if (!ok) return false;
      }
    } else {
      zip::ZipWriter writer;
      for (Out& f : files) {
        // This must come before Add, which takes the bytes the archive will hold.
        AvoidZeroCrc(f.name, f.data);
        const bool jpeg = f.name.size() > 4 && f.name.compare(f.name.size() - 4, 4, ".jpg") == 0;
        // JPEG data is already compressed and would hardly shrink, so it is stored; texts and
        // masks are deflated.
        if (!writer.Add(f.name, std::span<const uint8_t>(f.data), jpeg ? zip::Method::kStored : zip::Method::kDeflated)) {
          *error = def.pak_file + ": " + writer.error();
          return false;
        }
      }
      std::vector<uint8_t> archive = writer.Finish();
      // Read back through the game's own archive reader.
      RefPtr<PackArchive> reader = MakeRef<PackArchive>();
      if (!reader->LoadBlock(archive.data(), archive.size()) || reader->entry_count() != files.size() ||
          !reader->Find(u"index.txt")) {
        *error = def.pak_file + ": the archive does not read back";
        return false;
      }
      // The reader is let go before the bytes it was given are moved on to the sink.
      reader = nullptr;
      if (!sinks.program(def.pak_file, std::move(archive), error)) return false;
      summary->pak_files.push_back(def.pak_file);
    }
  }

  for (const Language& l : languages) {
    std::string credits;
    std::vector<uint8_t> bytes;
    if (!AboutCredits(l, prepared, packs, &credits, error) || !HelpFile(l, credits, &bytes, error)) return false;
    if (!sinks.root("help_" + l.code + ".txt", std::move(bytes), error)) return false;
  }
  const std::string credits = CreditsFile(prepared, packs);
  return sinks.program("CREDITS", std::vector<uint8_t>(credits.begin(), credits.end()), error);
}

// Makes sinks that write below one folder, with a subfolder for each destination. The functions
// hold their own copies of the paths, so they stay usable after the caller's folder variable is
// gone.
PackSinks FolderSinks(const fs::path& folder) {
  auto writer = [folder](const fs::path& sub) {
    return [folder, sub](const std::string& name, std::vector<uint8_t> data, std::string* error) {
      const fs::path path = folder / sub / name;
      std::error_code ec;
      // Names can carry the pack's folder, as in main/01.jpg, so the parent is created for each
      // file and not once per sink. A folder that already exists sets no error.
      fs::create_directories(path.parent_path(), ec);
      if (ec) {
        *error = path.parent_path().string() + ": " + ec.message();
        return false;
      }
      return pieces::WriteFileAtomically(path, data, error);
    };
  };
  PackSinks sinks;
  sinks.root = writer("root");
  sinks.normal = writer("normal");
  sinks.wide = writer("wide");
  sinks.program = writer("program");
  sinks.screen = [folder](ScreenSize screen, const std::string& name, std::vector<uint8_t> data, std::string* error) {
    const fs::path path = folder / "screen" / assetgen::ScreenName(screen) / name;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
      *error = path.parent_path().string() + ": " + ec.message();
      return false;
    }
    return pieces::WriteFileAtomically(path, data, error);
  };
  return sinks;
}

}  // namespace qel::packs
