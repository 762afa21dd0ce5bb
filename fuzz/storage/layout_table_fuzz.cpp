// The layout table over any text, for every screen size, with look-ups of
// the keys a screen asks for.
#include <cstdint>
#include <string_view>

#include "storage/layout_table.h"
#include "storage/test_streams.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Size sizes[] = {{240, 240}, {240, 320}, {240, 400}, {320, 320}, {480, 640}, {480, 800}};
  for (Size screen : sizes) {
    auto stream = MakeRef<testing::MemoryStream>(
        std::string_view(reinterpret_cast<const char*>(data), size));
    LayoutTable table;
    std::u16string error = u"Error";
    table.Load(stream.get(), screen, error);
    for (std::string_view key : {"gp_border", "a", "", "mm_btn1", "sim_fr_size", "intro1"}) {
      volatile int32_t sink = table.GetInt(key) + table.GetPoint(key).x + table.GetRect(key).bottom +
                              static_cast<int32_t>(table.GetString(key).size());
      (void)sink;
    }
  }
  return 0;
}
