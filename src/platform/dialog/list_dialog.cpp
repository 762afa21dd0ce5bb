/*
 * Gets the answer to a list dialog, either from a scripted string or by running a kit window built
 * on a ListView and a ListPainter. A window run starts from an answer marked closed and leaves the
 * dialog and the answer's address in g_pending for the kit's factory. Input handlers change the
 * view and set dirty_, and the next RenderFrame paints the image and copies it to the back buffer.
 * Only Finish writes a command, so a run that ends any other way still reads as closed.
 */
#include "platform/dialog/list_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/utf.h"
#include "platform/dialog/list_view.h"
#include "platform/kit/kit.h"
#include "platform/kit/runner.h"

namespace qel::dialog {
namespace {

// Empty text is not a number, so "ok:" goes to the text lookup in ParseAnswer instead of counting
// as position 0.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A pen that moves this far from where it went down drags the list instead.
int32_t DragThreshold(int32_t font_height) { return std::max(4, font_height / 2); }

// The application object of one dialog run on the kit.
class ListDialogApp final : public kit::FrameworkBase {
 public:
  ListDialogApp(const ListDialog& dialog, ListDialogAnswer* answer)
      : dialog_(dialog), answer_(answer) {}

  int32_t OnDisplayConfig(kit::DisplayConfig& config) override {
    config.caption = dialog_.caption;
    config.orientation = 4;
    return 0;
  }

  // The painter comes first because its measured font height shapes the layout. The input handlers
  // use painter_ and view_ without a check, so both must exist before input arrives.
  int32_t InitDisplay(kit::FrameworkDisplay& display) override {
    const Size screen{display.GetWidth(), display.GetHeight()};
    painter_ = std::make_unique<ListPainter>(screen);
    if (!painter_->ok()) return 1;
    view_ = std::make_unique<ListView>(dialog_.items.size(), dialog_.selection,
                                       ListLayout::For(screen, painter_->font_height()));
    return 0;
  }

  int32_t RenderFrame(kit::FrameworkDisplay& display, uint32_t) override {
    const Size screen{display.GetWidth(), display.GetHeight()};
    if (screen != painter_->size()) {
      // The layout follows a new size, and the selection stays in view.
      auto painter = std::make_unique<ListPainter>(screen);
      // The new painter replaces the old one only when it works. Otherwise the old image and
      // layout stay, and the next frame tries again because the sizes still differ.
      if (painter->ok()) {
        painter_ = std::move(painter);
        view_->Relayout(ListLayout::For(screen, painter_->font_height()));
        dirty_ = true;
      }
    }
    if (!dirty_) return 0;
    // Cleared before the lock, so that a failed lock below can set it again.
    dirty_ = false;
    painter_->Paint(*view_, dialog_.caption, dialog_.title, dialog_.items, ok_pressed_);
    kit::SurfaceInfo info;
    uint16_t* pixels = display.backBuffer.Lock(info);
    if (pixels) {
      const Size size = painter_->size();
      const int32_t rows = std::min(size.height, info.bufferHeight);
      const int32_t cols = std::min(size.width, info.bufferWidth);
      for (int32_t y = 0; y < rows; ++y) {
        // Copied row by row because the image and the buffer can have different row lengths in
        // memory. At two bytes a pixel, 240 columns are 480 bytes.
        std::memcpy(reinterpret_cast<uint8_t*>(pixels) + static_cast<int64_t>(y) * info.pitch,
                    painter_->Row(y), static_cast<size_t>(cols) * 2);
      }
    } else {
      dirty_ = true;  // the display is closed: paint again once it is back
    }
    display.backBuffer.Unlock();
    return 0;
  }

  int32_t OnWindowMessage(kit::Window*, uint32_t message, uintptr_t, intptr_t) override {
    if (message == kit::WM_PAINT) dirty_ = true;
    return 0;  // closing stays the kit's
  }

  void OnDisplayRebuilt() override { dirty_ = true; }

