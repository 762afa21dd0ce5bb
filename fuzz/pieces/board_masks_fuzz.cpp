// The board's mask loader over any bytes. It must accept exactly the files
// that the resource build's strict reader accepts, and every piece it
// accepts must draw, plain, lit and zoomed, at any clip, without reading or
// writing outside a buffer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/endian.h"
#include "game/board.h"
#include "gfx/light_map.h"
#include "gfx/surface.h"
#include "pieces/light_table.h"
#include "pieces/mask_file.h"
#include "storage/test_streams.h"

using namespace qel;

namespace {

LightMap& GameLightMap() {
  static RefPtr<LightMap> map = [] {
    RefPtr<LightMap> m = MakeRef<LightMap>();
    if (!m->Load(MakeRef<testing::MemoryStream>(pieces::BuildLightMapFile()))) __builtin_trap();
    return m;
  }();
  return *map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A picture of the header's size (or twice it, by the input's length), so
  // that most inputs get past the size check to the pieces.
  int32_t mask_w = 16, mask_h = 16;
  if (size >= 12) {
    const int32_t w = static_cast<int32_t>(LoadLE32(data + 4));
    const int32_t h = static_cast<int32_t>(LoadLE32(data + 8));
    if (w > 0 && h > 0 && w <= 512 && h <= 512) {
      mask_w = w;
      mask_h = h;
    }
  }
  const int32_t zoom = static_cast<int32_t>(size & 1);
  RefPtr<Bitmap> picture = MakeRef<Bitmap>(mask_w << zoom, mask_h << zoom, PixelFormat::kRgb565);
  for (int32_t y = 0; y < picture->Height(); ++y)
    for (int32_t x = 0; x < picture->Width(); ++x)
      picture->Row565(y)[x] = static_cast<uint16_t>(x * 31 + y * 977);

  Board board(&GameLightMap());
  const bool loaded =
      board.Start(picture, MakeRef<testing::MemoryStream>(std::vector<uint8_t>(data, data + size)));

  pieces::MaskFileContents contents;
  std::string error;
  const bool parsed = pieces::ParseMaskFile(data, size, &contents, &error);
  const bool sized = parsed && contents.width == mask_w && contents.height == mask_h;
  if (loaded != sized) __builtin_trap();
  if (!loaded) return 0;
  if (board.pieces.size() != contents.pieces.size() ||
      board.looseGroups.size() != board.pieces.size())
    __builtin_trap();

  RefPtr<Bitmap> target = MakeRef<Bitmap>(96, 80, PixelFormat::kRgb565);
  RefPtr<Surface> surface = target->CreateSurface();
  const uint8_t tail = size ? data[size - 1] : 0;
  surface->SetClip({tail % 13, tail % 7, 96 - tail % 11, 80 - tail % 5});
  for (const Piece& p : board.pieces) {
    const Point at{(p.home.left << zoom) - (tail % 17), (p.home.top << zoom) - (tail % 19)};
    if (zoom) {
      surface->DrawPieceZoomed(*board.picture, p.mask, GameLightMap(), at, p.home);
      surface->DrawPieceZoomedLit(*board.picture, p.mask, GameLightMap(), at, p.home, tail & 127);
    } else {
      surface->DrawPiece(*board.picture, p.mask, GameLightMap(), at, p.home);
      surface->DrawPieceLit(*board.picture, p.mask, GameLightMap(), at, p.home, tail & 127);
    }
  }
  return 0;
}
