// The one palette of every skin: dark walnut and espresso surfaces, gold
// trim, cream for what stands out, as the game's own text colours (cream
// 0xFFF0C2, gold 0xFFE699, amber 0xF0C882) ask for.
#pragma once

#include <cstdint>

namespace qel::assetgen::theme {

// Surfaces, darkest first.
inline constexpr uint32_t kEspressoDeep = 0x140d08;
inline constexpr uint32_t kEspresso = 0x21150d;
inline constexpr uint32_t kEspressoLight = 0x2e1d12;
inline constexpr uint32_t kWalnutDark = 0x3a2416;
inline constexpr uint32_t kWalnut = 0x573722;
inline constexpr uint32_t kWalnutLight = 0x7a4f30;
inline constexpr uint32_t kWalnutGlow = 0x9a6a40;

// The flat colour of inset panels. Opaque skins that sit on a panel (the
// check boxes) are painted on exactly this colour.
inline constexpr uint32_t kPanel = 0x1d130c;

// Gold trim.
inline constexpr uint32_t kGoldDeep = 0x6e4c1c;
inline constexpr uint32_t kGoldDark = 0x9a7030;
inline constexpr uint32_t kGold = 0xd2a850;
inline constexpr uint32_t kGoldLight = 0xf2d58e;
inline constexpr uint32_t kGoldShine = 0xfff1c8;

// Text-coloured accents.
inline constexpr uint32_t kCream = 0xfff0c2;
inline constexpr uint32_t kAmber = 0xf0c882;

// A deep warm red and a muted green for the festive and the jigsaw motifs.
inline constexpr uint32_t kClaret = 0x6b1f1c;
inline constexpr uint32_t kMoss = 0x4f5f2c;

}  // namespace qel::assetgen::theme