  void OnKeyDown(int32_t key) override {
    switch (key) {
      case kit::VK_UP: Move(-1); break;
      case kit::VK_DOWN: Move(1); break;
      case kit::VK_RETURN: Finish(kIdOk); break;
      case kit::VK_ESCAPE: Finish(kIdCancel); break;
      default: break;
    }
  }

  void OnPenDown(int32_t x, int32_t y) override {
    const Point p{x, y};
    pen_ = p;
    dragging_ = false;
    // OnPenMove measures the whole drag from this offset and pen_, not from the last move.
    pen_top_ = view_->top();
    if (view_->layout().ok_box.Contains(p)) {
      ok_pressed_ = true;
      dirty_ = true;
      return;
    }
    const int32_t row = view_->RowAt(p);
    if (row >= 0 && row != view_->selection()) {
      view_->Select(row);
      dirty_ = true;
    }
  }

  void OnPenMove(int32_t x, int32_t y) override {
    if (ok_pressed_ || !view_->layout().list.Contains(pen_)) return;
    // With a font height of 12 the drag starts at 6 pixels. It then stays a drag until the next
    // pen down, even if the pen comes back.
    if (!dragging_ && std::abs(y - pen_.y) >= DragThreshold(painter_->font_height())) {
      dragging_ = true;
    }
    if (dragging_) {
      const int32_t before = view_->top();
      // ScrollBy wants a difference, so the current offset is taken off the target. With pen_top_
      // 0, the pen 30 pixels up and the list at 10, it gets 0 + 30 - 10 = 20 and ends at 30.
      view_->ScrollBy(pen_top_ - (y - pen_.y) - before);
      if (view_->top() != before) dirty_ = true;
    }
  }

  void OnPenUp(int32_t x, int32_t y) override {
    if (!ok_pressed_) return;
    ok_pressed_ = false;
    dirty_ = true;
    if (view_->layout().ok_box.Contains(Point{x, y})) Finish(kIdOk);
  }

  void OnDoubleTap(int32_t x, int32_t y) override {
    // dragging_ outlives the pen's lift, so a double tap reported after a drag chooses nothing.
    if (dragging_) return;
    const int32_t row = view_->RowAt(Point{x, y});
    // Select would ignore the -1, but Finish would still close the dialog with the old selection.
    if (row < 0) return;
    view_->Select(row);
    Finish(kIdOk);
  }

 private:
  void Move(int32_t delta) {
    const int32_t before = view_->selection();
    const int32_t top = view_->top();
    view_->Move(delta);
    // The offset is compared too: Down on the last row keeps the selection but can bring a row
    // that was dragged out of sight back into view.
    if (view_->selection() != before || view_->top() != top) dirty_ = true;
  }

  // Fills in the answer before asking the kit to exit. Cancel reports the selected row as well.
  void Finish(int32_t command) {
    answer_->closed = false;
    answer_->command = command;
    answer_->selection = view_->selection();
    RequestExit();
  }

  // A reference, not a copy: the caller's dialog must live until the run returns.
  const ListDialog& dialog_;
  ListDialogAnswer* answer_;  // plain back-reference; the caller's, outlives the run
  std::unique_ptr<ListPainter> painter_;
  std::unique_ptr<ListView> view_;
  bool dirty_ = true;
  bool ok_pressed_ = false;
  bool dragging_ = false;
  Point pen_;
  int32_t pen_top_ = 0;
};

// The kit's factory takes no argument: the one dialog of this run waits here.
struct PendingRun {
  const ListDialog* dialog = nullptr;
  ListDialogAnswer* answer = nullptr;
};
// Holds one run at a time, so runs must not overlap.
PendingRun g_pending;

kit::FrameworkBase* CreateDialogApp(kit::StartupRecord& record) {
  if (!g_pending.dialog) {
    record.resultCode = 1;
    return nullptr;
  }
  return new ListDialogApp(*g_pending.dialog, g_pending.answer);
}

ListDialogAnswer Closed() {
  ListDialogAnswer answer;
  answer.closed = true;
  return answer;
}

}  // namespace

std::optional<std::string> ScriptedAnswer(const std::vector<std::string>& args) {
  const size_t option = std::strlen(kAnswerOption);
  // Starts at 1 to skip the program name; the first match wins. A bare "--choose=" counts as an
  // answer, an empty one, which ParseAnswer then refuses.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].compare(0, option, kAnswerOption) == 0) return args[i].substr(option);
  }
  if (const char* value = std::getenv(kAnswerVariable)) return std::string(value);
  return std::nullopt;
}

