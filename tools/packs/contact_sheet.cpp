/*
 * Lays many pictures out on one RGB565 sheet and saves it as a PNG. The gallery renders its
 * pictures on the spot, while the contact sheet first collects JPEG bytes from a built tree and
 * its archives, then decodes and shrinks them one by one. Both size the sheet for the whole grid
 * before copying any pixels, because the copying step does no clipping.
 */
#include "packs/contact_sheet.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "assetgen/image_files.h"
#include "base/utf.h"
#include "packs/imaging.h"
#include "packs/procedural.h"
#include "pieces/preview.h"
#include "storage/pack_archive.h"

namespace qel::packs {

namespace fs = std::filesystem;
using assetgen::RgbImage;

namespace {

constexpr int kTileWidth = 300, kTileHeight = 230, kColumns = 4, kGap = 8;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  // A file that cannot be opened gives an empty vector, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool IsJpeg(const std::string& name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0; }

}  // namespace

namespace {

// The caller must keep the tile inside the sheet. Channels are cut to 5, 6 and 5 bits: (255, 128,
// 0) becomes 31, 32, 0, packed as 0xFC00.
void Place(pieces::Image565& sheet, const RgbImage& tile, int x0, int y0) {
  for (int y = 0; y < tile.height; ++y) {
    for (int x = 0; x < tile.width; ++x) {
      const uint8_t* p = tile.At(x, y);
      sheet.pixels[static_cast<size_t>(y0 + y) * sheet.width + x0 + x] =
          static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
    }
  }
}

}  // namespace

bool WriteGallery(int width, int height, const fs::path& png, std::string* error) {
  constexpr int kVariants = 4;
  const PictureKind kinds[] = {PictureKind::kJulia,   PictureKind::kMandelbrot, PictureKind::kGlass,
                               PictureKind::kLandscape, PictureKind::kTruchet, PictureKind::kMarbles,
                               PictureKind::kKaleidoscope, PictureKind::kMosaic};
  // One row per kind, one column per variant, with a gap on every side. At 320 x 240 the sheet is
  // 4 * 328 + 8 = 1320 wide and 8 * 248 + 8 = 1992 high.
  pieces::Image565 sheet;
  sheet.width = kVariants * (width + kGap) + kGap;
  sheet.height = static_cast<int>(std::size(kinds)) * (height + kGap) + kGap;
  sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, 0x3165);
  for (size_t k = 0; k < std::size(kinds); ++k) {
    for (int v = 0; v < kVariants; ++v) {
      const RgbImage image = RenderPicture(PictureRecipe{kinds[k], v, 7}, width, height, 2, 4);
      Place(sheet, image, kGap + v * (width + kGap), kGap + static_cast<int>(k) * (height + kGap));
    }
  }
  return pieces::WritePng(sheet, png, error);
}

bool WriteContactSheet(const fs::path& built, const fs::path& png, std::string* error) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> jpegs;
  std::vector<fs::path> files;
  std::error_code ec;
  for (const char* sub : {"root", "normal", "program"}) {
    // A missing folder sets ec and skips the loop; the next folder starts with a fresh result.
    for (auto it = fs::recursive_directory_iterator(built / sub, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file()) files.push_back(it->path());
    }
  }
  // Directory order is unspecified; sorting gives the same sheet for the same tree.
  std::sort(files.begin(), files.end());
  std::vector<std::vector<uint8_t>> keep;  // archives stay in memory while read
  for (const fs::path& f : files) {
    const std::string name = f.filename().string();
    if (IsJpeg(name)) {
      jpegs.emplace_back(f.string(), ReadBytes(f));
    } else if (f.extension() == ".pak") {
      keep.push_back(ReadBytes(f));
      RefPtr<PackArchive> archive = MakeRef<PackArchive>();
      // An archive that does not load is passed over, unlike a JPEG that does not decode, which
      // fails the whole sheet.
      if (!archive->LoadBlock(keep.back().data(), keep.back().size())) continue;
      for (std::u16string_view entry : archive->names()) {
        const std::string entry_name = Utf16ToUtf8(entry);
        if (!IsJpeg(entry_name)) continue;
        PackEntryStream stream;
        if (!stream.Open(archive, entry)) continue;
        const uint8_t* data = stream.Map();
        // The bytes are copied because the stream ends with this pass of the loop.
        if (data) jpegs.emplace_back(name + ":" + entry_name, std::vector<uint8_t>(data, data + stream.Size()));
      }
    }
  }
  if (jpegs.empty()) {
    *error = "no pictures below " + built.string();
    return false;
  }
  // Rounds up, so 9 pictures take (9 + 3) / 4 = 3 rows.
  const int rows = static_cast<int>((jpegs.size() + kColumns - 1) / kColumns);
  pieces::Image565 sheet;
  sheet.width = kColumns * (kTileWidth + kGap) + kGap;
  sheet.height = rows * (kTileHeight + kGap) + kGap;
  sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, 0x3165);
  for (size_t i = 0; i < jpegs.size(); ++i) {
    RgbImage image;
    int components = 0;
    if (!assetgen::DecodeJpeg(jpegs[i].second, &image, &components)) {
      *error = jpegs[i].first + " does not decode";
      return false;
    }
    // Fitted into the tile, never enlarged.
    double k = std::min({1.0, static_cast<double>(kTileWidth) / image.width, static_cast<double>(kTileHeight) / image.height});
    // A 640 x 480 picture gets k = 300 / 640 = 0.46875 and becomes 300 x 225, centred with 2
    // pixels above. The lower bound of 1 keeps very thin pictures from vanishing.
    const int w = std::max(1, static_cast<int>(image.width * k)), h = std::max(1, static_cast<int>(image.height * k));
    const RgbImage tile = k < 1 ? ResizeArea(image, w, h) : image;
    const int x0 = kGap + static_cast<int>(i % kColumns) * (kTileWidth + kGap) + (kTileWidth - w) / 2;
    const int y0 = kGap + static_cast<int>(i / kColumns) * (kTileHeight + kGap) + (kTileHeight - h) / 2;
    Place(sheet, tile, x0, y0);
  }
  return pieces::WritePng(sheet, png, error);
}

}  // namespace qel::packs
