/*
 * Lists the skins a screen needs with their sizes, and opens the shipped archives so that the list
 * can be compared with them. A check mounts the program folder first, loads the table from that
 * file system, then passes the table and the layout model to ExpectedSkins. The functions keep no
 * state between calls; file failures come back as false.
 */
#include "assetgen/skin_checks.h"

#include "base/utf.h"
#include "storage/dir_file_system.h"

namespace qel::assetgen {

// The table must already be loaded, since sizes and even the intro file names are read from it.
// The entries are built by hand from the layout, not from the painters' output, so a new or
// renamed skin has to be entered here as well.
std::vector<ExpectedSkin> ExpectedSkins(const LayoutTable& t, const Layout& l) {
  const int W = l.screen.width, H = l.screen.height;
  const int bar = t.GetInt("std_btn_height");
  using K = SkinKind;
  std::vector<ExpectedSkin> skins;
  for (const char* name : {"Menu/main_menu.jpg", "Menu/gamemenu.jpg"}) skins.push_back({name, W, H, K::kColourJpeg, 2});
  for (const char* name : {"Menu/custom_menu.jpg", "Menu/overview.jpg", "Menu/congratulation.jpg",
                           "Menu/menu_select_image.jpg", "Menu/menu_select_pack.jpg", "Menu/help.jpg"}) {
    skins.push_back({name, W, H, K::kColourJpeg, 3});
  }
  // Table keys and file names count from 1: i = 0 reads "intro1" and "mm_btn1" and expects
  // "Menu/mm1_norm.jpg" with its two other looks. Each pass adds four skins, twenty in all.
  for (int i = 0; i < 5; ++i) {
    const std::string intro = Utf16ToUtf8(t.GetString("intro" + std::to_string(i + 1)));
    skins.push_back({intro, W, H, K::kColourJpeg, 2});
    const Rect& r = t.GetRect("mm_btn" + std::to_string(i + 1));
    for (const char* look : {"_norm.jpg", "_select.jpg", "_down.jpg"}) {
      skins.push_back({"Menu/mm" + std::to_string(i + 1) + look, r.Width(), r.Height(), K::kColourJpeg, 2});
    }
  }
  // The rectangle of the first button gives the size for the three looks and their masks, so the
  // other game menu buttons must be equally large to share them.
  const Rect& gm = t.GetRect("gm_btn1");
  for (const char* look : {"normal", "select", "down"}) {
    skins.push_back({std::string("Menu/button_") + look + ".jpg", gm.Width(), gm.Height(), K::kColourJpeg, 2});
    skins.push_back({std::string("Menu/button_") + look + "_mask.jpg", gm.Width(), gm.Height(), K::kGreyJpeg, 1});
  }
  skins.push_back({"Menu/left.jpg", l.softkey_width, bar, K::kColourJpeg, 2});
  skins.push_back({"Menu/right.jpg", l.softkey_width, bar, K::kColourJpeg, 2});
  skins.push_back({"Menu/button.jpg", W, bar, K::kColourJpeg, 2});
  skins.push_back({"Menu/overview_up.jpg", W, l.fade_height, K::kGreyJpeg, 1});
  skins.push_back({"Menu/overview_down.jpg", W, l.fade_height, K::kGreyJpeg, 1});
  const Rect& text = t.GetRect("hlp_rect");
  // The side pieces reach from hlp_frame_y down to the bottom of the text, and fill the width left
  // beside it. With W = 240, a text from 12 to 228 and a bottom of 280 under a frame y of 30, both
  // are 12 wide and 250 high.
  const int side = text.bottom - t.GetInt("hlp_frame_y");
  skins.push_back({"Menu/help_left_frame.jpg", text.left, side, K::kGreyJpeg, 1});
  skins.push_back({"Menu/help_right_frame.jpg", W - text.right, side, K::kGreyJpeg, 1});
  const int ha = l.help_arrow;
  for (const char* stem : {"Menu/help_left", "Menu/help_right"}) {
    skins.push_back({std::string(stem) + ".jpg", ha, ha, K::kColourJpeg, 2});
    skins.push_back({std::string(stem) + "_p.jpg", ha, ha, K::kColourJpeg, 2});
    skins.push_back({std::string(stem) + "_a.jpg", ha, ha, K::kGreyJpeg, 1});
  }
  const int g = l.game_arrow;
  skins.push_back({"Menu/Arrow.jpg", g, g, K::kColourJpeg, 2});
  skins.push_back({"Menu/ArrowMask.jpg", g, g, K::kGreyJpeg, 1});
  skins.push_back({"Menu/ArrowDown.jpg", g, g, K::kColourJpeg, 2});
  skins.push_back({"Menu/ArrowDownMask.jpg", g, g, K::kGreyJpeg, 1});
  for (const char* name : {"Menu/cbox_on.jpg", "Menu/cbox_off.jpg", "Menu/cbox_med.jpg"}) {
    skins.push_back({name, l.cbox_size, l.cbox_size, K::kColourJpeg, 2});
  }
  skins.push_back({"Menu/opt_frame.jpg", l.opt_frame_size, l.opt_frame_size, K::kColourJpeg, 2});
  skins.push_back({"Menu/opt_frame_alpha.jpg", l.opt_frame_size, l.opt_frame_size, K::kGreyJpeg, 1});
  const Point frame = t.GetPoint("sim_fr_size");
  skins.push_back({"Menu/frame.jpg", frame.x, frame.y, K::kColourJpeg, 2});
  skins.push_back({"Menu/frame_empty.jpg", frame.x, frame.y, K::kColourJpeg, 2});
  const int big = t.GetInt("sgm_big_size");
  skins.push_back({"Menu/custom.jpg", big, big, K::kColourJpeg, 2});
  skins.push_back({"Menu/internet.jpg", big, big, K::kColourJpeg, 2});
  const int a = l.big_arrow;
  for (const char* stem : {"Menu/big_left", "Menu/big_right"}) {
    skins.push_back({std::string(stem) + ".bmp", a, a, K::kColourBmp, 3});
    skins.push_back({std::string(stem) + "_p.bmp", a, a, K::kColourBmp, 3});
    skins.push_back({std::string(stem) + "_a.bmp", a, a, K::kGreyBmp, 1});
  }
  // These two have fixed sizes on every screen. The noise is the one grey skin here that is not
  // loaded as a mask: it goes through mode 3.
  skins.push_back({"Menu/noise.bmp", 64, 64, K::kGreyBmp, 3});
  skins.push_back({"Menu/cells.bmp", 40, 40, K::kColourBmp, 2});
  return skins;
}

RefPtr<ArchiveSet> MountProgramFolder(const std::string& programs, ScreenSize screen) {
  auto native = CreateNativeFileSystem();
  return MountLayoutArchives(*native, Utf8ToUtf16(programs + "/" + ScreenName(screen) + "/Puzzle"));
}

bool ReadWhole(FileSystem& files, const std::string& name, std::vector<uint8_t>* bytes) {
  RefPtr<Stream> stream;
  OpenForReading(files, stream, Utf8ToUtf16(name));
  if (!stream) return false;
  bytes->resize(stream->Size());
  // An empty file counts as read, without asking the stream for zero bytes. A short read gives
  // false, though the vector already has the full size.
  return bytes->empty() || stream->Read(bytes->data(), static_cast<uint32_t>(bytes->size())) == bytes->size();
}

bool LoadShippedTable(FileSystem& files, ScreenSize screen, LayoutTable* table, std::u16string* error) {
  RefPtr<Stream> stream;
  OpenForReading(files, stream, u"repository.txt");
  // A table that does not open returns before the error text is set, so the caller's string stays
  // unchanged.
  if (!stream) return false;
  *error = u"Error";
  // The error pointer must not be null: it is written before the load and passed on by reference.
  return table->Load(stream.get(), Size{screen.width, screen.height}, *error);
}

}  // namespace qel::assetgen
