/*
 * Runs one of four commands and turns the outcome into an exit code. RunPiecegen splits the whole
 * command line first, then passes the same Arguments to the handler named by args[0]. Cut and
 * Preview both go through ReadCutOptions, so they accept the same sizes and grids, while Verify
 * takes its facts from an existing file. Code 2 means the command line could not be used, 1 means
 * the work itself failed, and 0 means success. Messages go to err; only Verify's summary goes to
 * out.
 */
#include "pieces/piecegen_command.h"

#include <charconv>
#include <optional>

#include "pieces/cutter.h"
#include "pieces/file_output.h"
#include "pieces/light_table.h"
#include "pieces/mask_checks.h"
#include "pieces/mask_file.h"
#include "pieces/preview.h"

namespace qel::pieces {

namespace {

constexpr const char* kUsage =
    "usage: piecegen lightmap OUT\n"
    "       piecegen cut --size WxH --grid CxR [--seed N] [--flags N] [--zoom] OUT\n"
    "       piecegen verify FILE [--picture WxH]\n"
    "       piecegen preview --size WxH --grid CxR [--seed N] [--zoom] [--gap N] OUT.png\n"
    "With --zoom the size is the picture's, twice the mask size.\n";

// The whole text has to be one number. from_chars skips no leading spaces, takes no plus sign, and
// takes a minus sign only for signed types. With a tail, as in "12x", *value already holds 12 when
// false comes back, so a caller must not use it after a failure.
template <typename T>
bool ParseNumber(const std::string& text, T* value) {
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, *value);
  return result.ec == std::errc() && result.ptr == end;
}

// "WxH" (an upper-case X is accepted too).
bool ParsePair(const std::string& text, int32_t* a, int32_t* b) {
  // Splits at the first x, so "320x240x2" leaves "240x2" for the second number, which fails on its
  // tail. A missing side is an empty text and fails too.
  const size_t x = text.find_first_of("xX");
  return x != std::string::npos && ParseNumber(text.substr(0, x), a) && ParseNumber(text.substr(x + 1), b);
}

// Option values stay as text until a handler parses them. An empty optional means the option was
// not given, which lets the defaults in CutOptions and PreviewLayout stand.
struct Arguments {
  std::vector<std::string> positional;
  std::optional<std::string> size, grid, seed, flags, picture, gap;
  bool zoom = false;
};

// Starts at 1 because args[0] is the command. When an option is repeated, the last value wins.
bool SplitArguments(const std::vector<std::string>& args, Arguments* out, std::ostream& err) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::optional<std::string>* slot = nullptr;
    if (a == "--zoom") {
      out->zoom = true;
      continue;
    }
    if (a == "--size") slot = &out->size;
    else if (a == "--grid") slot = &out->grid;
    else if (a == "--seed") slot = &out->seed;
    else if (a == "--flags") slot = &out->flags;
    else if (a == "--picture") slot = &out->picture;
    else if (a == "--gap") slot = &out->gap;
    if (slot) {
      // The next argument is taken as the value whatever it looks like: in "--seed --zoom" the
      // text "--zoom" becomes the seed and fails later in ParseNumber.
      if (i + 1 >= args.size()) {
        err << "piecegen: " << a << " needs a value\n";
        return false;
      }
      *slot = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      err << "piecegen: unknown option " << a << "\n";
      return false;
    } else {
      // A lone "-" lands here as well, since the option test above wants more than one character.
      out->positional.push_back(a);
    }
  }
  return true;
}

// Size and grid are required; seed and flags keep their CutOptions defaults when absent. On false
// the message is already written and *o may be half filled.
bool ReadCutOptions(const Arguments& a, CutOptions* o, std::ostream& err) {
  if (!a.size || !ParsePair(*a.size, &o->width, &o->height)) {
    err << "piecegen: --size WxH is needed\n";
    return false;
  }
  if (!a.grid || !ParsePair(*a.grid, &o->columns, &o->rows)) {
    err << "piecegen: --grid CxR is needed\n";
    return false;
  }
  if (a.seed && !ParseNumber(*a.seed, &o->seed)) {
    err << "piecegen: bad --seed\n";
    return false;
  }
  if (a.flags && !ParseNumber(*a.flags, &o->flags)) {
    err << "piecegen: bad --flags\n";
    return false;
  }
  if (a.zoom) {
    // Must come before the halving, where integer division would hide the odd pixel: 321 / 2 is
    // 160, whose double is only 320.
    if (o->width % 2 != 0 || o->height % 2 != 0) {
      err << "piecegen: a zoomed picture has an even size\n";
      return false;
    }
    o->width /= 2;
    o->height /= 2;
  }
  // Runs after the halving, so the limits apply to the mask and not to the picture: 720x480 with
  // --zoom is checked as 360x240. An empty string means no problem.
  const std::string problem = CheckCutOptions(*o);
  if (!problem.empty()) {
    err << "piecegen: " << problem << "\n";
    return false;
  }
  return true;
}

int LightMap(const Arguments& a, std::ostream& err) {
  if (a.positional.size() != 1) {
    err << kUsage;
    return 2;
  }
  std::string error;
  if (!WriteFileAtomically(a.positional[0], BuildLightMapFile(), &error)) {
    err << "piecegen: " << error << "\n";
    return 1;
  }
  return 0;
}

