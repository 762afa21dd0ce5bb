/*
 * Encodes a picture as it is added and keeps the bytes beside the pixels they came from, in call
 * order. The Canvas overload and MaskedJpeg reduce to the RgbImage and grey calls. Names are not
 * checked for duplicates.
 */
#include "assetgen/skin_book.h"

#include "assetgen/image_files.h"

namespace qel::assetgen {
namespace {

RgbImage GreyToRgb(const GreyImage& mask) {
  RgbImage rgb(mask.width, mask.height);
  for (size_t i = 0; i < mask.pixels.size(); ++i) {
    // Grey pixel 2 fills bytes 6, 7 and 8.
    rgb.pixels[i * 3] = rgb.pixels[i * 3 + 1] = rgb.pixels[i * 3 + 2] = mask.pixels[i];
  }
  return rgb;
}

}  // namespace

void SkinBook::Jpeg(const std::string& name, const RgbImage& image, int quality) {
  skins_.push_back({name, SkinFormat::kJpeg, image, EncodeJpeg(image, quality, true)});
}

void SkinBook::Jpeg(const std::string& name, const Canvas& canvas, int quality) {
  Jpeg(name, canvas.ToRgb(), quality);
}

void SkinBook::GreyJpeg(const std::string& name, const GreyImage& mask) {
  skins_.push_back({name, SkinFormat::kGreyJpeg, GreyToRgb(mask), EncodeGreyJpeg(mask, 100)});
}

void SkinBook::Bmp(const std::string& name, const RgbImage& image) {
  skins_.push_back({name, SkinFormat::kBmp, image, EncodeBmp(image)});
}

void SkinBook::GreyBmp(const std::string& name, const GreyImage& mask) {
  skins_.push_back({name, SkinFormat::kGreyBmp, GreyToRgb(mask), EncodeGreyBmp(mask)});
}

void SkinBook::MaskedJpeg(const std::string& name, const std::string& mask_name, const Canvas& canvas) {
  Jpeg(name, canvas);
  GreyJpeg(mask_name, canvas.ToAlpha());
}

void SkinBook::Append(SkinBook&& other) {
  // The moved skins follow this book's own, in their old order; the other book ends up empty.
  for (Skin& skin : other.skins_) skins_.push_back(std::move(skin));
  other.skins_.clear();
}

// The first match wins. The pointer goes into skins_, so adding a skin later can invalidate it.
const Skin* SkinBook::Find(const std::string& name) const {
  for (const Skin& skin : skins_) {
    if (skin.name == name) return &skin;
  }
  return nullptr;
}

}  // namespace qel::assetgen
