// The files a painter makes, each with the picture it shows: the bytes go
// into the archives, the picture onto the contact sheet and into the checks.
#pragma once

#include <string>
#include <vector>

#include "assetgen/canvas.h"
#include "assetgen/raster.h"

namespace qel::assetgen {

enum class SkinFormat { kJpeg, kGreyJpeg, kBmp, kGreyBmp };

struct Skin {
  std::string name;  // the path the game opens, such as "Menu/main_menu.jpg"
  SkinFormat format;
  RgbImage image;    // what was encoded (a grey mask as R = G = B)
  std::vector<uint8_t> bytes;
};

class SkinBook {
 public:
  // Quality 94 with full chroma: thin gold lines stay crisp and crops match
  // the background they were cut from.
  void Jpeg(const std::string& name, const RgbImage& image, int quality = 94);
  void Jpeg(const std::string& name, const Canvas& canvas, int quality = 94);
  void GreyJpeg(const std::string& name, const GreyImage& mask);
  void Bmp(const std::string& name, const RgbImage& image);
  void GreyBmp(const std::string& name, const GreyImage& mask);
  // A masked skin: the colour as "<name>" and the alpha as a grey JPEG.
  void MaskedJpeg(const std::string& name, const std::string& mask_name, const Canvas& canvas);

  void Append(SkinBook&& other);
  const Skin* Find(const std::string& name) const;
  const std::vector<Skin>& skins() const { return skins_; }

 private:
  std::vector<Skin> skins_;
};

}  // namespace qel::assetgen
