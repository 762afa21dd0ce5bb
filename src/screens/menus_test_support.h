// Test helpers of the menu screens on the road to a game: a layout table
// built from a few rows, skins of one colour in a file system in memory, a
// controller that records the arguments of the operations these screens
// call, and a surface that logs stretches and mirrors.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf.h"
#include "game/game_state.h"
#include "game/pack.h"
#include "gfx/image_decode.h"
#include "storage/layout_table.h"
#include "storage/test_streams.h"
#include "testing/fake_controller.h"
#include "testing/image_fixtures.h"
#include "ui/ui_test_support.h"

namespace qel::testing {

// Rows of one resolution column: {"int", "sgm_big_size", "120"}. The table
// wants each type's keys in order; the builder sorts them.
struct LayoutRow {
  std::string type;
  std::string key;
  std::string value;
};

inline LayoutTable BuildLayout(const std::vector<LayoutRow>& rows) {
  std::map<std::string, std::map<std::string, std::string>> sorted;
  for (const LayoutRow& row : rows) sorted[row.type][row.key] = row.value;
  std::string text = "type\tkey\t240x320\r\n";
  for (const auto& [type, keys] : sorted) {
    for (const auto& [key, value] : keys) text += type + "\t" + key + "\t" + value + "\r\n";
  }
  LayoutTable table;
  auto stream = MakeRef<MemoryStream>(text);
  std::u16string error;
  EXPECT_TRUE(table.Load(stream.get(), Size{240, 320}, error));
  return table;
}

// The carousel's layout rows on the 240 x 320 test screen.
inline std::vector<LayoutRow> CarouselLayoutRows() {
  return {
      {"int", "sgm_big_size", "120"},     {"int", "sgm_central_x", "120"},
      {"int", "sgm_central_y", "130"},    {"int", "sgm_left_pos_x", "40"},
      {"int", "sgm_left_pos_y", "130"},   {"int", "sgm_right_pos_x", "200"},
      {"int", "sgm_right_pos_y", "130"},  {"int", "sgm_small_size", "60"},
      {"int", "sgm_shadow_height", "40"}, {"point", "sgm_arrow_pos", "8 236"},
      {"rect", "sgm_zoom_chnr", "20 30 220 230"},
  };
}

inline std::vector<uint8_t> Jpeg(int32_t w, int32_t h, Rgb colour) { return EncodeJpeg(w, h, colour); }
inline std::vector<uint8_t> Bmp(int32_t w, int32_t h, Rgb colour) {
  return EncodeBmp(w, h, 24, [colour](int32_t, int32_t) { return colour; });
}

// The RGB565 value a plain fixture colour loads as (JPEG noise aside).
inline uint16_t Colour565(Rgb c) { return Rgb888To565(c.r, c.g, c.b); }

// Channels within a few units: JPEG fixtures are not exact.
inline bool Near565(uint16_t a, uint16_t b, int tolerance = 2) {
  auto channel = [](uint16_t v, int shift, int mask) { return (v >> shift) & mask; };
  return std::abs(channel(a, 11, 31) - channel(b, 11, 31)) <= tolerance &&
         std::abs(channel(a, 5, 63) - channel(b, 5, 63)) <= 2 * tolerance &&
         std::abs(channel(a, 0, 31) - channel(b, 0, 31)) <= tolerance;
}

// A controller that also keeps the arguments of the calls the menus make.
class MenuController : public FakeController {
 public:
  struct Call {
    std::string name;
    std::u16string text{};      // the item, topic or pack id (u"(null)" for a null one)
    uint32_t number = 0;        // the picture index
    GameState* state = nullptr; // the return state handed on
    RefPtr<Bitmap> picture{};
    RefPtr<Bitmap> screenPicture{};
  };