// Building and checking come before the write, so a cut that fails leaves an older file at the
// output path as it was.
int Cut(const Arguments& a, std::ostream& err) {
  CutOptions options;
  if (a.positional.size() != 1) {
    err << kUsage;
    return 2;
  }
  if (!ReadCutOptions(a, &options, err)) return 2;
  std::string error;
  // Make can still return null for options that passed ReadCutOptions; that counts as a bad
  // command line, hence code 2.
  const std::unique_ptr<JigsawCut> cut = JigsawCut::Make(options, &error);
  if (!cut) {
    err << "piecegen: " << error << "\n";
    return 2;
  }
  const MaskFileContents contents = cut->BuildMaskFile();
  // Nothing leaves the cutter that the game or the build would refuse.
  if (!CheckCut(contents, &error)) {
    err << "piecegen: internal error, the cut fails its checks: " << error << "\n";
    return 1;
  }
  if (!WriteFileAtomically(a.positional[0], SerializeMaskFile(contents), &error)) {
    err << "piecegen: " << error << "\n";
    return 1;
  }
  return 0;
}

int Verify(const Arguments& a, std::ostream& out, std::ostream& err) {
  if (a.positional.size() != 1) {
    err << kUsage;
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  MaskFileContents contents;
  if (!ReadWholeFile(a.positional[0], &bytes, &error)) {
    err << "piecegen: " << error << "\n";
    return 1;
  }
  // CheckCut runs only on contents that parsed, and error carries the message of whichever step
  // refused the file.
  if (!ParseMaskFile(bytes.data(), bytes.size(), &contents, &error) || !CheckCut(contents, &error)) {
    err << "piecegen: " << a.positional[0] << ": " << error << "\n";
    return 1;
  }
  if (a.picture) {
    int32_t w = 0, h = 0;
    if (!ParsePair(*a.picture, &w, &h)) {
      err << "piecegen: bad --picture\n";
      return 2;
    }
    const bool same = w == contents.width && h == contents.height;
    // Both sides must be doubled together: a 360x240 mask takes 360x240 or 720x480, but not
    // 720x240. The products are 64-bit because doubling a large int32_t could overflow.
    const bool twice = int64_t{w} == 2 * int64_t{contents.width} && int64_t{h} == 2 * int64_t{contents.height};
    if (!same && !twice) {
      err << "piecegen: a " << w << "x" << h << " picture does not fit a " << contents.width << "x"
          << contents.height << " mask\n";
      return 1;
    }
  }
  size_t largest = 0;
  for (const PieceRecord& p : contents.pieces) largest = std::max(largest, p.shading.size());
  out << a.positional[0] << ": version " << (contents.version & 0xFFFF) << ", " << contents.width << "x"
      << contents.height << ", " << contents.pieces.size() << " pieces, flags " << contents.flags
      << ", largest shading block " << largest << " bytes\n";
  return 0;
}

int Preview(const Arguments& a, std::ostream& err) {
  CutOptions options;
  if (a.positional.size() != 1) {
    err << kUsage;
    return 2;
  }
  if (!ReadCutOptions(a, &options, err)) return 2;
  PreviewLayout layout;
  // RenderCut uses this as a shift, so 1 means twice the size.
  layout.zoom = a.zoom ? 1 : 0;
  layout.columns = options.columns;
  layout.gap = 12;
  if (a.gap && (!ParseNumber(*a.gap, &layout.gap) || layout.gap < 0 || layout.gap > 1000)) {
    err << "piecegen: bad --gap\n";
    return 2;
  }
  // Has to follow the parsing of --gap, as the margin grows with it: a gap of 5 gives 9, the
  // default 12 gives 16.
  layout.margin = layout.gap + 4;
  std::string error;
  const std::unique_ptr<JigsawCut> cut = JigsawCut::Make(options, &error);
  if (!cut) {
    err << "piecegen: " << error << "\n";
    return 2;
  }
  // Drawn from the bytes the game would read, not from the cutter's memory.
  const std::vector<uint8_t> bytes = SerializeMaskFile(cut->BuildMaskFile());
  MaskFileContents contents;
  Image565 image;
  if (!ParseMaskFile(bytes.data(), bytes.size(), &contents, &error) ||
      !RenderCut(contents, BuildShadeTable(), layout, &image)) {
    err << "piecegen: internal error: " << error << "\n";
    return 1;
  }
  if (!WritePng(image, a.positional[0], &error)) {
    err << "piecegen: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int RunPiecegen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Arguments a;
  // SplitArguments has written its own message when it fails, so the usage text is needed only for
  // an empty command line. A bad option is therefore reported even before an unknown command.
  if (args.empty() || !SplitArguments(args, &a, err)) {
    if (args.empty()) err << kUsage;
    return 2;
  }
  const std::string& command = args[0];
  if (command == "lightmap") return LightMap(a, err);
  if (command == "cut") return Cut(a, err);
  if (command == "verify") return Verify(a, out, err);
  if (command == "preview") return Preview(a, err);
  err << kUsage;
  return 2;
}

}  // namespace qel::pieces
