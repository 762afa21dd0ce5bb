// The saved state of the picture overview and of the pack-completed screen,
// taken from the input the way the controller restores them, then drawn: no
// record may make a screen read or draw outside its buffers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/congratulation_screen.h"
#include "game/overview_screen.h"
#include "gfx/bitmap.h"
#include "gfx/font_factory.h"
#include "gfx/surface.h"
#include "storage/picture_result.h"
#include "storage/test_streams.h"
#include "testing/fake_controller.h"
#include "testing/fake_host.h"

namespace {

qel::LayoutTable MakeLayout() {
  qel::LayoutTable table;
  const std::string text =
      "type\tkey\t240x320\r\n"
      "int\tegm_text\t40\r\n"
      "int\tov_max_off\t20\r\n"
      "int\tov_min_off\t10\r\n"
      "int\tstd_btn_height\t26\r\n"
      "rect\tov_view\t0 40 240 240\r\n";
  auto stream = qel::MakeRef<qel::testing::MemoryStream>(text);
  std::u16string error;
  table.Load(stream.get(), qel::Size{240, 320}, error);
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qel::testing::FakeHost host(qel::Size{240, 320});
  static qel::testing::FakeController controller;
  static qel::RefPtr<qel::FontFactory> fonts =
      qel::MakeRef<qel::FontFactory>(&host.text_renderer(), nullptr);
  static qel::RefPtr<qel::Bitmap> frame =
      qel::MakeRef<qel::Bitmap>(qel::Size{240, 320}, qel::PixelFormat::kRgb565);
  static qel::RefPtr<qel::Surface> surface = frame->CreateSurface();
  static qel::RefPtr<qel::OverviewScreen> overview;
  static qel::RefPtr<qel::CongratulationScreen> completed;
  if (!overview) {
    controller.font_factory = fonts.get();
    controller.layout = MakeLayout();
    // Rendering the text is the same for every input: done once.
    overview = qel::MakeRef<qel::OverviewScreen>(&host, &controller, qel::PictureResult{});
    overview->Init(u"A picture of a castle by the sea, with its towers and walls.",
                   qel::MakeRef<qel::Bitmap>(qel::Size{320, 240}, qel::PixelFormat::kRgb565));
    overview->PrepareFinish();
    completed = qel::MakeRef<qel::CongratulationScreen>(&host, &controller);
  }
  const std::vector<uint8_t> blob(data, data + size);

  // As the controller restores the overview: the result, then the screen's part.
  qel::PictureResult result;
  uint32_t at = 0;
  qel::ReadPictureResult(result, blob, at);
  size_t cursor = at;
  overview->LoadState(blob, cursor);
  overview->Draw(*surface);
  overview->OnKeyDown(40);
  overview->OnKeyDown(38);
  overview->Draw(*surface);

  cursor = 0;
  completed->LoadState(blob, cursor);
  completed->Draw(*surface);
  return 0;
}