  bool ShowSelectPack(const char16_t* item, RefPtr<GameState> return_state) override {
    Log({"ShowSelectPack", item ? item : u"(null)", 0, return_state.get()});
    return FakeController::ShowSelectPack(item, return_state);
  }
  bool ShowSelectImage(const std::u16string& pack_id, uint32_t scroll, uint32_t index,
                       RefPtr<GameState> return_state) override {
    Log({"ShowSelectImage", pack_id, index, return_state.get()});
    return FakeController::ShowSelectImage(pack_id, scroll, index, return_state);
  }
  bool ShowHelp(const char16_t* topic, RefPtr<GameState> return_state) override {
    Log({"ShowHelp", topic ? topic : u"(null)", 0, return_state.get()});
    return FakeController::ShowHelp(topic, return_state);
  }
  bool ShowOptions(RefPtr<GameState> return_state) override {
    Log({"ShowOptions", u"", 0, return_state.get()});
    return FakeController::ShowOptions(return_state);
  }
  bool ShowMainMenu() override {
    Log({"ShowMainMenu"});
    return FakeController::ShowMainMenu();
  }
  void Quit() override {
    Log({"Quit"});
    FakeController::Quit();
  }
  void RestoreState(GameState* state) override {
    Log({"RestoreState", u"", 0, state});
    FakeController::RestoreState(state);
  }
  bool BrowseCustomPicture(RefPtr<GameState> return_state) override {
    Log({"BrowseCustomPicture", u"", 0, return_state.get()});
    return FakeController::BrowseCustomPicture(return_state);
  }
  void SetSelectedItem(const std::u16string& item) override {
    Log({"SetSelectedItem", item});
    FakeController::SetSelectedItem(item);
  }
  bool StartPackPicture(const std::u16string& pack_id, uint32_t index, RefPtr<Bitmap> picture,
                        RefPtr<Bitmap> screen_picture) override {
    Log({"StartPackPicture", pack_id, index, nullptr, picture, screen_picture});
    return start_result && FakeController::StartPackPicture(pack_id, index, picture, screen_picture);
  }

  // The logged calls, names only, in order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Call& c : log) names.push_back(c.name);
    return names;
  }
  const Call* Last(const std::string& name) const {
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      if (it->name == name) return &*it;
    }
    return nullptr;
  }

  std::vector<Call> log;
  bool start_result = true;

 private:
  void Log(Call call) { log.push_back(std::move(call)); }
};

// A recording surface that also logs stretches and mirrors.
class CarouselSurface : public RecordingSurface {
 public:
  struct Stretch {
    const Bitmap* src;
    Rect dst;
    Rect src_rect;
  };
  struct Mirror {
    const Bitmap* src;
    Rect src_rect;
    Rect dst;
    int32_t alphaTop;
    int32_t alphaBottom;
  };
  using RecordingSurface::RecordingSurface;

  void StretchBlit(const Bitmap& src, const Rect& dst_rect, const Rect& src_rect) override {
    stretches.push_back({&src, dst_rect, src_rect});
    calls.push_back({"StretchBlit", &src, {}, src_rect});
    RecordingSurface::StretchBlit(src, dst_rect, src_rect);
  }
  void BlitReflection(const Bitmap& src, const Rect& src_rect, const Rect& dst_rect,
                      int32_t alpha_top, int32_t alpha_bottom) override {
    mirrors.push_back({&src, src_rect, dst_rect, alpha_top, alpha_bottom});
    calls.push_back({"BlitReflection", &src, {}, src_rect});
    RecordingSurface::BlitReflection(src, src_rect, dst_rect, alpha_top, alpha_bottom);
  }
  void BlitDimmed(const Bitmap& src, int32_t level, Point dst, const Rect& src_rect) override {
    calls.push_back({"BlitDimmed", &src, dst, src_rect, level});
    RecordingSurface::BlitDimmed(src, level, dst, src_rect);
  }

  std::vector<Stretch> stretches;
  std::vector<Mirror> mirrors;
};

// A pack over a file system in memory.
inline RefPtr<Pack> MakePack(RefPtr<FileSystem> archive, std::u16string id, std::u16string title,
                             std::u16string image) {
  auto pack = MakeRef<Pack>(std::move(archive));
  pack->id = id;
  pack->name = id;
  pack->title = std::move(title);
  pack->image = std::move(image);
  return pack;
}

}  // namespace qel::testing