// Works on a local answer and copies it out at the end, so a refused text leaves *answer as it
// was.
bool ParseAnswer(std::string_view text, const ListDialog& dialog, ListDialogAnswer* answer) {
  const size_t colon = text.find(':');
  const std::string command = Lower(text.substr(0, colon));
  ListDialogAnswer out;
  if (command == "ok") {
    out.command = kIdOk;
  } else if (command == "cancel") {
    out.command = kIdCancel;
  } else if (command == "done") {
    out.command = kIdDone;
  } else if (command == "close") {
    out.closed = true;
  } else {
    return false;
  }
  out.selection = dialog.items.empty() ? -1 : dialog.selection;
  // A preselection past the end becomes the last row, as in ListView::Select: 9 among four items
  // gives 3.
  if (out.selection >= static_cast<int32_t>(dialog.items.size())) {
    out.selection = static_cast<int32_t>(dialog.items.size()) - 1;
  }
  if (colon != std::string_view::npos) {
    const std::string_view item = text.substr(colon + 1);
    int64_t found = -1;
    // Up to nine digits are always a position, so an item whose text is "7" cannot be named by
    // that text. Longer digit strings are looked up as text.
    if (AllDigits(item) && item.size() <= 9) {
      const int64_t index = std::strtoll(std::string(item).c_str(), nullptr, 10);
      if (index < static_cast<int64_t>(dialog.items.size())) found = index;
    } else {
      const std::u16string wanted = Utf8ToUtf16(item);
      for (size_t i = 0; i < dialog.items.size(); ++i) {
        // Of several items with the same text, the first is taken.
        if (dialog.items[i] == wanted) {
          found = static_cast<int64_t>(i);
          break;
        }
      }
    }
    if (found < 0) return false;
    out.selection = static_cast<int32_t>(found);
  }
  *answer = out;
  return true;
}

ListDialogAnswer RunListDialogOn(const ListDialog& dialog, kit::Backend& backend) {
  ListDialogAnswer answer = Closed();
  g_pending = PendingRun{&dialog, &answer};
  kit::RunFramework(&CreateDialogApp, {"dialog"}, backend);
  g_pending = PendingRun{};
  return answer;
}

ListDialogAnswer RunListDialog(const ListDialog& dialog, const std::vector<std::string>& args) {
  if (const std::optional<std::string> scripted = ScriptedAnswer(args)) {
    ListDialogAnswer answer;
    if (ParseAnswer(*scripted, dialog, &answer)) return answer;
    std::fprintf(stderr, "dialog: the answer '%s' names no command or item of the dialog; "
                 "closing it\n", scripted->c_str());
    return Closed();
  }
  // The kit takes a C-style argv of writable strings. `copy` owns them and must not change once
  // the pointers are taken.
  std::vector<std::string> copy = args.empty() ? std::vector<std::string>{"dialog"} : args;
  std::vector<char*> argv;
  for (std::string& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ListDialogAnswer answer = Closed();
  g_pending = PendingRun{&dialog, &answer};
  // The count leaves out the closing null pointer.
  kit::RunApplication(static_cast<int>(copy.size()), argv.data(), &CreateDialogApp);
  g_pending = PendingRun{};
  return answer;
}

std::u16string WindowClassOf(std::u16string_view caption) {
  // The kit names its window's class after the caption.
  return std::u16string(caption) + u"_class";
}

}  // namespace qel::dialog
